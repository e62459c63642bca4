// reveal.h: bringing forward the patcher view that shows an object and highlighting its box,
// for the console's rows and everyone else.
#pragma once

#include "vek_types.h"

// What revealing asks of the patcher, which sits above the tools: filled by the patcher's class
// set-up. Until then a box holds no object of its own, so a box outside a patcher reveals nothing.
struct RevealHooks {
    // The object the box holds (the box itself when it holds none).
    t_object *(*boxobject)(t_object *box);
};
RevealHooks &reveal_hooks();

// Objects "tinge" highlights at once.
constexpr t_atom_long kTingeMax = 256;

// The view showing the patcher that holds the object, made and shown when forward is set; null
// for null and for objects outside any patcher.
t_object *object_reveal(t_object *x, t_atom_long forward);
// Reveals and brings forward the first object's view and highlights all the objects in it
// with the info atom (may be null).
void object_show(t_atom_long count, t_object **objects, t_atom *info);
// Reveals without bringing forward and highlights without info.
void object_showinpatcher(t_object **objects, t_atom_long count);
// Reveals the first object's view and asks it to inspect the boxes of the objects.
void object_inspect(t_atom_long count, t_object **objects);
// Sends the view "tinge" for at most kTingeMax of the objects.
void patcherview_tingeobjects(t_object *view, t_atom_long count, t_object **objects, t_atom *info);
// Sets both to 0.
void post_getpos(short *x, short *y);
