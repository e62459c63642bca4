// patchlinedeleter.h: the small red button with a white cross that a locked view with
// "lockededit" shows over the cord under the pointer; a click removes the cord.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"

class PatcherComponent;
class PatchlineComponent;

class PatchlineDeleterComponent : public ZoomableComponent {
  public:
    static constexpr double kSize = 13.0;  // canvas units
    static constexpr double kOffset = 8.0; // above and left of the pointer

    // Shown with its top-left kOffset above and left of the canvas point.
    PatchlineDeleterComponent(PatcherComponent &owner, PatchlineComponent &cord,
                              juce::Point<double> pointer);
    ~PatchlineDeleterComponent() override;

    PatchlineComponent *getCord() const { return cord.getComponent(); }
    bool isPressed() const { return pressed; }
    // The circle's colour as painted now.
    juce::Colour getFillColour() const;

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

  private:
    PatcherComponent &owner;
    juce::Component::SafePointer<PatchlineComponent> cord;
    double x;
    double y;
    juce::DropShadowEffect shadow;
    bool pressed = false;
};
