// message loop: nested loops on the toolkit's system queue that block until a message comes.
#include "graphics/messageloop.h"

namespace juce {
// The toolkit's own step of its message loop: dispatches one message or input event; with false
// it waits for one (in polls of two seconds) instead of answering at once.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

bool messageloop_dispatchnext() {
    auto *messages = juce::MessageManager::getInstance();
    if (messages->hasStopMessageBeenSent()) return false;
    juce::dispatchNextMessageOnSystemQueue(false);
    return !messages->hasStopMessageBeenSent();
}

int messageloop_runmodal(juce::Component &component) {
    juce::Component::SafePointer<juce::Component> focused(
        juce::Component::getCurrentlyFocusedComponent());
    if (!component.isCurrentlyModal(false)) component.enterModalState(true);
    int result = 0;
    bool finished = false;
    juce::ModalComponentManager::getInstance()->attachCallback(
        &component, juce::ModalCallbackFunction::create([&result, &finished](int value) {
            result = value;
            finished = true;
        }));
    while (!finished && messageloop_dispatchnext()) {
    }
    if (focused && focused->isShowing()) focused->grabKeyboardFocus();
    return result;
}
