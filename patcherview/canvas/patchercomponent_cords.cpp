// patcher component, patch cords: a cord that follows the mouse until it is connected through the
// patcher's controller or freed, cord segments, cord handles and the deleter button.
#include "patcherview/patchercomponent.h"

void PatcherComponent::startCord(t_object *, int, bool) {}

void PatcherComponent::dragCordEnd(juce::Point<int>) {}

void PatcherComponent::findCordTarget(juce::Point<double>) {}

void PatcherComponent::completeCord(const juce::MouseEvent &) {}

void PatcherComponent::endCordDrag() {}

void PatcherComponent::insertSegment(juce::Point<int>) {}

void PatcherComponent::removeCordSegment() {}

PatchlineComponent *PatcherComponent::hitTestPatchlines(const juce::MouseEvent &, int &segment) {
    segment = -1;
    return nullptr;
}

void PatcherComponent::patchlinePress(const juce::MouseEvent &, PatchlineComponent &, int) {}

void PatcherComponent::dragSegment(juce::Point<int>) {}

void PatcherComponent::forgetSegment() {}

void PatcherComponent::dragCordHandle(juce::Point<int>) {}

void PatcherComponent::updatePatchlineHandles() {}

void PatcherComponent::showPatchlineDeleter(const juce::MouseEvent &, PatchlineComponent &) {}
