// clock lists, internal: a scheduler's time-sorted clock list kept as a treap threaded by the
// clocks' own links, so that setting and unsetting a clock cost O(log n) while s_clocks stays
// the earliest clock and c_next walks the list in firing order.
#pragma once

#include <cstdint>

#include "vek_scheduler.h"

// The private tail of a clock: its tree links and its key (due time, then the order it was set).
struct t_clocklinks {
    t_clock *l_left;
    t_clock *l_right;
    t_clock *l_parent;
    t_clock *l_prev; // previous clock of the list, or null for the first
    double l_key;    // c_due, with a NaN ordered first
    uint64_t l_seq;  // the list's set counter when the clock was set
    uint64_t l_priority;
};

// What the class "clock" allocates.
struct t_clocknode {
    t_clock n_clock;
    t_clocklinks n_links;
};

// The tree of one sorted list; zero is the empty tree.
struct t_clocktree {
    t_clock *t_root;
    uint64_t t_seq;
};

// What the class "scheduler" allocates: its sorted list's tree sits behind the record.
struct t_schedulernode {
    t_scheduler n_scheduler;
    t_clocktree n_tree;
};

// With the list's lock held: links the unset clock into the sorted list behind every clock due
// at or before due.
void clocklist_insert(t_clock **list, t_clock *x, double due);
// With the list's lock held: unlinks the clock from the sorted list it is set in.
void clocklist_remove(t_clock *x);
// With the list's lock held: empties the sorted list, leaving each clock unset.
void clocklist_clear(t_clock **list);
// With the list's lock held: adds dt to every clock's due and nominal time, keeping the order.
void clocklist_shift(t_clock **list, double dt);
// True when list is a scheduler's sorted list rather than a plain chain (an every-tick list or
// a setclock's clients).
bool clocklist_issorted(t_clock **list);
