// vekviewer.h: the console's data view and its client (class "vekviewer", namespace "nobox"):
// the columns, the kind colours, the cells of the console's rows, and what the console's
// commands do to the rows.
#pragma once

#include <string>

#include "tools/jvekwindow.h"
#include "ui/dataview/jdataview.h"
#include "vek_jgraphics.h"

struct t_vekviewer {
    t_object ob;
    t_jrgba brgba;  // even rows of kind post
    t_jrgba frgba;  // odd rows of kind post
    t_jrgba frgba2; // the selection
    t_jrgba frgba3; // errors
    t_jrgba frgba4; // warnings
    t_jrgba frgba5; // bugs
    t_jdataview *dv;
    double darkening; // odd rows of the other kinds are divided by 1 + darkening
    double rowheight;
    t_jvekwindow *window; // the rows' owner
};

// Registers "vekviewer"; once.
void vekviewer_initclass();
// A viewer of the window's rows with its data view and columns in the font; null without
// memory. Freed with object_free, which frees its data view.
t_vekviewer *vekviewer_new(t_jvekwindow *window, t_symbol *fontname, double fontsize);
// The colour a row of the kind gets at an odd or even place.
t_jrgba vekviewer_rowcolor(const t_vekviewer *x, t_atom_long kind, bool odd);
// Sets the data view's font; its row height follows.
void vekviewer_setfont(t_vekviewer *x, t_symbol *name, double size);
// The rows' way into the data view: batches appended to its first section, the last one shown.
ConsoleRowView vekviewer_rowview(t_vekviewer *x);

// The commands, on the selection of the data view in the patcher view (null: its first view).
// The selected rows' visible cells, joined by ": ", each row ended by CR LF.
std::string vekviewer_selectedtext(t_vekviewer *x, t_object *view = nullptr);
// Takes the selected rows out of the data view and the console, freeing them.
void vekviewer_deleteselected(t_vekviewer *x, t_object *view = nullptr);
// Every row goes; serials start at 0 again.
void vekviewer_clearall(t_vekviewer *x);
// Sorts by arrival.
void vekviewer_sortbytime(t_vekviewer *x);
// Writes every row's text to the file, replacing it in one step; 0, or the error, posted as
// "vekwindow: could not save NAME (error N)" (the old file stays as it was).
t_errcode vekviewer_saveto(t_vekviewer *x, const char *fullname);
// The first row after the selected one (from the top without one, wrapping at the end) whose
// poster's name or text holds the text, ignoring case, in the order the view shows: it becomes
// the only selected row and is scrolled into sight. 0 when no row holds it (the selection stays).
t_rowid vekviewer_find(t_vekviewer *x, const char *text, t_object *view = nullptr);
// "reveal" and "dialog" are enabled with exactly one row selected whose poster still exists;
// they show and highlight the poster, or inspect it.
bool vekviewer_canreveal(t_vekviewer *x, t_object *view = nullptr);
void vekviewer_revealselected(t_vekviewer *x, t_object *view = nullptr);
void vekviewer_inspectselected(t_vekviewer *x, t_object *view = nullptr);
