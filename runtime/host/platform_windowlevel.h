// platform_windowlevel.h: the level of a program window among all programs' windows, as the
// window manager keeps it (the extended window-manager "above" state).
#pragma once

// Asks the window manager to keep the native window above the windows of every program, or to
// give it the ordinary level again; does nothing without a display or a window. Main thread only.
void windowlevel_setabove(void *nativewindow, bool above);
// Whether the window manager keeps the native window above the others now; false without one.
bool windowlevel_isabove(void *nativewindow);
