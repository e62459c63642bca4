// consolewindow.h: the console on screen ("Vek Runtime"): a locked patcher window whose one box
// shows the console's data view, the rows painted in their kind colours, with the "vekwindow"
// toolbar of the interface definition and a search field over the rows. Start-up installs it as
// what shows the console.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/console/vekviewer.h"

class DataViewComponent;

// The console's rectangle before the user or a preference moves it.
constexpr int kConsoleRect[4] = {730, 100, 575, 480};
// The column widths' preference file.
constexpr const char *kConsolePrefFile = "vekwindow.vekpref";
// The height of the search field over the rows.
constexpr int kConsoleSearchHeight = 24;

// Makes the console's viewer when the console is first shown or embedded; the console's rows go
// to the viewer from then on. Adds the window's messages and commands to "jvekwindow".
void consolewindow_install();
// The console's viewer, made when there is none yet; null when it cannot be made.
t_vekviewer *consolewindow_makeviewer();
// The console's font ("Arial" 12 until changed) and a change of it: a null name or a size of 0
// or less keeps that part; the data view takes the font.
void consolewindow_getfont(t_symbol **name, double *size);
void consolewindow_setfont(t_symbol *name, double size);
// The console's rectangle: x, y, width, height.
void consolewindow_getrect(double rect[4]);
// The console's viewer, or null before the console was first shown or embedded.
t_vekviewer *consolewindow_viewer();
// The console window's patcher and its open view (null while the window is closed).
t_object *consolewindow_patcher();
t_object *consolewindow_view();
// The top-level window of the open console view, or null.
juce::Component *consolewindow_window();
// The console's data view shown in the patcher view (null: the open console window's), and the
// search field over it; null when that view shows no console rows.
DataViewComponent *consolewindow_dataview(t_object *view = nullptr);
juce::TextEditor *consolewindow_searchfield(t_object *view = nullptr);
// The console view the commands act on: the front window's when it shows the console, else the
// open console window's; null when neither.
t_object *consolewindow_targetview();
// Shows the console (unless the front window shows it) and puts the keyboard focus in the
// search field of the console view the commands act on.
void consolewindow_focussearch();
// The column widths shown now become the preference and are written to the file.
void consolewindow_savewidths();
// Closes the window and frees the viewer; the console's rows go to standard error again.
void consolewindow_shutdown();
