// keyboard locks over the X keyboard extension: the caps-lock indicator, read from a display
// connection of our own that lives as long as the process.
#include "runtime/platform/keyboardlocks_internal.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// Opened on first use, never closed: the state asked for is the server's, not a window's.
Display *keyboard_display() {
    static Display *display = XOpenDisplay(nullptr);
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

} // namespace

bool keyboardlocks_capslock() {
    Display *display = keyboard_display();
    return display && capslock_of(display);
}
