// alignment guide: a line between two canvas points, filled in translucent blue.
#include "patcherview/canvas/alignmentguide.h"

#include <algorithm>
#include <cmath>

AlignmentGuideComponent::AlignmentGuideComponent(PatcherZoomContext *context, double ax, double ay,
                                                 double bx, double by)
    : ZoomableComponent(context), x1(ax), y1(ay), x2(bx), y2(by) {
    // A guide only shows; a press on it belongs to what lies below.
    setInterceptsMouseClicks(false, false);
}

void AlignmentGuideComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    x = std::min(x1, x2);
    y = std::min(y1, y2);
    width = std::abs(x1 - x2);
    height = std::abs(y1 - y2);
    if (width <= 0) width = 1.0;
    if (height <= 0) height = 1.0;
}

void AlignmentGuideComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &) {
    g.fillAll(colour());
}

juce::Colour AlignmentGuideComponent::colour() {
    return juce::Colour(0, 0, 205).withAlpha(0.6f);
}
