// tinges: highlights over canvas rectangles on the overlay layer of a patcher component, which
// owns them until they have faded.
#include "patcherview/canvas/tingecomponent.h"

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchercomponent.h"
#include "ui/lookandfeel/vekviewport.h"

namespace {

constexpr juce::uint8 kRed = 83, kGreen = 183, kBlue = 255;
constexpr double kCornerPerZoom = 9.0;

} // namespace

TingeComponent::TingeComponent(PatcherComponent &patchercomponent,
                               juce::Rectangle<double> highlighted)
    : ZoomableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent),
      rect(highlighted.expanded(kGrow)) {
    setInterceptsMouseClicks(false, false);
}

TingeComponent::~TingeComponent() {
    stopTimer();
}

void TingeComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    x = rect.getX();
    y = rect.getY();
    width = rect.getWidth();
    height = rect.getHeight();
}

void TingeComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &) {
    const float corner = static_cast<float>(kCornerPerZoom * getZoomContext()->zoom);
    g.setColour(juce::Colour(kRed, kGreen, kBlue, static_cast<float>(alpha)));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), corner);
}

void TingeComponent::fade() {
    fading = true;
    startTimer(kFadeTickMs);
}

void TingeComponent::timerCallback() {
    if (!fading) {
        fade();
        return;
    }
    repaint();
    // Counted in whole steps, so that the alpha reaches 0 exactly.
    if (alpha > 0) alpha = kStartAlpha - ++fadeSteps * kFadeStep;
    if (alpha <= 0) owner.removeTinge(this); // deletes this tinge
}

TingeComponent *PatcherComponent::tinge(juce::Rectangle<double> rect, bool scroll, bool animate,
                                        bool keep) {
    if (scroll && getViewport().isHorizontalScrollBarShown() &&
        getViewport().isVerticalScrollBarShown())
        scrollViewToShow(rect, animate);
    if (!keep && oneShotTinge) removeTinge(oneShotTinge);
    auto made = std::make_unique<TingeComponent>(*this, rect);
    TingeComponent *t = made.get();
    getLayer(Layer::overlay).addAndMakeVisible(*t);
    t->updateBounds();
    tinges.push_back(std::move(made));
    if (!keep) {
        t->startTimer(TingeComponent::kShowMs);
        oneShotTinge = t;
    }
    return t;
}

void PatcherComponent::removeTinge(TingeComponent *t) {
    if (t == oneShotTinge) oneShotTinge = nullptr;
    const juce::Component *gone = t;
    std::erase_if(tinges, [gone](const std::unique_ptr<juce::Component> &held) {
        return held.get() == gone;
    });
}

bool PatcherComponent::holdsTinge(const TingeComponent *t) const {
    const juce::Component *wanted = t;
    for (const auto &held : tinges)
        if (held.get() == wanted) return true;
    return false;
}
