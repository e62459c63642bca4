// translate.h: the translation table of user-interface texts.
#pragma once

#include "vek_types.h"

// The symbol of the text's translation when a translation table is active, else the symbol of
// the text itself.
t_symbol *gensym_tr(const char *text);
// The translation of the text from the table when it has one, else the text itself, whether or
// not a translation table is active.
t_symbol *symbol_tr(t_symbol *text);
// Stores the translation of a text in the table, replacing an earlier one for the same text.
void translation_store(t_symbol *text, t_symbol *translated);
