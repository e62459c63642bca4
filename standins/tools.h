// tools.h: test control of the console window's stand-in, which writes each line to a listener
// when one is installed and to standard error otherwise.
#pragma once

#include "tools/console.h"
#include "vek_types.h"

// Receives every console line in place of standard error; called under the console's lock, so it
// must not post.
using tools_postlistener = void (*)(void *arg, t_object *x, t_atom_long kind, t_atom_long flags,
                                    const char *text);
// Installs the listener (null removes it).
void tools_setpostlistener(tools_postlistener fn, void *arg);
