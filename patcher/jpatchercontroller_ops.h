// jpatchercontroller_ops.h: what the controller's editing operations share: their answers, the
// boxes their atoms name, the undo records several of them make, and the placement step that
// new boxes pass through.
#pragma once

#include <vector>

#include "vek_jbox.h"
#include "vek_types.h"

struct dictionary;

// Placement flags.
enum : t_atom_long {
    kPlaceFront = 0x1,    // "bringtofront" (not while undo or redo replays)
    kPlaceScroll = 0x2,   // the view scrolls to show the new boxes
    kPlaceAtOffset = 0x4, // the group's top-left corner goes to the placement offset
    kPlaceFixWidth = 0x8, // "bfixwidth" for each box
    kPlaceSelect = 0x10,  // the view's selection becomes the new boxes
    kPlaceAvoidOverlap = 0x20,
    kPlaceIntoView = 0x40, // the group is kept inside the visible canvas
    kPlaceTag = 0x80,      // the controller's box tag
    kPlacePoint = 0x100,   // the controller's place point
    kPlaceDuplicate = 0x11,
    kPlacePaste = 0x53,
    kPlacePasteAt = 0x17,
    kPlacePasteReplace = 0x12,
    kPlaceRestore = 0x11
};

// The signature of a controller list message: the answer goes into rv as a long.
using t_jpatchercontroller_op = void *(*)(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv,
                                          t_atom *rv);
// Sets rv to the code and returns it as a method result.
void *jpatchercontroller_answer(t_atom *rv, t_errcode err);
// Sends the controller one of its list messages; its answer.
t_errcode jpatchercontroller_send(t_object *x, t_symbol *selector, std::vector<t_atom> atoms);
// The atoms as object atoms (a box, cord or reference each).
std::vector<t_atom> jpatchercontroller_objectatoms(const std::vector<t_object *> &objects);
// The boxes the atoms name in the controller's patcher, in the order given (the box of an inner
// object for such a reference); unresolved atoms skipped.
std::vector<t_jbox *> jpatchercontroller_boxes(t_object *x, t_atom_long argc, const t_atom *argv);
std::vector<t_object *> jpatchercontroller_boxobjects(const std::vector<t_jbox *> &boxes);
// The rectangle the atom names ("presentation_rect" for a view that shows presentation).
t_symbol *jpatchercontroller_rectname(const t_atom *a);
// The view the operations place boxes for: the gesture's view, else the patcher's first, or null.
t_object *jpatchercontroller_placeview(t_object *x);
// The rectangle a view works in.
t_symbol *jpatchercontroller_viewrectname(t_object *view);

// Undo records, added to the innermost transaction.
// "setboxrect" rect name, 1, reference, x, y, width, height per box.
void jpatchercontroller_saverects(t_object *x, t_symbol *which, const std::vector<t_jbox *> &boxes);
// The removal record of the boxes into the group: "newlines" for the cords touching them, then
// one "newobjects" 17 for the boxes from the front backwards.
void jpatchercontroller_saveremoval(t_object *x, const std::vector<t_jbox *> &boxes);
// "midpoints" of each cord, through "setattr".
void jpatchercontroller_savemidpoints_of(t_object *x, const std::vector<t_object *> &lines);

// The placement step for the boxes the patcher collected; the transaction (or null) gets their
// removal record.
void jpatchercontroller_place(t_atom_long flags, t_object *x, t_object *transaction,
                              t_object *view);
// The label of a transaction id ("transactions" class), the id's own text when it has none.
const char *jpatchercontroller_labelof(t_symbol *id);

// Registration of the families, in their order.
void jpatchercontroller_addeditmethods(t_class *c);
void jpatchercontroller_addclipmethods(t_class *c);
void jpatchercontroller_addordermethods(t_class *c);
void jpatchercontroller_addalignmethods(t_class *c);
void jpatchercontroller_addtextmethods(t_class *c);
void jpatchercontroller_adddependencymethods(t_class *c);
