// atoms, for the host: comparison, the conversion of floats to integers and the text of an
// attribute's value.
#pragma once

#include <string>

#include "vek_types.h"

// 1 for the same symbol, equal integers, identical floats, or an integer i and a float f whose
// truncation is i with a fractional part below 0.001; else 0 (objects are never equal).
t_atom_long atom_equal(const t_atom *a, const t_atom *b);
// f truncated toward zero as a 32-bit integer; the lowest long for NaN and for values outside
// the 32-bit range, as the processor's truncating conversion gives. Every float that becomes an
// integer goes through here.
t_atom_long atom_truncate(double f);
// The text of the object's attribute value as atom_gettext writes it without flags; empty when
// the object has no such attribute or its value has no atoms.
std::string atom_attrtext(t_object *x, t_symbol *name);

// Atoms by value, for building lists in place.
inline t_atom atom_oflong(t_atom_long n) {
    t_atom a;
    a.a_type = ATOM_LONG;
    a.a_value.w_long = n;
    return a;
}
inline t_atom atom_offloat(double f) {
    t_atom a;
    a.a_type = ATOM_FLOAT;
    a.a_value.w_float = static_cast<t_atom_float>(f);
    return a;
}
inline t_atom atom_ofsym(t_symbol *s) {
    t_atom a;
    a.a_type = ATOM_SYM;
    a.a_value.w_sym = s;
    return a;
}
inline t_atom atom_ofobj(void *o) {
    t_atom a;
    a.a_type = ATOM_OBJ;
    a.a_value.w_obj = static_cast<t_object *>(o);
    return a;
}
