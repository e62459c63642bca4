// framepump.h: paints the program's windows while they change. The toolkit paints the areas a
// window has to repaint from a timer of the window's own at the display's frame rate, which runs
// for as long as the window exists and wakes the program a hundred times a second at rest. With
// the pump installed, windows made from then on have no such timer: the pump paints every window's
// pending areas one frame apart while repaints, exposures, mouse events and focus changes come,
// and stops at the first frame with nothing new and no paint still on its way to the display, so
// that a program at rest does not wake for its windows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pump's frame: the toolkit's own frame period when a display tells no refresh rate.
constexpr int kFramePumpFrameMs = 10;

// Installs the pump (main thread, with the toolkit running; nothing when installed): windows made
// from now on get no frame timer of the toolkit's, and the windows on the desktop are watched.
void framepump_install();
// Removes the pump and its watches; windows made later get the toolkit's frame timers again.
void framepump_uninstall();
bool framepump_installed();
// Some window may have areas to paint: the pump paints from the next frame until a frame finds
// nothing new. Where components repaint (the main thread, or a thread holding the toolkit's
// message lock); nothing when the pump is not installed.
void framepump_request();
// Watches the windows made since the last sweep (their repaints, exposures and mouse events wake
// the pump) and paints them. Main thread; cheap when nothing is new; nothing when not installed.
void framepump_sweep();
// True while the pump paints frame after frame.
bool framepump_running();

// Adds a listener that hears the mouse events of every program window and their components.
// Installed, the pump relays them from the windows it watches; else the listener is one of the
// toolkit's global mouse listeners (which make the toolkit poll the mouse ten times a second).
// Main thread; the listener must be removed before it goes.
void framepump_addmouselistener(juce::MouseListener *listener);
void framepump_removemouselistener(juce::MouseListener *listener);

// Takes the editor's listener of every mouse press on the desktop out of the toolkit's global
// mouse listeners. The toolkit registers one for each text editor (read only to let a click
// outside dismiss a virtual keyboard, which this program never asks for), and while any is
// registered it polls the mouse ten times a second: one editor alive anywhere, a search field in a
// hidden window, would keep the program waking at rest. Main thread; call once the editor is
// made; its own removal as it goes then finds nothing to remove.
void framepump_quieteditor(juce::TextEditor &editor);
