// fifo_internal.h: recent-items lists: bounded lists of symbols kept most recent first.
#pragma once

#include "vek_linklist.h"
#include "vek_types.h"

struct fifo {
    t_object ob;
    t_linklist *list;     // items, most recent first
    t_atom_long capacity; // items kept
    t_atom_long chuck;    // 1: items leaving the list are chucked; 0: deleted by the list's flags
};
typedef struct fifo t_fifo;

// fifo_pushatoms flags.
enum {
    FIFO_PUSH_UNIQUE = 0x2, // move items already present to the front instead of adding them again
    FIFO_PUSH_FORWARD = 0x4 // push from the first atom to the last (default: last to first)
};

// A new empty fifo (chuck flag 1; free with object_free), or null (also for a negative capacity).
t_fifo *fifo_new(t_atom_long capacity);
// Puts the item first; the oldest item when it had to leave the list (null when it was deleted).
void *fifo_push(void *item, t_fifo *x);
// Moves the item to the front (pushing it when absent); null when it was first already, else
// as fifo_push.
void *fifo_movetofront(t_fifo *x, void *item);
// The items as symbol atoms, most recent first: the caller's array (nonzero count and non-null
// array) or a new one the caller frees with sysmem_freeptr. An empty fifo changes neither. 0 or -1.
t_errcode fifo_getatoms(t_fifo *x, t_atom_long *ac, t_atom **av);
// Pushes the symbols of the atoms (the empty symbol for other atoms), by the FIFO_PUSH_ flags.
void fifo_pushatoms(t_atom_long ac, t_atom_long flags, t_fifo *x, const t_atom *av);
