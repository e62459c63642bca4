// console.h: the console window's entry point.
#pragma once

#include "vek_types.h"

// Adds a console line for the object (kind 0 post, 1 error, 2 warning, 3 bug).
void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text);
// The console window object, or null when there is none.
t_object *jvekwindow_get();
