// app.h: what the application core's stand-ins record for tests: the advise dialog, the object
// defaults, the open windows, the application object's "showdoc" and the recent files.
#pragma once

#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/jwind.h"
#include "app/loaderfailed.h"
#include "app/ouch.h"
#include "app/recent.h"
#include "vek_types.h"

// What the stand-ins have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
    t_atom_long defaultsregistrations;
};
AppRecord app_record();

// The windows jwind_findbyfilename finds: here the ones a test opened.
void app_openwindow(const char *name, short path, t_object *patcher);
void app_closewindows();

// The last file the application object's "showdoc" received, or empty.
std::string app_lastshowdoc();
// How often the application object received "killjargon".
int app_killjargoncount();
// How often the application object received "newfilebrowser".
int app_newfilebrowsercount();

// The "revealinfinder" messages the "workspace" objects received, as "folder name"; and how many
// "singleinspector" objects were made (the tools' inspector, whose class is registered here).
std::vector<std::string> app_workspacereveals();
int app_inspectorsmade();

// The files recent_add received, by name.
std::vector<std::string> app_recentfiles();

// The calls the application object made of parts built later, in order, as text: the message
// handed over whole ("selector atom atom"), "windows_setallclean", "refreshwindows",
// "jclue_set headline|text|highlight", "tinge count [through]", "through_senddata selector
// atoms", "vekserver_start selector atom", "vekserver_free".
std::vector<std::string> app_standincalls();
void app_clearstandincalls();
// Forgets every entry of the user history (it lives in memory only), for tests that read it.
void userhistory_standin_clear();
