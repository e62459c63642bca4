// Window-manager state read over Xlib, on a display connection of the tests' own.
#include "tests/ui/xstacking_test_support.h"

#include <algorithm>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The connection is opened on the first call, to the display named by the environment, and then
// shared by the functions below. A failed open is remembered as null, and each caller turns that
// into its own empty answer.
Display *xstacking_display() {
    static Display *display = XOpenDisplay(nullptr);
    return display;
}

// The root window's property of 32-bit items of the type, as Xlib hands them: longs.
std::vector<std::uintptr_t> xstacking_rootlist(const char *name, Atom type) {
    std::vector<std::uintptr_t> out;
    Display *display = xstacking_display();
    if (!display) return out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length of 1024 counts 32-bit units, so at most 1024 items are read. A property that does
    // not exist still returns Success, but with format 0 and no items, which the loop condition
    // covers.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False),
                           0, 1024, False, type, &actual, &format, &count, &after,
                           &data) != Success)
        return out;
    for (unsigned long i = 0; data && format == 32 && i < count; ++i) {
        unsigned long item = 0;
        // Xlib stores items of format 32 as C longs, 8 bytes each on 64-bit Linux, so the stride
        // is sizeof(long) and not 4.
        std::memcpy(&item, data + i * sizeof(long), sizeof(long));
        out.push_back(item);
    }
    if (data) XFree(data);
    return out;
}

} // namespace

std::vector<std::uintptr_t> xstacking_clients() {
    return xstacking_rootlist("_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

std::uintptr_t xstacking_active() {
    const std::vector<std::uintptr_t> active = xstacking_rootlist("_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active.front();
}

// The list runs from bottom to top, so the index is the level and a larger number means nearer to
// the front.
int xstacking_level(std::uintptr_t window) {
    const std::vector<std::uintptr_t> clients = xstacking_clients();
    const auto found = std::find(clients.begin(), clients.end(), window);
    return found == clients.end() ? -1 : static_cast<int>(found - clients.begin());
}

long xstacking_pixel(int x, int y) {
    Display *display = xstacking_display();
    if (!display) return -1;
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The mask keeps the 24 colour bits and drops whatever the server puts above them, so a pixel
    // that was read cannot be mistaken for -1.
    return static_cast<long>(pixel & 0xffffff);
}

std::vector<std::uint32_t> xstacking_pixels(int x, int y, int width, int height) {
    std::vector<std::uint32_t> out;
    Display *display = xstacking_display();
    // Sizes are checked before the casts below, where a negative number would turn into a huge
    // unsigned one.
    if (!display || width <= 0 || height <= 0) return out;
    XImage *image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The pixel at column c of row r ends up at index r * width + c.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
    XDestroyImage(image);
    return out;
}

std::uintptr_t xstacking_findclass(const char *name) {
    Display *display = xstacking_display();
    if (!display) return 0;
    for (std::uintptr_t window : xstacking_clients()) {
        XClassHint hint{};
        // A window without a WM_CLASS gives 0 here and is skipped.
        if (!XGetClassHint(display, static_cast<Window>(window), &hint)) continue;
        const bool same = hint.res_class && std::strcmp(hint.res_class, name) == 0;
        // XGetClassHint allocates both strings for the caller, so they are freed after the
        // comparison and before any return.
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (same) return window;
    }
    return 0;
}

std::uintptr_t xstacking_openwindow(int x, int y, int width, int height) {
    Display *display = xstacking_display();
    if (!display) return 0;
    const Window window = XCreateSimpleWindow(
        display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, 0, WhitePixel(display, DefaultScreen(display)));
    XMapRaised(display, window);
    // XSync waits until the server has handled the requests. A window manager may still map and
    // frame the window later, so callers should not expect it in the client list at once.
    XSync(display, False);
    return window;
}

void xstacking_closewindow(std::uintptr_t window) {
    Display *display = xstacking_display();
    // An id of 0, as xstacking_openwindow returns on failure, is accepted and ignored.
    if (!display || !window) return;
    XDestroyWindow(display, static_cast<Window>(window));
    XSync(display, False);
}

bool xstacking_focus(std::uintptr_t window) {
    Display *display = xstacking_display();
    if (!display || !window) return false;
    XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(display, False);
    Window focused = None;
    int revert = 0;
    // Setting the focus reports no result, so it is read back after the sync and compared.
    XGetInputFocus(display, &focused, &revert);
    return focused == static_cast<Window>(window);
}
