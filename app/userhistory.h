// userhistory.h: the user history: per category, the texts the user typed, newest first.
#pragma once

#include "vek_types.h"

// Records text (with its kind and other text) at the front of the category, replacing an entry
// of the same text.
void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext);
// The texts and kinds of the category's entries whose text contains the pattern (case-sensitive),
// in the history's order, as two new arrays the caller frees with sysmem_freeptr; count 0 and
// null arrays when nothing matches.
void userhistory_getentries(t_symbol *category, const char *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds);
