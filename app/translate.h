// translate.h: the translation table of user-interface texts.
#pragma once

#include "vek_types.h"

// The symbol of the text's translation when a translation table is active, else the symbol of
// the text itself.
t_symbol *gensym_tr(const char *text);
