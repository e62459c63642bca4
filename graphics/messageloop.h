// messageloop.h: nested message loops that wait for the next message. The toolkit's own nested
// loops (a modal component's, a dispatch for a while) look for messages every millisecond, which
// wakes the program hundreds of times a second while a dialog waits for the user; these sleep
// until a message, an input event or a timer's callback comes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Dispatches the next message, waiting for it as long as it takes. False when the application is
// quitting (then it dispatches nothing). Main thread, with the toolkit running.
bool messageloop_dispatchnext();
// Makes the component modal and dispatches messages until its modal state ends; answers the value
// it ended with, 0 when the application quits first. Focus goes back where it was. Main thread.
int messageloop_runmodal(juce::Component &component);
