// inspector test support: the components an inspector window shows, found among a component's
// children, and the boxes an inspector makes in a patcher.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class DataViewComponent;

// The first data view component in the component or its children, or null.
DataViewComponent *inspectortest_findlist(juce::Component *c);
// The first text editor in the component or its children (an open cell editor), or null.
juce::TextEditor *inspectortest_findeditor(juce::Component *c);
// Registers, while the program has none of its own, the box classes "message" and "attrui" that
// a dropped or a made attribute box is: one inlet and one outlet each, with the attribute an
// attrui shows ("attr") and the text a message box was made with.
void inspectortest_definemadeboxes();
// The text the stand-in box was made with, or null.
t_symbol *inspectortest_madetext(t_object *box);
