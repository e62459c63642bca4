// toolkit display queue: the toolkit's own display connection and its handler, reached through
// the toolkit's X declarations (the only platform code that includes the toolkit).
#include "runtime/host/platform_toolkitqueue.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// After the toolkit's headers, whose namespace it extends.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace platform_toolkitqueue {

bool dispatch() {
    auto *system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display *display = system ? system->getDisplay() : nullptr;
    if (!display) return false;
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

} // namespace platform_toolkitqueue
