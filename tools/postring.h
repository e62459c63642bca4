// postring.h: the console's bounded ring of posted texts, filled from any thread and emptied by
// the drain on the main thread, and the one lock the rings are read and written under.
#pragma once

#include "vek_critical.h"
#include "vek_types.h"

// Entries a ring holds; past them every post is dropped until the drain has emptied it.
constexpr t_atom_long kPostRingCapacity = 10000;

// One posted text waiting for the drain; the ring owns the text.
struct t_postentry {
    t_object *poster;
    t_symbol *name; // the poster's name when it posted
    t_atom_long kind;
    t_atom_long flags;
    char *text;
};

// The ring's fields are read and written only under postring_lock().
struct t_postring {
    t_postentry *entries; // capacity entries, zeroed
    t_atom_long capacity;
    t_atom_long read;
    t_atom_long write;
    t_atom_long count;
    char overflow; // set by a full ring: every entry is dropped until the ring is empty
};

// The recursive lock of every ring, never freed. There is one console: its poster holds this
// lock across a whole post (finding the ring, then filling it), so that a post takes one lock.
t_critical postring_lock();
// Makes the ring's entries; false without memory.
bool postring_init(t_postring *r);
// Frees the texts still waiting and the entries.
void postring_free(t_postring *r);
// Adds a copy of the text (without one final line break); false when the entry was dropped.
bool postring_put(t_postring *r, t_object *poster, t_symbol *name, t_atom_long kind,
                  t_atom_long flags, const char *text);
// Takes the oldest entry into out, whose text the caller then owns (sysmem_freeptr); the poster
// is null when it is no longer an object. -1 when empty, else 0. report is set when this entry
// emptied a ring that had dropped entries.
t_atom_long postring_take(t_postring *r, t_postentry *out, bool *report);
// The entries waiting.
t_atom_long postring_count(t_postring *r);
