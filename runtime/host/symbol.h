// symbol table, for the host: looking a name up without making it, and the table's statistics.
#pragma once

#include "vek_types.h"

// The symbol gensym would give for the text when it exists already, else null (none is made).
t_symbol *symbol_find(const char *text);
// Posts "%ld static symbols" and returns the static slots plus the dynamic symbols.
t_atom_long symbol_poststats();
