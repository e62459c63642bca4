// app_debugger.h: what the debugger double (tests/doubles/) counts, and the quitting switch
// tests set.
#pragma once

#include "vek_types.h"

struct AppDebuggerRecord {
    t_atom_long showdebugger; // "showdebugger" messages received
};
AppDebuggerRecord app_debugger_record();
// Sets the application's quitting flag.
void app_setquitting(bool on);
