// toolkit display queue: the toolkit's own display connection and its handler, reached through
// the toolkit's X declarations (the only platform code that includes the toolkit).
#include "runtime/host/platform_toolkitqueue.h"

#include <atomic>
#include <dlfcn.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// After the toolkit's headers, whose namespace it extends.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace platform_toolkitqueue {

namespace {

using AfterFunction = int (*)(::Display *);
using SetAfterFunction = AfterFunction (*)(::Display *, AfterFunction);
using QueueLength = int (*)(::Display *);

// The display whose requests are watched, the after-function it had before, and whether a
// message to hand its queue over is on its way.
::Display *g_watched = nullptr;
SetAfterFunction g_setafter = nullptr;
QueueLength g_qlength = nullptr;
AfterFunction g_previous = nullptr;
std::atomic<bool> g_posted{false};

::Display *toolkit_display() {
    auto *system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system ? system->getDisplay() : nullptr;
}

// Runs after every request on the display, on the thread that made it and outside Xlib's lock.
// The queue's length is a hint read without the lock: the message looks again under it.
int after_request(::Display *display) {
    if (g_qlength(display) > 0 && !g_posted.exchange(true))
        juce::MessageManager::callAsync([] {
            g_posted = false;
            dispatch();
        });
    return g_previous ? g_previous(display) : 0;
}

// Xlib is the library the toolkit loaded; its after-function is called at the end of each
// request, which is where events are read ahead.
void watch(::Display *display) {
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    g_setafter = reinterpret_cast<SetAfterFunction>(dlsym(xlib, "XSetAfterFunction"));
    g_qlength = reinterpret_cast<QueueLength>(dlsym(xlib, "XQLength"));
    dlclose(xlib); // still loaded by the toolkit
    if (!g_setafter || !g_qlength) return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    g_previous = g_setafter(display, after_request);
    g_watched = display;
}

} // namespace

bool dispatch() {
    ::Display *display = toolkit_display();
    if (!display) return false;
    if (g_watched != display) watch(display);
    auto *x = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x->xEventsQueued(display, QueuedAlready);
    }
    if (waiting == 0) return false;
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    return true;
}

void stop() {
    if (!g_watched) return;
    if (g_watched == toolkit_display()) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        g_setafter(g_watched, g_previous);
    }
    g_watched = nullptr;
    g_previous = nullptr;
}

} // namespace platform_toolkitqueue
