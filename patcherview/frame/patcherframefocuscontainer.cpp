// frame focus container: follows the toolkit's focus for the whole of its life, so that the
// window gives the focus back to the child that had it and activates the view it belongs to.
#include "patcherview/frame/patcherframefocuscontainer.h"

#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(
    PatcherFrameComponent &owner)
    : frame(owner) {
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component *focused) {
    if (focused && isParentOf(focused)) lastFocused = focused;
}

void PatcherFrameComponentFocusContainer::focusGained(FocusChangeType) {
    if (juce::Component *last = lastFocused.getComponent())
        last->grabKeyboardFocus();
    else if (PatcherComponent *pc = frame.getPatcherComponent())
        pc->grabKeyboardFocus();
}

void PatcherFrameComponentFocusContainer::focusOfChildComponentChanged(FocusChangeType) {
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused || !isParentOf(focused)) return;
    t_object *view = frame.getRelevantView();
    if (!view || object_attr_getchar(view, gensym("active"))) return;
    if (zgetfn(view, gensym("activate")))
        object_method(view, gensym("activate"), static_cast<t_atom_long>(1));
}
