// patchercontentcomponent.h: the area of a patcher component that holds the box components.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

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

// The view's content component (its "patchercontentcomponent"), or null.
juce::Component *patcherview_contentcomponent(t_object *view);
