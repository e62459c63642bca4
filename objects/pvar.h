// pvar.h: what the patcher tells the pvar objects registered with it ("addpvar") when a box of
// the patcher gets or loses a scripting name.
#pragma once

#include "vek_types.h"

// A box lost the name: a pvar of that name lets go of its object. 0.
t_atom_long pvar_nameremoved(t_object *pvar, t_symbol *name);
// A box got the name: a pvar of that name takes its object. 0.
t_atom_long pvar_nameassigned(t_object *pvar, t_symbol *name);
