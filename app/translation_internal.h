// translation_internal.h: the translations' start-up with a folder of translations given, for
// start-up and the tests that make one.
#pragma once

#include <string>
#include <vector>

#include "vek_path.h"

// Starts the translations afresh from the folder of translations (0: none): lists them, loads
// the one "translation.vekpref" chose and defines the preference "translation".
void translation_start(t_pathid translations);
// The name of the current translation ("English (en)" until another is chosen).
t_symbol *translation_current();
// The display names of English and of every translation, English first.
std::vector<std::string> translation_choices();
// Switches translating on (a translation was loaded) or off, which empties the table.
void translation_activate(bool active);
bool translation_isactive();
// Reads a translation file's text into the table, up to its first zero byte; the pairs stored.
long translation_readtext(const char *data, size_t size);
// Where the system's locale sources lie (null: the system's own folder).
void translation_setlocalefolder(const char *folder);
// The native name of the language of that two-letter code, from the locale sources; empty when
// none has it.
std::string translation_nativename(const std::string &code);
