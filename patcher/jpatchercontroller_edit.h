// jpatchercontroller_edit.h: the controller's editing operations as other subsystems call them
// (the patcher view, drops, the box menus): each builds the atoms of a controller message and
// sends it, so the edit is one undoable step. A controller is a patcher's "controller" object.
#pragma once

#include "vek_binbuf.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_types.h"

struct dictionary;

// A box from one box dictionary through "newobjects" with the placement flags.
t_errcode jpatchercontroller_newobject(t_object *x, struct dictionary *box, t_atom_long flags);
// "removeobjects" and "removelines" with count boxes (cords).
t_errcode jpatchercontroller_removeobjects(t_object *x, t_atom_long count, t_jbox **boxes);
t_errcode jpatchercontroller_removelines(t_object *x, t_atom_long count, t_object **lines);
// "setboxrect" of one box; record nonzero makes it undoable.
t_errcode jpatchercontroller_setboxrect_rect(t_rect r, t_jbox *box, t_object *x, t_atom_long record,
                                             t_symbol *which);
// "moveboxes" of count boxes by dx, dy in the rectangle.
t_errcode jpatchercontroller_moveboxes_by(t_atom_long count, t_object *x, t_jbox **boxes,
                                          t_symbol *which, double dx, double dy);
// The rectangles of the boxes ("saveboxrects") and the cords' midpoints ("movelines") recorded
// as a transaction of their own, so that a change made next can be undone.
t_errcode jpatchercontroller_saveboxrects(t_object *x, t_atom_long count, t_jbox **boxes,
                                          t_symbol *which);
t_errcode jpatchercontroller_savemidpoints(t_object *x, t_atom_long count, t_object **lines);
// Offsets the cords' midpoints without undo.
void jpatchercontroller_offsetmidpoints(t_atom_long count, t_object **lines, double dx, double dy);
// Moves segment n of the cord (recording its midpoints first when asked); removes a segment
// ("removesegment", recorded).
t_errcode jpatchercontroller_movesegment(t_object *x, t_object *line, t_atom_long segment,
                                         double dx, double dy, t_atom_long record);
t_errcode jpatchercontroller_removesegment(t_object *x, t_object *line, t_atom_long segment);
// Text editing: keep the box's removal record and old text before its text is edited; enter
// the edited text in a text-entry event context.
t_errcode jpatchercontroller_savebox(t_object *x, t_jbox *b);
t_errcode jpatchercontroller_entertext_box(t_jbox *b, t_object *x, t_atom_long fix);
// "completeconnection" of a cord being dragged onto the box's inlet or outlet index.
t_errcode jpatchercontroller_completeconnection_args(t_object *x, t_object *line, t_jbox *box,
                                                     t_atom_long index);
// Clipboard: the boxes the atoms name (with the cords between them) copied, compressed or not;
// a paste with the flags; a paste at a canvas point; a duplicate; a box replaced by a box
// dictionary.
t_errcode jpatchercontroller_copyto(t_object *x, t_atom_long argc, t_atom *argv, bool compressed);
t_errcode jpatchercontroller_paste_flags(t_object *x, t_atom_long flags);
t_errcode jpatchercontroller_pasteat(t_object *x, t_pt point);
t_errcode jpatchercontroller_duplicate(t_object *x, t_atom_long argc, t_atom *argv);
t_errcode jpatchercontroller_replace_box(t_jbox *box, t_object *x, struct dictionary *d);
// Dependencies: add one entry, remove the entry at an index, clear the list (undoable).
t_errcode jpatchercontroller_adddependency_simple(t_object *x, t_symbol *name, t_fourcc type);
t_errcode jpatchercontroller_removedependency_at(t_object *x, t_atom_long index);
t_errcode jpatchercontroller_cleardependencies(t_object *x);

// The patcher's explicit dependencies: ordered entries of name and file type.
t_atom_long jpatcher_getdependencycount(t_jpatcher *x);
// -1 for a bad index.
t_errcode jpatcher_getdependency(t_jpatcher *x, t_atom_long index, t_fourcc *type, t_symbol **name);
t_errcode jpatcher_setdependency(t_jpatcher *x, t_atom_long index, t_symbol *name, t_fourcc type);
// The index of the first entry of the name and type (type 0: any), or -1.
t_atom_long jpatcher_finddependency(t_jpatcher *x, t_symbol *name, t_fourcc type);
// -1 when an equal entry is there.
t_errcode jpatcher_adddependency(t_jpatcher *x, t_symbol *name, t_fourcc type);
// -1 when no entry matches.
t_errcode jpatcher_removedependency(t_symbol *name, t_fourcc type, t_jpatcher *x);
// Empties the list.
void jpatcher_cleardependencies(t_jpatcher *x);
// "dependencies" (nothing for an empty list); read back, an absent entry emptying the list.
t_errcode jpatcher_dependencies_todictionary(t_jpatcher *x, struct dictionary *d);
t_errcode jpatcher_dependencies_fromdictionary(t_jpatcher *x, struct dictionary *d);
// Old-format text evaluated into the patcher (flag: bound as "#PO" as well); 0.
t_errcode jpatcher_evalbinbuf(t_jpatcher *x, t_binbuf *b, t_atom_long flag);
