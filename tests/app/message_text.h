// message_text.h: a message received by a recording test object, as text.
#pragma once

#include <string>

#include "vek_atomtext.h"
#include "vek_sysmem.h"
#include "vek_types.h"

// The selector, then the atoms' text after a space ("lock 4360").
inline std::string message_text(t_symbol *s, short ac, t_atom *av) {
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(ac, av, &size, &text, 0);
    std::string line = s->s_name;
    if (text && text[0]) line += std::string(" ") + text;
    if (text) sysmem_freeptr(text);
    return line;
}
