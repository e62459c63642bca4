// fuzz_atomvalues.h: the comparison the message-text targets make of an atom written as text and
// the atom read back.
#pragma once

#include <cmath>

#include "vek_atom.h"

// The same type and value. A float's text keeps six decimals and, from 2 in magnitude, rounds a
// fraction of five digits or more at its fourth: the float read back is within a thousandth of
// the one written, and within that float's own precision.
inline bool fuzz_same_textatom(const t_atom &written, const t_atom &read) {
    if (written.a_type != read.a_type) return false;
    switch (written.a_type) {
    case ATOM_FLOAT: {
        double a = written.a_value.w_float, b = read.a_value.w_float;
        return std::fabs(a - b) <= 0.0011 + std::fabs(a) * 0x1p-22;
    }
    case ATOM_SYM:
    case ATOM_DOLLSYM: return written.a_value.w_sym == read.a_value.w_sym;
    case ATOM_SEMI:
    case ATOM_COMMA: return true;
    default: return written.a_value.w_long == read.a_value.w_long;
    }
}
