// jboxes_internal.h: placeholder boxes, the box inlet and outlet queries cords use, and the
// patcher's operations that make, find and take out boxes and cords.
#pragma once

#include "patcher/jpatcher_internal.h"
#include "vek_dictionary.h"

#include <string>

// Registers "jbogus" and "juibogus" in "box" once.
void jbogus_initclass();
// Grows a placeholder's object to inlet n (outlet n) and answers it; null when the box holds no
// "jbogus" object and is no "juibogus" box.
void *jbogus_addinlets(t_jbox *b, t_atom_long n);
void *jbogus_addoutlets(t_jbox *b, t_atom_long n);
// A "juibogus" box standing for the class, kept from the box dictionary (null: none); posts
// "%s: no such object" on it. Null when it cannot be made.
t_jbox *jpatcher_newplaceholderbox(t_jpatcher *x, t_symbol *classname, t_dictionary *d);
// The placeholder "newobject" makes for a box dictionary whose class cannot be made: a
// "patching_position" alone gives it a 100 by 20 "patching_rect" first.
t_object *jpatcher_placeholderfor(t_jpatcher *x, t_dictionary *b, t_symbol *classname);

// The box's inlets and outlets: the box's chains follow its object's.
t_atom_long jbox_getnuminlets(t_jbox *b);
t_atom_long jbox_getnumoutlets(t_jbox *b);
// Inlet n (the object itself for 0 when it draws its first inlet) and outlet n; null past the end.
void *jbox_getinlet(t_jbox *b, t_atom_long n);
void *jbox_getoutlet(t_jbox *b, t_atom_long n);
// Takes the chains of the box's object again after the object changed them.
void jbox_updateiolets(t_jbox *b);
// The rectangle of inlet or outlet n in box coordinates (the view may be null); radius, when
// given, receives the patcher's inlet corner radius. 0, or -1 when n is out of range.
t_atom_long jbox_getioletrect(t_jbox *b, t_object *view, t_atom_long n, t_rect *rect,
                              double *radius, t_atom_long is_outlet);
// True for a placeholder box that grows inlets and outlets as cords need them.
bool jbogus_grows(t_jbox *b);

// The first cord with exactly those ends, or null.
t_object *jpatcher_findline(t_jpatcher *x, t_jbox *src, t_atom_long outlet, t_jbox *dst,
                            t_atom_long inlet);
// Tells the views "boxnotify" "free" and frees the box or cord.
void jpatcher_deleteobj(t_jpatcher *x, t_object *obj);
// Adds "remove", "deleteobj", "newpatchline", "getnamedbox" and "linefromobjects".
void jpatcher_addboxmethods(t_class *c);

// Sets the attribute-attributes a "saved_attribute_attributes" dictionary holds ({attribute:
// {name: value}}) on x's own copies of its attributes, adding those it lacks.
void jbox_applyattrattrs(t_object *x, t_dictionary *saved);
// Entry n of the box colour table (entry 0 for n outside 0..15).
t_jrgba jbox_tablecolor(t_atom_long n);
// A cord from outlet to inlet unless one with the same ends exists; colour index n > 0 gives box
// colour n - 1. 0, or -1.
t_errcode jpatcher_connectboxes(t_jbox *box1, t_jpatcher *x, t_atom_long outlet, t_jbox *box2,
                                t_atom_long inlet, t_atom_long colour, bool hidden);
// The name when no box has it, else the first free "name[n]".
t_symbol *jpatcher_uniqueboxname(t_jpatcher *x, t_symbol *name);
// f(patcher, arg) for the patcher and every subpatcher below it until one answers nonzero.
t_errcode jpatcher_traverse(t_jpatcher *x, method f, void *arg, t_ptr_int *out);
// f(data, object) for every box (flags: 1 descend, 2 only boxes holding an object, 4 pass the
// box); out receives the outermost box whose walk stopped, or null.
t_errcode jpatcher_iterate(t_jpatcher *x, method f, void *data, t_atom_long flags, t_object **out);
// Adds "connect", "disconnect", "hidden", the z-order, moving and scaling messages.
void jpatcher_addconnectmethods(t_class *c);

// The temp box stack: push a new mark bit, clear it in every box, mark the boxes the atoms name
// (posting when no pass is open), test a box, pop.
void jpatcher_box_pushtemp(t_jpatcher *x);
void jpatcher_box_poptemp(t_jpatcher *x);
void jpatcher_box_cleartemp(t_jpatcher *x);
void jpatcher_box_marktemp(t_atom_long argc, t_atom *argv, t_jpatcher *x);
t_atom_long jpatcher_box_istemp(t_jbox *b, t_jpatcher *x);
// The box named by an id symbol or a box or reference dictionary object atom, or null.
t_jbox *jpatcher_atomtobox(t_jpatcher *x, const t_atom *a);
// Frame (code 2) and contents (code 3) redraws, batched until the redraw queue element runs.
void jbox_redraw(t_jbox *b);
void jbox_redrawcontents(t_jbox *b);
// Tells the views "redrawcontents" or "redraw" for every box with a pending code, clearing it.
void jpatcher_flushboxredraws(t_jpatcher *x);
