// bpatcher.h: the box class "bpatcher", a patcher shown and run inside a box, and what it asks of
// the patcher view: a component in each view of the parent patcher showing the inner patcher.
#pragma once

#include "vek_jgraphics.h"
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
    // The patcher view the box's component in that parent view shows, or null.
    t_object *(*innerview)(t_object *box, t_object *parentview);
};
void bpatcher_setviewhooks(const BPatcherViewHooks &hooks);

// The patcher the box holds, or null (also for a box of another class).
t_object *bpatcher_getpatcher(t_object *box);

// A module's port (the answer of "module_calcpositions"), in box coordinates.
struct t_bpatcher_port {
    double x, y, width, height;
    char shown;
    t_jrgba color;
};
// Where a module draws its frame and ports for a box rectangle.
struct t_bpatcher_positions {
    float topband;  // 18
    float sideband; // 6
    t_jrgba framecolor;
    t_atom_long inletcount;
    t_atom_long outletcount;
    t_bpatcher_port inlets[16];
    t_bpatcher_port outlets[16];
};
// Module state a component draws: the buttons' hover and whether the panel is open.
struct t_bpatcher_buttons {
    char haspanel;
    char panelopen;
    char closehover;
    char panelhover;
};
// The frame and ports of a "bpatcher" box for its rectangle r; false for any other box.
bool bpatcher_calcpositions(t_object *box, const t_rect *r, t_bpatcher_positions *out);
// The buttons of a "bpatcher" box in module mode; false for any other box.
bool bpatcher_getbuttons(t_object *box, t_bpatcher_buttons *out);
