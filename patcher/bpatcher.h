// bpatcher.h: the box class "bpatcher", a patcher shown and run inside a box, and what it asks of
// the patcher view: a component in each view of the parent patcher showing the inner patcher.
#pragma once

#include "vek_types.h"

// Filled by the patcher view; each starts doing nothing, so a box in a headless start runs its
// patcher unseen.
struct BPatcherViewHooks {
    // A parent view shows the box: make its component there. The view no longer shows it.
    void (*newview)(t_object *box, t_object *parentview);
    void (*freeview)(t_object *box, t_object *parentview);
    // Every component of the box shows the patcher from now on (null: none); the box's "offset",
    // "enablehscroll" and "enablevscroll" apply.
    void (*bind)(t_object *box, t_object *patcher);
    // The offset, border or module mode changed: every component lays out again.
    void (*layout)(t_object *box);
    // The box is freed: its components forget it.
    void (*forget)(t_object *box);
};
void bpatcher_setviewhooks(const BPatcherViewHooks &hooks);

// The patcher the box holds, or null (also for a box of another class).
t_object *bpatcher_getpatcher(t_object *box);
