// tingecomponent.h: the translucent blue highlight a view lays over boxes for a moment (a found
// box, a box an error names). A one-shot tinge shows for a second and fades out by itself; a kept
// one stays until its owner starts its fade.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"

class PatcherComponent;

class TingeComponent : public ZoomableComponent, public juce::Timer {
  public:
    static constexpr double kGrow = 4.0; // canvas units around the highlighted rectangle
    static constexpr double kStartAlpha = 0.5;
    static constexpr double kAlphaStep = 0.05;
    static constexpr int kShowMs = 1000;
    static constexpr int kFadeTickMs = 100;
    static constexpr double kCornerSize = 9.0; // times the zoom

    TingeComponent(PatcherComponent &owner, juce::Rectangle<double> highlighted);
    ~TingeComponent() override;

    // Starts the fade at once (a kept tinge).
    void startFading();
    double getAlpha() const { return alpha; }
    bool isFading() const { return fading; }
    static juce::Colour colour(double alpha);

    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    // The first tick starts the fade; each later one lowers the alpha; at 0 the tinge goes.
    void timerCallback() override;

  private:
    PatcherComponent &owner;
    juce::Rectangle<double> area;
    double alpha = kStartAlpha;
    bool fading = false;
};
