// patcherlayers.h: the world of a patcher component, 65536 x 65536 inside the content, and the
// layers on it that hold box, cord and overlay components. Neither takes clicks itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PatcherComponent;

class PatcherWorldComponent : public juce::Component {
  public:
    static constexpr int kSize = 65536;
    PatcherWorldComponent();
};

class PatcherLayerComponent : public juce::Component {
  public:
    explicit PatcherLayerComponent(PatcherComponent &owner);
    PatcherComponent &getOwner() const { return owner; }

  private:
    PatcherComponent &owner;
};

// Moves the keyboard focus in a locked view to the box a box's "nextfocus" or "prevfocus" names.
class PatcherKeyboardFocusTraverser : public juce::KeyboardFocusTraverser {
  public:
    explicit PatcherKeyboardFocusTraverser(PatcherComponent &owner);
    juce::Component *getNextComponent(juce::Component *current) override;
    juce::Component *getPreviousComponent(juce::Component *current) override;

  private:
    juce::Component *namedFocus(juce::Component *current, const char *attribute) const;

    PatcherComponent &owner;
};
