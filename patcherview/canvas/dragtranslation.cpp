// components carried by a drag: placed by a translation while only their place changes.
#include "patcherview/canvas/dragtranslation.h"

#include "patcherview/view/zoomable.h"

void dragtranslation_follow(ZoomableComponent &c, bool translatable) {
    juce::Component *parent = c.getParentComponent();
    const PatcherZoomContext *zoom = c.getZoomContext();
    // Off a window bounds cost no round trip, and translated components cost the paint more.
    if (!translatable || !parent || !c.getPeer() || zoom->animationTime != 0)
        return dragtranslation_settle(c);
    double x = 0, y = 0, width = 0, height = 0;
    c.getCanvasBounds(x, y, width, height);
    const juce::Point<int> topLeft = zoom->canvasToComponent(x, y, *parent);
    const juce::Point<int> size = zoom->canvasToComponent(x + width, y + height, *parent) - topLeft;
    if (size != juce::Point<int>(c.getWidth(), c.getHeight())) return dragtranslation_settle(c);
    const juce::Point<int> by = topLeft - c.getPosition();
    c.setTransform(
        juce::AffineTransform::translation(static_cast<float>(by.x), static_cast<float>(by.y)));
}

void dragtranslation_settle(ZoomableComponent &c) {
    c.setTransform({});
    c.updateBounds();
}
