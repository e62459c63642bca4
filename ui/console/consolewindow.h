// consolewindow.h: the console window on screen ("Vek Runtime"): a desktop window whose content
// is the console's data view, the rows painted in their kind colours. Start-up installs it as
// what shows the console.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/console/vekviewer.h"

class ConsolePanel;

// The console's rectangle before the user or a preference moves it.
constexpr int kConsoleRect[4] = {730, 100, 575, 480};
// The column widths' preference file.
constexpr const char *kConsolePrefFile = "vekwindow.vekpref";

// Makes the console's viewer, the data view's on-screen form and the window when the console is
// first shown; the console's rows go to the viewer from then on.
void consolewindow_install();
// The console's viewer, made with the window (not shown) when there is none yet; null when it
// cannot be made.
t_vekviewer *consolewindow_makeviewer();
// The console's rectangle: x, y, width, height.
void consolewindow_getrect(double rect[4]);
// The console's viewer and window, or null before the console was first shown.
t_vekviewer *consolewindow_viewer();
juce::DocumentWindow *consolewindow_window();
// The window's content: the toolbar over the data view; null before the console was first shown.
ConsolePanel *consolewindow_panel();
// Shows the console and puts the keyboard focus in its search field.
void consolewindow_focussearch();
// The column widths shown now become the preference and are written to the file.
void consolewindow_savewidths();
// Frees the window and the viewer; the console's rows go to standard error again.
void consolewindow_shutdown();
