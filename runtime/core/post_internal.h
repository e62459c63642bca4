// post_internal.h: the runtime's debugging switch and the console mirror flag, both set by
// the application object's messages ("debug", "setmirrortoconsole").
#pragma once

#include "vek_types.h"

// True while the application object's "debug" switch is on.
bool runtime_debugging();
// Sets the debugging switch (nonzero: on).
void runtime_setdebugging(t_atom_long on);
// True while post and error also write their text to the debugger output.
bool post_getmirrortoconsole();
// Sets the mirror flag (nonzero: on).
void post_setmirrortoconsole(t_atom_long on);
