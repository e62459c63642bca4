// atoms, for the host: comparison and the conversion of floats to integers.
#pragma once

#include "vek_types.h"

// 1 for the same symbol, equal integers, identical floats, or an integer i and a float f whose
// truncation is i with a fractional part below 0.001; else 0 (objects are never equal).
t_atom_long atom_equal(const t_atom *a, const t_atom *b);
// f truncated toward zero as a 32-bit integer; the lowest long for NaN and for values outside
// the 32-bit range, as the processor's truncating conversion gives. Every float that becomes an
// integer goes through here.
t_atom_long atom_truncate(double f);
