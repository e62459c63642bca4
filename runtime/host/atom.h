// atoms, for the host: comparison.
#pragma once

#include "vek_types.h"

// 1 for the same symbol, equal integers, identical floats, or an integer i and a float f whose
// truncation is i with a fractional part below 0.001; else 0 (objects are never equal).
t_atom_long atom_equal(const t_atom *a, const t_atom *b);
