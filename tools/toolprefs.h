// toolprefs.h: what the tool windows' preference getters and setters share: atoms handed out
// and rectangles taken in.
#pragma once

#include "vek_types.h"

// The values as float atoms, in the getter's array when it is large enough, else a new one.
t_errcode toolprefs_getfloats(t_atom_long *ac, t_atom **av, const double *values, t_atom_long n);
// Room for n atoms in the getter's array, as toolprefs_getfloats makes it.
t_errcode toolprefs_room(t_atom_long *ac, t_atom **av, t_atom_long n);
// A rectangle from four numbers, its width and height raised to at least minside; an error, the
// rectangle unchanged, when a number is missing or not finite.
t_errcode toolprefs_setrect(double rect[4], double minside, t_atom_long ac, t_atom *av);
