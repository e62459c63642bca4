// app.h: stand-ins for the application core: the object-creator, the advise dialog and the
// object defaults.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

// The start-up step that makes the object-creator: one instance in the object-creator slot,
// "#N" bound to it and "g_vek_newest" bound to the newest-object slot. Runs once.
void objectcreator_init();
// Shows the formatted text in the advise dialog; here it goes to the debugger output and is
// recorded.
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Registers the class's "defaultname" attributes with the object defaults; here only counted.
void defaults_registerclassattr(t_class *c);

// What the stand-ins have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
    t_atom_long defaultsregistrations;
};
AppRecord app_record();

// Plug-in files that failed to load, by full path name, until the next low-priority queue
// pass (loader_clearfailed, which that pass calls).
void loader_markfailed(short path, const char *name);
// 1 when the file failed since the last pass, else 0 (also when its name cannot be made).
t_atom_long loader_hasfailed(const char *name, short path);
void loader_clearfailed();

// The patcher of the first open window loaded from that file and path, or null; here the
// windows a test opened with app_openwindow.
t_object *jwind_findbyfilename(const char *name, short path);
void app_openwindow(const char *name, short path, t_object *patcher);
void app_closewindows();

// The application object (class "vek", bound to "vek"): "objectfile" (class name, file name,
// optional help name) records the pair in the name table; "showdoc" (a full path name) is
// recorded. Made once by the start-up step.
void app_object_init();
// The last file "showdoc" received, or empty.
std::string app_lastshowdoc();

// Adds a file to the recent-files list; here recorded by name.
void recent_add(const char *name, short path, t_atom_long type, t_atom_long flags);
std::vector<std::string> app_recentfiles();
