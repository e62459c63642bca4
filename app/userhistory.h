// userhistory.h: the user history, texts recorded by category (the object box's class names
// under "newobj") most recent first, that completions offer first.
#pragma once

#include "vek_types.h"

// Records text of kind (and another text, the empty symbol when none) at the front of the
// category, taking out an older entry of the same text.
void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext);
// The entries of the category whose text contains the pattern, most recent first: their count
// and two new arrays (texts, kinds) the caller frees with sysmem_freeptr; 0 and no arrays when
// none matches.
void userhistory_getentries(t_symbol *category, t_symbol *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds);
