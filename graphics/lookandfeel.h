// lookandfeel.h: the bar and list-row drawing that toolbars, the status bar, the patcher window's
// bars, list views and palettes share with the program's look and feel. Each call paints the
// whole (0, 0, width, height) area of the context it is given.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The status bar: grey 202 when its window is active, grey 232 when not, edged top and bottom.
void lookandfeel_fillbarbackground(juce::Graphics &g, int width, int height, bool active);
// Toolbars and bars: a gradient across the bar (left to right when vertical, else top down).
void lookandfeel_fillbargradient(juce::Graphics &g, int width, int height, bool vertical,
                                 bool active);
// One item of a list of objects by category: icon, bold title and " - " description.
void lookandfeel_drawlistitem(const juce::Image &icon, juce::Graphics &g, int width, int height,
                              bool selected, bool alternate, const juce::String &title,
                              const juce::String &description, const juce::Font &font);
// One row of a hierarchical list: its background, a disclosure triangle, the text and, in an
// open row, a right text when it fits.
void lookandfeel_drawlistrow(juce::Graphics &g, int width, int height, bool selected,
                             const juce::String &text, bool hasTriangle, bool open,
                             const juce::String &rightText, bool bottomLine,
                             const juce::Font &font);
// The background of such a row, darker when selected.
void lookandfeel_drawlistrowbackground(juce::Graphics &g, int width, int height, bool darken,
                                       bool bottomLine);

// Grey N: red, green and blue all N.
juce::Colour lookandfeel_grey(juce::uint8 level);
// Whether the component's window is on the desktop and has the focus.
bool lookandfeel_windowisactive(const juce::Component &c);
