// translation.h: the lines of translation files, pairs of quoted texts that map an English
// interface text to its translation, and the toolkit string of a translated text.
#pragma once

#include <string>

#include <juce_core/juce_core.h>

#include "vek_types.h"

// Reads a quoted text from just after its opening quote into out: a backslash is dropped and
// makes the next character literal, a "%" gets exactly one space before it and the spaces after
// it are dropped. Answers the character after the closing quote, or null when the text ends
// before it (out then holds what was read).
const char *translation_readquoted(const char *from, std::string &out);
// Reads the next pair of quoted texts from *cursor and stores it in the translation table;
// *cursor moves past the pair. False when no quote opens a pair; false with a console error when
// the pair is not complete.
bool translation_parsepair(const char **cursor);
// Stores every pair of quoted texts of the line, up to the first pair that is not complete;
// the number of pairs stored (0 for a null line).
t_atom_long translation_parsequoted(const char *line);
// Sets out to the translation of the text (the text itself unless a translation is active); the
// empty string for null. A text that is not UTF-8 is read byte by byte as Latin-1.
void string_fromtranslated(const char *text, juce::String &out);
