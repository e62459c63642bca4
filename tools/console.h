// console.h: the console window's entry points: posting from any thread, the poster's name, the
// window itself and the listener that tests put in its place.
#pragma once

#include "vek_types.h"

// Adds a console text for the object (kind 0 post, 1 error, 2 warning, 3 bug) with the line
// flags; from any thread. The text is copied.
void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text);
// The name the console shows for the poster: its answer to "postname", else its class name; the
// empty symbol for null or what is not an object.
t_symbol *object_getpostname(t_object *x);
// The console's current view, making the console window first when there is none; null while
// no view shows it.
t_object *jvekwindow_get();
// Makes the console window object when there is none, without showing it.
void jvekwindow_open();
// The console window object, or null when there is none.
t_object *jvekwindow_console();
// Moves the texts posted while no console window existed into its ring, in order.
void jvekwindow_pending_flush();
// At quit: frees the console window and forgets it.
void jvekwindow_shutdown();

// Receives every console text in place of the console window; called under the console's lock,
// so it must not post.
using tools_postlistener = void (*)(void *arg, t_object *x, t_atom_long kind, t_atom_long flags,
                                    const char *text);
// Installs the listener (null removes it).
void tools_setpostlistener(tools_postlistener fn, void *arg);
