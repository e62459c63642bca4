// postring.h: the console's bounded ring of posted texts, filled from any thread and emptied by
// the drain on the main thread, and the one lock the rings are read and written under.
#pragma once

#include "runtime/host/spinlock.h"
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

// The lock of every ring, never freed. There is one console: its poster holds this lock across
// the few stores of a post (finding the ring, then filling it), so that a post takes one lock; the
// text is copied before. Not recursive: nothing is called under it that takes it again.
SpinLock &postring_lock();
// Makes the ring's entries; false without memory.
bool postring_init(t_postring *r);
// Frees the texts still waiting and the entries.
void postring_free(t_postring *r);
// The copy of a posted text an entry keeps: without one final line break (only one); null
// without memory. Freed with sysmem_freeptr.
char *postring_copytext(const char *text);
// Under postring_lock(): adds the entry, whose text (from postring_copytext, not null) the ring
// then owns; false when the entry was dropped, and the caller still owns the text.
bool postring_push(t_postring *r, const t_postentry &entry);
// Takes the oldest entry into out, whose text the caller then owns (sysmem_freeptr); the poster
// is null when it is no longer an object. -1 when empty, else 0. report is set when this entry
// emptied a ring that had dropped entries.
t_atom_long postring_take(t_postring *r, t_postentry *out, bool *report);
// The entries waiting.
t_atom_long postring_count(t_postring *r);
