// userhistory.h: the user history: per category, the texts the user typed, newest first,
// remembered across runs in "userhistory.vekpref" of the preferences folder.
#pragma once

#include "vek_dictionary.h"
#include "vek_types.h"

// Records text (with its kind and other text) at the front of the category with the current
// time, replacing an entry of the same text. The first use reads the history file.
void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext);
// The texts and kinds of the category's entries whose text contains the pattern (case-sensitive),
// in the history's order, as two new arrays the caller frees with sysmem_freeptr; count 0 and
// null arrays when nothing matches.
void userhistory_getentries(t_symbol *category, const char *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds);
// The date of the category's entry of that text (seconds), or -1 when there is none.
t_atom_long userhistory_getdate(t_symbol *category, t_symbol *text);

// The history as the file holds it: {category: [{"kind", "othertext" (when not empty), "date",
// "text"}]}, a new dictionary the caller frees; null when the history has no category.
t_dictionary *userhistory_todictionary();
// Replaces the history by the categories of the dictionary (the file's form; anything else in
// it reads as empty texts). The dictionary stays the caller's.
void userhistory_fromdictionary(t_dictionary *d);
// Forgets every entry; the next use reads the file again.
void userhistory_clear();
// The clock of new entries (seconds); null restores the system clock.
void userhistory_setclock(t_atom_long (*clock)());
