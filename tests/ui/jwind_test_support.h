// jwind_test_support.h: an owner of program windows for the window tests: it gives a plain
// component as content, holds the title, dirty flag and window rectangle, and records the
// close protocol's messages. Two classes: one understands "okclose" and "hidewindow", one not.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "vek.h"

struct TestOwner {
    t_object ob;
    double windowrect[4];
    t_symbol *title;
    char dirty;
    t_symbol *filename;
    t_object *patcher;
    juce::Component *content;
    short okanswer;          // what "okclose" answers
    std::string *asked;      // the text "okclose" was given
    t_atom_long closes;      // "close" received
    t_atom_long hides;       // "hidewindow" received
    t_atom_long activations; // "activate" received
    t_atom_long lastactivate;
    double bgcolor[4];          // the window's background, as command target
    t_symbol *filepath;         // where the document was saved, or empty
    t_symbol *savefilepath;     // where it should be saved, or empty
    std::string *savedto;       // "saveto" name, folder and flag received, each a line
    t_atom_long toolbars;       // "invalidatetoolbar" received
    t_atom_long processactives; // "processactive" received
    t_atom_long recreations;    // "recreate_invis" received, less "recreate_vis"
    t_atom_long recreated;      // "recreate_vis" received
    double rect[4];             // "rect" and "visiblecanvasrect", plain attributes
    double visiblecanvasrect[4];
};

// A new owner (full: with "okclose" and "hidewindow") of the rectangle and title; it owns its
// content component.
TestOwner *testowner_new(bool full, double x, double y, double w, double h, const char *title = "");
void testowner_free(TestOwner *o);
// A window object for the owner, or null.
t_object *testowner_window(TestOwner *o);
