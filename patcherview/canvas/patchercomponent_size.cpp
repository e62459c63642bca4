// patcher component, resizing boxes: handles on the boxes and the scaling frame around the
// selection resize boxes through the patcher's controller, each gesture one undoable
// transaction.
#include "patcherview/patchercomponent.h"

void PatcherComponent::beginSizingSelection(int) {}

void PatcherComponent::beginSizing(t_atom_long, const t_atom *, int) {}

void PatcherComponent::sizeBoxes(double, double) {}

void PatcherComponent::endSizing() {}

void PatcherComponent::keepProportion(juce::Rectangle<double>, int, double &, double &, double &,
                                      double &) {}

void PatcherComponent::toggleScaling() {}

void PatcherComponent::deleteScalingComponent() {}

void PatcherComponent::updateGrowBox(BoxComponent &, juce::Point<int>, int, juce::ModifierKeys) {}

void PatcherComponent::deleteSizingComponent() {}

void PatcherComponent::updatePresentationHandles(BoxComponent &) {}
