// patcherframecomponent.h: the content of a patcher window around the view's patcher component;
// so far only its centre, which the patcher component fills.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PatcherComponent;

class PatcherFrameComponent : public juce::Component {
  public:
    explicit PatcherFrameComponent(PatcherComponent &patchercomponent);
    ~PatcherFrameComponent() override;
    // The frame's bounds that give the centre the content's bounds.
    juce::Rectangle<int> getFrameBoundsForContent(juce::Rectangle<int> content) const;
    // The component that holds the patcher component.
    juce::Component &getCentre();
    void resized() override;

  private:
    juce::Component centre;
};
