// dataviewbox.h: what the boxes that show a list in a tool window share (the file preferences'
// "fpviewer", the conflicts editor's "rcviewer"): the box record with its data view, colours,
// row height and owner, its making and freeing, its class's common methods and attributes, and
// the locked patcher window such a box lives in.
#pragma once

#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jgraphics.h"

// The leading fields of every such box; the box's data view is its client's.
struct t_dataviewbox {
    t_jbox b;
    t_jdataview *dv;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2; // the selection
    double rowheight;
    t_object *owner; // the window controller
};

// Starts a box made from its box dictionary: the default colours and row height, the data view
// with the box as its client. False when no data view could be made.
bool dataviewbox_begin(t_dataviewbox *x);
// Finishes it once the columns are added: the box, the dictionary's attributes, then the row
// height, font and colours given to the data view.
void dataviewbox_end(t_dataviewbox *x, t_atom_long argc, t_atom *argv);
void dataviewbox_free(t_dataviewbox *x);
// The box class's common part: box methods and flags, the data view's view messages, "brgba",
// "frgba", "frgba2" (which repaint), "rowheight", "dv" and "owner".
void dataviewbox_initclass(t_class *c);

// A locked window (a patcher without scroll bars) at the rectangle with the title, made from its
// attribute text; the attacher is attached to it. Null when it could not be made.
t_object *dataviewbox_window(t_object *attacher, const double rect[4], t_symbol *title,
                             const char *toolbarid);
// Attaches to the object, registering it under a unique name when it has no name yet.
void dataviewbox_attach(t_object *attacher, t_object *to);
// The first row selected in the window's first view, or 0.
t_rowid dataviewbox_firstselected(t_object *window, t_dataviewbox *box);
// The system font's name as attribute text, quoted when it holds blanks.
const char *dataviewbox_fonttext();
