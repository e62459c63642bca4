// vekapp.h: the application object's settings that the runtime reads and its messages for the
// system queue.
#pragma once

#include "runtime/host/overdrive.h"
#include "vek_types.h"

// "refreshrate" (services per second; 0 is ignored), "getrefreshrate", "setsysqelemthrottle"
// (a positive long) and "getsysqelemthrottle".
void app_refreshrate(double rate);
double app_getrefreshrate();
void app_setsysqelemthrottle(t_atom_long n);
t_atom_long app_getsysqelemthrottle();

// The "disableschedstop" preference: the stop key does nothing while it is set.
bool app_disableschedstop();

// The option "cantclosetoplevelpatchers" ("setoption"): patchers a collective opens at load keep
// their windows open in standalone mode.
bool app_cantclosetoplevelpatchers();

// The patcher debugger's calls. "showdebugger" (two longs, 0 and 1): shows the debugger window.
void app_showdebugger(t_atom_long a, t_atom_long b);
// The flag the application object holds while the application quits.
bool app_quitting();
// Ends a temporary overdrive setting (the saved setting comes back at the outermost level).
void overdrive_pop(t_atom_long a, t_atom_long b);
// "run" to the object bound to "vekapplication": runs a nested event loop on the main thread
// until "quit" ends it; while a nested loop runs, "quit" ends only that loop.
void vekapplication_run();
void vekapplication_quit();
// Ends the application (the toolkit's loop) when it runs.
void vekapplication_endapplication();
// The program's 16-bit version word: major, minor and revision in bits 8-11, 4-7 and 0-3, bit
// 14 in standalone mode.
t_atom_long app_getversionword();
