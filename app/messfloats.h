// messfloats.h: calls of methods and creators whose arguments hold floats (exported).
#pragma once

#include "vek_types.h"

VEK_BEGIN_C
// The combination key of the atoms: the sum of each atom's type code shifted left by 4 bits per
// position (first unshifted).
VEK_EXPORT t_atom_long mess_floatkey(short ac, const t_atom *av);
// Calls fn(x, arguments...) with up to three long, float or symbol atoms, at least one a float:
// floats as doubles, longs and symbols as words, in atom order. Any other combination posts
// "%s: %d: unknown argument combination" with the selector and the key and calls nothing.
VEK_EXPORT void *mess_callwithfloats(t_symbol *s, short ac, t_atom *av, method fn, void *x);
// The same for a creator, called without an object; its result.
VEK_EXPORT void *mess_callwithfloats_result(t_symbol *s, short ac, t_atom *av, method fn);
VEK_END_C
