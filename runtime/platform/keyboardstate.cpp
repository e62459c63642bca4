// keyboard state over Xlib and the X keyboard extension: the held modifiers from the pointer
// query, the caps-lock indicator by name, read on a display connection of our own that lives as
// long as the process.
#include "runtime/platform/keyboardstate_internal.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// Opened on first use, never closed: the state asked for is the server's, not a window's. Xlib
// is made thread-safe first, as the toolkit makes it, whichever of the two opens a display first.
Display *keyboard_display() {
    static Display *display = [] {
        XInitThreads();
        return XOpenDisplay(nullptr);
    }();
    return display;
}

// The named indicator when the keymap has one, else the locked caps modifier.
bool capslock_of(Display *display) {
    static const Atom name = XInternAtom(display, "Caps Lock", False);
    Bool on = False;
    if (name != None && XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr))
        return on != False;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & LockMask) != 0;
}

unsigned int held_mask(Display *display) {
    Window root = 0;
    Window child = 0;
    int rootx = 0;
    int rooty = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootx, &rooty, &x, &y,
                  &mask);
    return mask;
}

} // namespace

KeyboardState keyboardstate_now() {
    Display *display = keyboard_display();
    if (!display) return KeyboardState{false, false, false, false};
    const unsigned int mask = held_mask(display);
    return KeyboardState{(mask & ShiftMask) != 0, (mask & ControlMask) != 0, (mask & Mod1Mask) != 0,
                         capslock_of(display)};
}
