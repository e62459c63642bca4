// dictionary test support: the texts the dictionary tests compare atoms by.
#pragma once

#include <string>

#include "vek_atom.h"
#include "vek_symbol.h"

namespace dict_test {

inline t_symbol *S(const char *text) {
    return gensym(text);
}

// The atoms as text, each after one space.
inline std::string atoms_text(t_atom_long argc, const t_atom *argv) {
    std::string text;
    for (t_atom_long i = 0; i < argc; i++)
        text += std::string(" ") + atom_string(&argv[i]);
    return text;
}

} // namespace dict_test
