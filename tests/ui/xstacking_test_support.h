// xstacking_test_support.h: what a window manager on the test's X display says about the
// windows: their stacking order, the active window, and the colour of a pixel of the screen as
// shown. Window ids are X window ids.
#pragma once

#include <cstdint>
#include <vector>

// The managed windows from the bottom of the stacking order to its top; empty without a window
// manager.
std::vector<std::uintptr_t> xstacking_clients();
// The window the window manager made active, or 0.
std::uintptr_t xstacking_active();
// The position of the window in the stacking order from the bottom, or -1 when it is not there.
int xstacking_level(std::uintptr_t window);
// The screen's pixel at the point as 0xRRGGBB, or -1 when it cannot be read.
long xstacking_pixel(int x, int y);
// The screen's pixels of the rectangle as 0xRRGGBB, row after row; empty when they cannot be
// read (the rectangle must lie on the screen).
std::vector<std::uint32_t> xstacking_pixels(int x, int y, int width, int height);
// The first managed window whose class (the second part of its WM_CLASS) is the name, or 0.
std::uintptr_t xstacking_findclass(const char *name);
// A plain window of the tests' own X connection, mapped at the rectangle: to the X server a
// window of another program. Close it with xstacking_closewindow.
std::uintptr_t xstacking_openwindow(int x, int y, int width, int height);
void xstacking_closewindow(std::uintptr_t window);
// Gives the window the keyboard, as a click into another program does; true when the X server
// took the request.
bool xstacking_focus(std::uintptr_t window);
