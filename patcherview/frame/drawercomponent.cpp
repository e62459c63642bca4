// drawer and divider: the drawer's one content, and the divider drawn as a bar across.
#include "patcherview/frame/drawercomponent.h"

#include "graphics/lookandfeel.h"

void DrawerComponent::setContent(juce::Component *newContent) {
    if (juce::Component *old = content.getComponent()) removeChildComponent(old);
    content = newContent;
    if (newContent) addAndMakeVisible(newContent);
    resized();
}

void DrawerComponent::resized() {
    if (juce::Component *c = content.getComponent()) c->setBounds(getLocalBounds());
}

DividerComponent::DividerComponent(DrawerComponent &d) : drawer(d) {
    setSize(kWidth, 0);
}

void DividerComponent::paint(juce::Graphics &g) {
    lookandfeel_fillbargradient(g, getWidth(), getHeight(), true,
                                lookandfeel_windowisactive(*this));
}
