// inspector test support: the components an inspector window shows, found among a component's
// children.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataViewComponent;

// The first data view component in the component or its children, or null.
DataViewComponent *inspectortest_findlist(juce::Component *c);
// The first text editor in the component or its children (an open cell editor), or null.
juce::TextEditor *inspectortest_findeditor(juce::Component *c);
