// text_internal.h: the runtime's own text helpers: case conversion and comparison, bracket
// stripping, quoting of texts with white space, and filling memory.
#pragma once

#include "runtime/host/text.h"
#include "vek_types.h"

// Converts the string to upper or lower case in place.
void text_toupper(char *s);
void text_tolower(char *s);
// Removes one pair of enclosing brackets per leading "["; returns s.
char *text_stripbrackets(char *s);
// s itself without white space, else s in double quotes in a per-thread buffer that the next
// call on the same thread overwrites.
const char *text_quoteifspaces(const char *s);
// Sets count bytes at addr to value.
void fill_memory(t_ptr_size count, void *addr, int value);
