// patchercontentcomponent.h: the area of a patcher component that holds the box components.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PatcherComponent;

class PatcherContentComponent : public juce::Component {
  public:
    explicit PatcherContentComponent(PatcherComponent &owner);
    ~PatcherContentComponent() override;
    // The patcher component that owns this one.
    PatcherComponent &getPatcherComponent() const;

  private:
    PatcherComponent &owner;
};
