// translate.h: the translation table of user-interface texts and the choice of the language.
#pragma once

#include <cstddef>

#include "vek_types.h"

// The symbol of the text's translation when a translation is active, else the symbol of the
// text itself.
t_symbol *gensym_tr(const char *text);
// The translation of the text from the table when it has one, else the text itself, whether or
// not a translation is active.
t_symbol *symbol_tr(t_symbol *text);
// The text's translation when a translation is active and the table has one, else the text.
const char *str_tr(const char *text);
// Formats into the buffer (size bytes, always terminated) with the format's translation when
// one is active and it takes the same values as the format; the length snprintf answers.
int sprintf_tr(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The text in double quotes when it holds a space and is neither empty nor quoted already, else
// the text itself. The quoted text lives in one buffer per thread, replaced by the next call.
const char *mayquote(const char *text);
// Stores the translation of a text in the table, replacing an earlier one for the same text.
void translation_store(t_symbol *text, t_symbol *translated);
// Chooses the translation for the next start ("settranslation", the preference "translation"):
// the empty symbol or a name whose code is "en" means English. A name that matches no
// translation is posted and changes nothing.
void translation_set(t_symbol *name);
// Whether two translation names match: equal, or the two characters after the first one's "("
// begin the second ("Deutsch (de)" matches "de").
bool translation_matches(t_symbol *first, t_symbol *second);
