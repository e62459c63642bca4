// cluewindow.h: the clue window on screen: a small floating window titled "Clue" with the
// headline in bold over the text, on the background or, while highlighted, the annotation
// colour. Start-up installs it as what shows the clue object.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows the clue object's texts in the window from now on.
void cluewindow_install();
// The window, or null while the clue object has none.
juce::Component *cluewindow_window();
// The texts the window shows now.
juce::String cluewindow_headline();
juce::String cluewindow_text();
// Frees the window.
void cluewindow_shutdown();
