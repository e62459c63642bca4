// patcherview stand-ins: the box and patcher components hold what they show and nothing more.
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"

BoxComponent::BoxComponent(t_object *shown) : box(shown) {}

BoxComponent::~BoxComponent() = default;

t_object *BoxComponent::getBox() const {
    return box;
}

PatcherComponent::PatcherComponent(t_object *edited)
    : patcher(edited), content(std::make_unique<PatcherContentComponent>(*this)) {
    addAndMakeVisible(*content);
}

PatcherComponent::~PatcherComponent() = default;

void PatcherComponent::resized() {
    content->setBounds(getLocalBounds());
}

t_object *PatcherComponent::getPatcher() const {
    return patcher;
}

PatcherContentComponent &PatcherComponent::getContent() const {
    return *content;
}

PatcherContentComponent::PatcherContentComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {}

PatcherContentComponent::~PatcherContentComponent() = default;

PatcherComponent &PatcherContentComponent::getPatcherComponent() const {
    return owner;
}
