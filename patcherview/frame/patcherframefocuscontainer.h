// patcherframefocuscontainer.h: the one child of a patcher window's frame that holds the patcher
// and its bars; it remembers which of them had the keyboard focus last and gives it back.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PatcherFrameComponent;

class PatcherFrameComponentFocusContainer : public juce::Component,
                                            public juce::FocusChangeListener {
  public:
    explicit PatcherFrameComponentFocusContainer(PatcherFrameComponent &frame);
    ~PatcherFrameComponentFocusContainer() override;

    juce::Component *getLastFocused() const { return lastFocused.getComponent(); }

    void globalFocusChanged(juce::Component *focused) override;
    void focusGained(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

  private:
    PatcherFrameComponent &frame;
    juce::Component::SafePointer<juce::Component> lastFocused;
};
