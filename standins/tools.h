// tools.h: stand-ins for the tool windows: the console window's entry point.
#pragma once

#include "vek_types.h"

// Adds a console line for the object (kind 0 post, 1 error, 2 warning, 3 bug); here the line
// goes to standard error and to the listener.
void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text);
// The console window object; none exists yet, so null.
t_object *jvekwindow_get();

// Receives every console line; called under the console's lock, so it must not post.
using tools_postlistener = void (*)(void *arg, t_object *x, t_atom_long kind, t_atom_long flags,
                                    const char *text);
// Installs the listener (null removes it).
void tools_setpostlistener(tools_postlistener fn, void *arg);
