// jbox_drop.h: what a box accepts of drags and the actions a drop onto it runs, its drop roles
// and the context menu of a box in a locked patcher, which every box class gets from the box
// base.
#pragma once

#include "vek_types.h"

struct _jpopupmenu;

// What a box accepts of drags and the actions of a drop onto it ("acceptsdrag", "dragdrop",
// "drag_attr_connectmessage" and the other drag_ actions) and its locked context menu
// ("boxcontextmenu"), added by jbox_initclass after the drag hilite.
void jbox_adddropmethods(t_class *c);
// The "droprole" getter: with the drop view (else the patcher) locked, the object's
// "droprole_locked" values; unlocked, "box" and its "droprole_unlocked" values.
void *jbox_droprole_get(t_object *box, void *attr, t_atom_long *ac, t_atom **av);
// An object's own items of the locked context menu come from its "locked_contextmenu" method:
// listing, (object, t_atom_long *count, place, char **names, char *enabled, room) writes up to
// room names (256-byte buffers) and enable flags from index place and sets *count; choosing,
// (object, null, place, null, null, chosen) with the chosen item numbered from 1 over the whole
// menu (the object's items begin at place + 1). The menu is shown by the hook, replaceable in
// tests: the chosen item number, 0 when dismissed.
struct JboxDropMenuHooks {
    t_atom_long (*popup)(struct _jpopupmenu *menu, t_object *box, t_object *view);
};
JboxDropMenuHooks &jbox_dropmenuhooks();
