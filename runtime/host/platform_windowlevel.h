// platform_windowlevel.h: the level of a program window among all programs' windows, as the
// window manager keeps it (the extended window-manager "above" state), and whether a native window
// named from outside is there at all.
#pragma once

// Asks the window manager to keep the native window above the windows of every program, or to
// give it the ordinary level again; does nothing without a display or a window. Main thread only.
void windowlevel_setabove(void *nativewindow, bool above);
// Whether the window manager keeps the native window above the others now; false without one.
bool windowlevel_isabove(void *nativewindow);
// Whether the native window is one of the display's windows now (at any depth); found by walking
// the window tree, so a number that names no window is answered false without a server error.
bool windowlevel_exists(void *nativewindow);
