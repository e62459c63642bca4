// app_shell.h: what the application shell double (tests/doubles/) records: the advise dialog, the
// documentation and tool windows, the recent files and the calls the application object makes of
// parts built later.
#pragma once

#include <string>
#include <vector>

#include "standins/app.h"
#include "vek_types.h"

// What the stand-ins have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
};
AppRecord app_record();

// The last file the application object's "showdoc" received, or empty.
std::string app_lastshowdoc();
// How often the application object received "killjargon".
int app_killjargoncount();
// How often the application object received "newfilebrowser".
int app_newfilebrowsercount();

// The "revealinfinder" messages the "workspace" objects received, as "folder name"; and how many
// "singleinspector" objects were made.
std::vector<std::string> app_workspacereveals();
int app_inspectorsmade();

// The files recent_add received, by name.
std::vector<std::string> app_recentfiles();

// The calls the application object made of parts built later, in order, as text: the message
// handed over whole ("selector atom atom"), "windows_setallclean", "refreshwindows",
// "tinge count [through]", "through_senddata selector
// atoms", "vekserver_start selector atom", "vekserver_free".
std::vector<std::string> app_standincalls();
void app_clearstandincalls();
