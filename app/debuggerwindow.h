// debuggerwindow.h: the debugger window a break watchpoint opens: the message held at the cord,
// who sends it to whom, and the buttons that step to the next connection or continue.
#pragma once

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

// Lets "showdebugger" make and show the window (a windowed start calls it); until then the
// debugger pauses without a window.
void debuggerwindow_install();
// The window, or null before it was first shown.
juce::DocumentWindow *debuggerwindow_window();
// The text the window shows for the message held now: the watchpoint, the sender and receiver
// classes with the receiver's patcher, and the message; "Running" when none is held.
std::string debuggerwindow_text();
// The pauses the window was shown for since the program started.
t_atom_long debuggerwindow_pausecount();
// Shows the held message again (the window refreshes itself at each pause).
void debuggerwindow_refresh();
// Frees the window; "showdebugger" shows none until installed again.
void debuggerwindow_shutdown();
