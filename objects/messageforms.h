// messageforms.h: the bang, int and float methods of objects that handle every message in one
// form (selector, count, atoms), as the selectors the built-in objects compare.
#pragma once

#include "objects/builtinsymbols.h"
#include "vek_atom.h"

template <typename T, void (*Handle)(T *, t_symbol *, t_atom_long, t_atom *)> struct MessageForms {
    static void bang(T *x) { Handle(x, builtin_symbols().bang, 0, nullptr); }
    static void long_(T *x, t_atom_long n) {
        t_atom a;
        atom_setlong(&a, n);
        Handle(x, builtin_symbols().int_, 1, &a);
    }
    static void float_(T *x, double f) {
        t_atom a;
        atom_setfloat(&a, f);
        Handle(x, builtin_symbols().float_, 1, &a);
    }
};
