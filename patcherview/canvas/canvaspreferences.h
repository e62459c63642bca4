// canvaspreferences.h: the module-wide values behind the patcher canvas's preferences: the two
// box selection colours, the assistance colours and the fade and scroll times.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Defines the six preferences once (the first patcher component does it).
void canvaspreferences_define();
// "patcher_boxfadetime" and "patcher_scrollanimatetime", in ms.
int canvaspreferences_boxfadetime();
int canvaspreferences_scrollanimatetime();
// "box_activeselectioncolor" or "box_inactiveselectioncolor".
juce::Colour canvaspreferences_selectioncolour(bool active);
