// tinge component: a passing highlight over a canvas rectangle, and the patcher component's
// operation that shows it.
#include "patcherview/canvas/tingecomponent.h"

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercomponent.h"

// The stored area is already grown by kGrow on each side, so a 100 by 20 box at (10, 10) gives a
// 108 by 28 area at (6, 6). Mouse clicks go through to whatever lies beneath.
TingeComponent::TingeComponent(PatcherComponent &patchercomponent,
                               juce::Rectangle<double> highlighted)
    : ZoomableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent),
      area(highlighted.expanded(kGrow)) {
    setInterceptsMouseClicks(false, false);
}

// Clears the patcher component's pointer however the tinge goes, so currentTinge never points at a
// deleted one.
TingeComponent::~TingeComponent() {
    owner.forgetTinge(this);
}

juce::Colour TingeComponent::colour(double a) {
    return juce::Colour(83, 183, 255).withAlpha(static_cast<float>(a));
}

void TingeComponent::startFading() {
    fading = true;
    startTimer(kFadeTickMs);
}

void TingeComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &) {
    const double zoom = getZoomContext()->zoom;
    g.setColour(colour(alpha));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(kCornerSize * zoom));
}

void TingeComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    x = area.getX();
    y = area.getY();
    width = area.getWidth();
    height = area.getHeight();
}

// The one-shot tinge's first tick, after kShowMs, only switches to the fade rate. From 0.5 in
// steps of 0.05 the fade then takes ten ticks, about a second.
void TingeComponent::timerCallback() {
    if (!fading) {
        startFading();
        return;
    }
    repaint();
    if (alpha > 0) alpha -= kAlphaStep;
    // The tolerance catches the rounding left by repeated subtraction. Nothing may touch the
    // object after the delete.
    if (alpha <= 1e-9) delete this;
}

TingeComponent *PatcherComponent::tinge(juce::Rectangle<double> canvas, bool scroll, bool animate,
                                        bool keep) {
    if (scroll && viewport->isHorizontalScrollBarShown() && viewport->isVerticalScrollBarShown())
        scrollViewToShow(canvas, animate);
    // Only one-shot tinges replace one another; a kept one is not recorded in currentTinge, so its
    // caller must start its fade.
    if (!keep) delete currentTinge;
    auto *t = new TingeComponent(*this, canvas);
    getLayer(Layer::overlay).addAndMakeVisible(t);
    t->updateBounds();
    if (!keep) {
        t->startTimer(TingeComponent::kShowMs);
        currentTinge = t;
    }
    return t;
}

void PatcherComponent::forgetTinge(TingeComponent *t) {
    if (currentTinge == t) currentTinge = nullptr;
}

void PatcherComponent::deleteTinges() {
    PatcherLayerComponent &overlay = getLayer(Layer::overlay);
    // Counts down because each deletion takes a child out of the layer and shifts those after it.
    // Kept tinges go too.
    for (int i = overlay.getNumChildComponents(); --i >= 0;)
        if (auto *t = dynamic_cast<TingeComponent *>(overlay.getChildComponent(i))) delete t;
}
