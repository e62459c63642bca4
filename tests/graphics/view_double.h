// view_double.h: a box and a patcher view as the mouse and menu code meets them: the box has
// its rectangles and its patcher; the view converts canvas points by an offset and answers the
// components that show its boxes and its patcher.
#pragma once

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/patchercomponent.h"
#include "vek_types.h"

struct TestBox {
    t_object ob;
    double patching[4];
    t_atom_long patchingcount;
    double presentation[4];
    t_atom_long presentationcount;
    t_object *patcher;
};

struct TestView {
    t_object ob;
    char presentation;
    double screenx; // where canvas (0, 0) lies on the screen
    double screeny;
    std::map<t_object *, juce::Component *> *boxes;
    PatcherContentComponent *content;
};

// A box with both rectangles set, in the patcher (which may be null). Freed with object_free.
TestBox *testbox_new(t_object *patcher, const double patching[4], const double presentation[4]);
// A view whose canvas starts at the screen point. Freed with object_free.
TestView *testview_new(double screenx, double screeny);
// An object of a class without any method, for views that answer nothing.
t_object *testsilent_new();
