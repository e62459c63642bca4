// tools.h: test control of the console window's stand-in, which writes each line to standard
// error and to a listener.
#pragma once

#include "tools/console.h"
#include "vek_types.h"

// Receives every console line; called under the console's lock, so it must not post.
using tools_postlistener = void (*)(void *arg, t_object *x, t_atom_long kind, t_atom_long flags,
                                    const char *text);
// Installs the listener (null removes it).
void tools_setpostlistener(tools_postlistener fn, void *arg);
