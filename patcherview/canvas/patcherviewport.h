// patcherviewport.h: the viewport of a patcher component: the program's viewport with an
// animated scroll (33 ms steps towards a target) and a view position kept inside the content.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/vekviewport.h"

class PatcherComponent;

class PatcherViewport : public VekViewport, private juce::Timer {
  public:
    static constexpr int kAnimationTickMs = 33;

    explicit PatcherViewport(PatcherComponent &owner);
    ~PatcherViewport() override;

    // While a scroll animation runs, only moves its target; otherwise moves the view at once.
    void setViewPosition(int x, int y);
    // Moves to the position over the duration (0: at once), stopping a running animation.
    void scrollTo(int x, int y, int durationMs);
    // Keeps the position (the animation's target while one runs) inside the content.
    void constrainViewPosition();
    void setConstrainToContent(bool constrain) { constrainToContent = constrain; }
    bool isAnimating() const { return animationEnd != 0; }
    juce::Point<int> getAnimationTarget() const { return target; }
    // One step of the animation (the timer's callback, public so that tests step it).
    void timerCallback() override;

    void visibleAreaChanged(const juce::Rectangle<int> &area) override;
    void paint(juce::Graphics &g) override;

  private:
    void endAnimation();

    PatcherComponent &owner;
    juce::uint32 animationEnd = 0; // 0: no animation runs
    juce::Point<int> target;
    bool constrainToContent = true;
};
