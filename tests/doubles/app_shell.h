// app_shell.h: what the application shell double (tests/doubles/) records: the alerts, the tool
// windows and the calls the application object makes of parts built later.
#pragma once

#include <string>
#include <vector>

#include "standins/app.h"
#include "vek_types.h"

// What the stand-ins and the alerts have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
};
AppRecord app_record();
// The answer every test process gives alerts (installed at start): records the message (as
// ouchcount and lastouch), posts it and answers the last button shown. A test that sets its own
// answer (alert_setanswer) puts this one back.
short app_alertrecorder(const AlertTexts &texts);

// How often the application object received "killjargon".
int app_killjargoncount();
// How often the application object received "newfilebrowser".
int app_newfilebrowsercount();

// The calls the application object made of parts built later, in order, as text: the message
// handed over whole ("selector atom atom"), "vekserver_start selector atom", "vekserver_free".
std::vector<std::string> app_standincalls();
void app_clearstandincalls();
