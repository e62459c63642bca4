// active.h: the "active" objects, told of their patcher window's activation.
#pragma once

#include "vek_types.h"

// The window whose owner (a patcher view) is given became active (1) or inactive (0): every
// "active" object of the patcher the owner shows, or of a patcher inside it, sends that value.
void active_windowactivated(t_object *owner, t_atom_long active);
