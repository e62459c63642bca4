// popup: the self-dismissing bubble over a box, and the holder calls that show and delete it.
#include "ui/bubble/popupcomponent.h"

#include "graphics/servicehooks.h"

// Keeps one text bubble per holder over an object's box: the first text makes it and later ones
// reuse it. Once it has faded out and deleted itself the holder's safe pointer reads as null, so
// the next text makes a new one.
PopupComponent::PopupComponent(juce::Component *pointedAt) : target(pointedAt) {
    // Turns the mouse back on, which mouseEnter and mouseExit need to hold the dismissal.
    setInterceptsMouseClicks(true, true);
    addActivityIndicator();
    fadeInTime = 0;
    fadeOutTime = kFadeOutMs;
    autoDismissDelay = kDismissMs;
}

void PopupComponent::showText(const juce::String &text) {
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary |
                     juce::ComponentPeer::windowIgnoresKeyPresses);
    attachToComponent(target.getComponent(), text);
}

void popupcomponent_show(PopupHolder &holder, t_object *box, t_object *view, const char *text) {
    if (!holder) {
        juce::Component *boxComponent =
            view && box ? patcherview_hooks().patcherview_boxcomponent(view, box) : nullptr;
        if (!boxComponent) return;
        holder = new PopupComponent(boxComponent);
    }
    holder->showText(juce::String::fromUTF8(text ? text : ""));
}

void popupcomponent_delete(PopupHolder &holder) {
    delete holder.getComponent();
    holder = nullptr;
}
