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
