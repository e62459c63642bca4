// patcher frame: the window content of a view; its centre shows the patcher component, which
// stays the view's own.
#include "patcherview/frame/patcherframecomponent.h"

#include "patcherview/patchercomponent.h"

PatcherFrameComponent::PatcherFrameComponent(PatcherComponent &patchercomponent) {
    centre.addAndMakeVisible(patchercomponent);
    addAndMakeVisible(centre);
}

PatcherFrameComponent::~PatcherFrameComponent() {
    centre.removeAllChildren();
}

juce::Rectangle<int>
PatcherFrameComponent::getFrameBoundsForContent(juce::Rectangle<int> content) const {
    return content;
}

juce::Component &PatcherFrameComponent::getCentre() {
    return centre;
}

void PatcherFrameComponent::resized() {
    centre.setBounds(getLocalBounds());
    for (juce::Component *child : centre.getChildren())
        child->setBounds(centre.getLocalBounds());
}
