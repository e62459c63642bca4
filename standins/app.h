// app.h: the application core's stand-ins that tests set: the open windows and the user
// history. What the application shell's stand-ins record is the tests' double's
// (tests/doubles/app_shell.h).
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

// The windows jwind_findbyfilename finds: here the ones a test opened.
void app_openwindow(const char *name, short path, t_object *patcher);
void app_closewindows();

// Forgets every entry of the user history (it lives in memory only), for tests that read it.
void userhistory_standin_clear();
