// canvaspreferences.h: the module-wide values behind the patcher canvas's preferences: the two
// box selection colours, the assistance colours, the fade and scroll times and the object
// palette's rectangle.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Defines the six preferences once (the first patcher component does it).
void canvaspreferences_define();
// Defines "objectpalette_rect" once (the class "patcherview" does it when it is made).
void canvaspreferences_definepalette();
// "patcher_boxfadetime" and "patcher_scrollanimatetime", in ms.
int canvaspreferences_boxfadetime();
int canvaspreferences_scrollanimatetime();
// "box_activeselectioncolor" or "box_inactiveselectioncolor".
juce::Colour canvaspreferences_selectioncolour(bool active);
// "assistance_textcolor" or "assistance_bgcolor".
juce::Colour canvaspreferences_assistancecolour(bool text);
