// window level over Xlib: the "above" state of the extended window-manager hints, asked of the
// window manager by a client message to the root window and read back from the window's state
// property, on a display connection of our own that lives as long as the process; and a walk of
// the window tree that finds whether a window is there.
#include "runtime/platform/windowlevel_internal.h"

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr long windowlevel_remove = 0; // the actions of a _NET_WM_STATE request
constexpr long windowlevel_add = 1;
constexpr long windowlevel_normalsource = 1; // the request comes from an ordinary program

Display *windowlevel_display() {
    static Display *display = [] {
        XInitThreads();
        return XOpenDisplay(nullptr);
    }();
    return display;
}

Window windowlevel_window(void *nativewindow) {
    return static_cast<Window>(reinterpret_cast<unsigned long>(nativewindow));
}

// Whether the window lies in the tree under the parent.
bool windowlevel_findunder(Display *display, Window parent, Window window) {
    Window root = None, up = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = children[i] == window || windowlevel_findunder(display, children[i], window);
    if (children) XFree(children);
    return found;
}

} // namespace

void windowlevel_setabove(void *nativewindow, bool above) {
    Display *display = windowlevel_display();
    if (!display || !nativewindow) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowlevel_window(nativewindow);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? windowlevel_add : windowlevel_remove;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[3] = windowlevel_normalsource;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool windowlevel_isabove(void *nativewindow) {
    Display *display = windowlevel_display();
    if (!display || !nativewindow) return false;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, windowlevel_window(nativewindow), state, 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    // Xlib hands 32-bit items as longs in a buffer it allocated for them.
    bool found = false;
    for (unsigned long i = 0; data && format == 32 && i < count; ++i) {
        Atom item = None;
        std::memcpy(&item, data + i * sizeof(Atom), sizeof(Atom));
        found = found || item == above;
    }
    if (data) XFree(data);
    return found;
}

void *windowlevel_activewindow(bool &known) {
    known = false;
    Display *display = windowlevel_display();
    if (!display) return nullptr;
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success)
        return nullptr;
    Window window = None;
    known = type == XA_WINDOW && format == 32;
    if (known && data && count == 1) std::memcpy(&window, data, sizeof(Window));
    if (data) XFree(data);
    return reinterpret_cast<void *>(static_cast<unsigned long>(window));
}

bool windowlevel_exists(void *nativewindow) {
    Display *display = windowlevel_display();
    if (!display || !nativewindow) return false;
    return windowlevel_findunder(display, DefaultRootWindow(display),
                                 windowlevel_window(nativewindow));
}
