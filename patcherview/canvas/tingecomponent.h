// tingecomponent.h: a tinge, a translucent blue highlight over a canvas rectangle that shows for
// a moment and fades out, or stays until it is told to fade.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"

class PatcherComponent;

class TingeComponent : public ZoomableComponent, public juce::Timer {
  public:
    static constexpr double kGrow = 4.0; // canvas units around the highlighted rectangle
    static constexpr int kShowMs = 1000; // a one-shot tinge shows this long before fading
    static constexpr int kFadeTickMs = 100;
    static constexpr double kFadeStep = 0.05;
    static constexpr double kStartAlpha = 0.5;

    TingeComponent(PatcherComponent &owner, juce::Rectangle<double> highlighted);
    ~TingeComponent() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    // Starts the fade now (a kept tinge).
    void fade();
    // The first tick starts the fade; each later one lowers the alpha until the tinge goes.
    void timerCallback() override;
    double getAlpha() const { return alpha; }
    bool isFading() const { return fading; }

  private:
    PatcherComponent &owner;
    juce::Rectangle<double> rect;
    double alpha = kStartAlpha;
    int fadeSteps = 0;
    bool fading = false;
};
