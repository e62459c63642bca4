// atoms.h: one-line atom makers for tests.
#pragma once

#include "vek_atom.h"
#include "vek_symbol.h"

inline t_atom along(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

inline t_atom afloat(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

inline t_atom asym(const char *text) {
    t_atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

inline t_atom aobj(void *o) {
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

// A separator, dollar argument or other atom that carries a long (or nothing).
inline t_atom amark(short type, t_atom_long value = 0) {
    t_atom a;
    a.a_type = type;
    a.a_value.w_long = value;
    return a;
}

inline t_atom adollsym(const char *text) {
    t_atom a;
    a.a_type = ATOM_DOLLSYM;
    a.a_value.w_sym = gensym(text);
    return a;
}
