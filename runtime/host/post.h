// console switches, for the host: the debugging switch and the console mirror flag.
#pragma once

#include "vek_types.h"

// True while the application object's "debug" switch is on.
bool runtime_debugging();
// True while post and error also write their text to the debugger output.
bool post_getmirrortoconsole();
// Sets the mirror flag (nonzero: on).
void post_setmirrortoconsole(t_atom_long on);
