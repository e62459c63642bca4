// disablescreen.h: the screens a patcher component lays over the patcher: the grey screen that
// swallows every mouse event while the view's interface is disabled, and the pulsing marker
// where something dragged from a palette will land.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"

class PatcherComponent;

// Covers the whole patcher component, following its size; always on top of its siblings.
class PatcherComponentDisableScreen : public juce::Component, private juce::ComponentListener {
  public:
    explicit PatcherComponentDisableScreen(juce::Component &covered);
    ~PatcherComponentDisableScreen() override;
    void paint(juce::Graphics &g) override;

  private:
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

    juce::Component &covered;
};

// A red square of 20 x 20 canvas units whose opacity swings between about 0.2 and 0.8, one step
// every kTickMs.
class PaletteTargetComponent : public ZoomableComponent, public juce::Timer {
  public:
    static constexpr int kSize = 20;
    static constexpr int kTickMs = 200;

    PaletteTargetComponent(PatcherComponent &owner, int x, int y);
    ~PaletteTargetComponent() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paint(juce::Graphics &g) override;
    void timerCallback() override;
    double getAlpha() const { return alpha; }

  private:
    int x;
    int y;
    double alpha = 0.2;
    double step = 0.1;
};
