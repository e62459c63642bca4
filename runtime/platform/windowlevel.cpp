// window level over Xlib: the "above" state of the extended window-manager hints, asked of the
// window manager by a client message to the root window and read back from the window's state
// property, on a display connection of our own that lives as long as the process; and a walk of
// the window tree that finds whether a window is there.
#include "runtime/platform/windowlevel_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// The 32-bit items of the window's property of the type, at most the number given; false when
// the window has no such property of that type.
bool windowlevel_items(Display *display, Window window, const char *name, Atom type, long most,
                       std::vector<unsigned long> &items) {
    Atom found = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type,
                           &found, &format, &count, &after, &data) != Success)
        return false;
    const bool present = found == type && format == 32;
    // Xlib hands 32-bit items as longs in a buffer it allocated for them.
    for (unsigned long i = 0; present && data && i < count; ++i) {
        unsigned long item = 0;
        std::memcpy(&item, data + i * sizeof(long), sizeof(long));
        items.push_back(item);
    }
    if (data) XFree(data);
    return present;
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
    const auto above =
        static_cast<unsigned long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    std::vector<unsigned long> items;
    windowlevel_items(display, windowlevel_window(nativewindow), "_NET_WM_STATE", XA_ATOM, 64,
                      items);
    return std::find(items.begin(), items.end(), above) != items.end();
}

void *windowlevel_activewindow(bool &known) {
    known = false;
    Display *display = windowlevel_display();
    if (!display) return nullptr;
    std::vector<unsigned long> items;
    known = windowlevel_items(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW,
                              1, items);
    return reinterpret_cast<void *>(items.empty() ? 0UL : items.front());
}

bool windowlevel_exists(void *nativewindow) {
    Display *display = windowlevel_display();
    if (!display || !nativewindow) return false;
    return windowlevel_findunder(display, DefaultRootWindow(display),
                                 windowlevel_window(nativewindow));
}
