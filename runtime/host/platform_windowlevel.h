// platform_windowlevel.h: the level of a program window among all programs' windows, as the
// window manager keeps it (the extended window-manager "above" state), and whether a native window
// named from outside is there at all.
#pragma once

// Asks the window manager to keep the native window above the windows of every program, or to
// give it the ordinary level again; does nothing without a display or a window. Main thread only.
void windowlevel_setabove(void *nativewindow, bool above);
// Whether the window manager keeps the native window above the others now; false without one.
bool windowlevel_isabove(void *nativewindow);
// The window the window manager names active (its _NET_ACTIVE_WINDOW), as a native window, or
// nullptr when none is; known is false when the window manager keeps no such record (or there is
// no display), and then nothing can be told from the answer.
void *windowlevel_activewindow(bool &known);
// Whether the native window is one of the display's windows now (at any depth); found by walking
// the window tree, so a number that names no window is answered false without a server error.
bool windowlevel_exists(void *nativewindow);
