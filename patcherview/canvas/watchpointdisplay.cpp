// watchpoint display: the bubble a watched cord shows beside its badge with the last message its
// watchpoint saw.
#include <string>

#include "patcherview/patchlinecomponent.h"
#include "runtime/host/atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

WatchpointDisplayComponent::WatchpointDisplayComponent(PatchlineComponent &shown) : cord(shown) {
    setInterceptsMouseClicks(true, true);
    addActivityIndicator();
    fadeInTime = 0;
    fadeOutTime = kFadeOutMs;
    autoDismissDelay = kDismissMs;
}

// Null before the first message, and again once the bubble has been deleted.
WatchpointDisplayComponent *PatchlineComponent::getWatchpointDisplay() const {
    return watchpointDisplay.getComponent();
}

// Without a badge there is nothing to attach to. The badge repaints even when no message text
// follows.
void PatchlineComponent::showWatchpointMessage() {
    if (!badge) return;
    badge->repaint();
    if (!watchpointDisplay) watchpointDisplay = new WatchpointDisplayComponent(*this);
    t_object *tap = object_attr_getobj(cord, gensym("wiretap"));
    // A cord without a wiretap object counts as having an empty message. Empty text returns early,
    // leaving the bubble as it was: a new one stays off the desktop, a showing one keeps its old
    // text.
    const std::string text = tap ? atom_attrtext(tap, gensym("lastmessage")) : std::string();
    if (text.empty()) return;
    // The window is made once and reused for later messages. It ignores key presses, so typing
    // stays where it was.
    if (!watchpointDisplay->isOnDesktop())
        watchpointDisplay->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                                        juce::ComponentPeer::windowIgnoresKeyPresses);
    watchpointDisplay->attachToComponent(badge.getComponent(),
                                         juce::String::fromUTF8(text.c_str()));
}
