// history.h: a ring of the most recent atoms a watchpoint saw (class "history", namespace
// "nobox").
#pragma once

#include "vek_types.h"

// Atoms a history holds unless asked for another capacity.
constexpr t_atom_long kHistoryCapacity = 2048;
// Characters of the recent history text.
constexpr t_atom_long kHistoryRecentMax = 256;

struct t_history {
    t_object ob;
    t_atom_long capacity;
    t_atom_long start; // index of the oldest atom
    t_atom_long count; // atoms held, at most the capacity
    t_atom *buffer;
};

// Registers the class; once.
void history_initclass();
// A new empty history of the capacity (below 1: kHistoryCapacity); null without memory. Freed
// with object_free.
t_history *history_new(t_atom_long capacity);
// Adds the atoms one after the other; once full each replaces the oldest.
void history_add(t_history *x, t_atom_long count, const t_atom *atoms);
// Forgets every atom.
void history_clear(t_history *x);
// Into text (kHistoryRecentMax + 1 bytes): the up to three atoms before the most recent one,
// newer first; empty with fewer than two atoms.
void history_recenttext(t_history *x, char *text);
// The newest count atoms (all when count is out of range), oldest first, as text: into the
// caller's block of *length bytes when both are given, else into a new block (sysmem_freeptr);
// a new block's size is stored in *length. 0, or -1 for null pointers or without memory.
t_errcode history_gettext(t_atom_long count, t_history *x, t_atom_long *length, char **text);
