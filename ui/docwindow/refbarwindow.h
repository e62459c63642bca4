// refbarwindow.h: the reference window "refbarwindow" (namespace "nobox"): the reference of one
// object class (title, digest, its messages, attributes and related classes in a reference list
// with a filter field, and a description pane whose links lead to other classes and documents),
// in a window of its own or a patcher window's sidebar, with a back and forward history.
#pragma once

#include "storage/docs/docpage.h"
#include "vek_linklist.h"
#include "vek_types.h"

struct t_refbarwindow {
    t_object ob;
    t_object *patcher; // owned
    t_object *view;    // attribute "view"
    t_object *refbar;  // the reference list box
    t_object *app;
    t_object *watchedview;
    t_object *holder;
    t_object *title, *digest, *panel, *search, *description;
    char dragging;
    char showdetails; // attribute "showdetails"
    t_symbol *current;
    t_docpage *reference; // the current name's reference page, owned; null without one
    double rect[4];
    t_linklist *back; // names, newest first
    t_linklist *forward;
    char goingback, goingforward;
    t_object *ownerpatcherview; // attribute "ownerpatcherview"
};

// The window's starting rectangle, the height of the description panel below the list and the
// height of the title and digest rows.
constexpr double kRefbarwindowRect[4] = {600, 100, 250, 600};
constexpr double kRefbarwindowPanel = 120;
constexpr double kRefbarwindowRow = 24;

// Registers "refbarwindow" in "nobox"; once.
void refbarwindow_initclass();
// Shows the reference of the name (nothing when it is the current one); the name shown before
// goes to the history.
void refbarwindow_show(t_refbarwindow *x, t_symbol *name);
// Places the boxes in the view's rectangle, the description pane shown or hidden.
void refbarwindow_layout(t_refbarwindow *x);
// The document file of a "link" action's "type" and "name" pairs ("NAME.vektut.xml" or
// "NAME.vekvig.xml"), or null without both or for another type.
t_symbol *refbarwindow_docfile(t_atom_long argc, t_atom *argv);
