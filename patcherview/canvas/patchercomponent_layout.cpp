// patcher component, arranging the canvas: the mode of the view (locked, presentation), the
// scrollable extent of the content, the zoom and scrolling.
#include "patcherview/patchercomponent.h"

#include <algorithm>
#include <cmath>

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_symbol.h"

namespace {

// An x this large marks an extent that holds nothing yet; unite then returns the new rectangle
// instead of stretching from the marker.
constexpr double kNoExtent = 1e10;
constexpr double kZoomSnap = 0.01;       // a zoom this close to 1 becomes 1
constexpr double kZoomUnchanged = 0.001; // a change below this is none
constexpr int kShiftSlowdown = 7;

bool view_flag(t_object *view, const char *name) {
    return view && object_attr_getlong(view, gensym(name)) != 0;
}

juce::Rectangle<double> unite(juce::Rectangle<double> a, juce::Rectangle<double> b) {
    if (a.getX() >= kNoExtent) return b;
    return a.getUnion(b);
}

} // namespace

void PatcherComponent::setShowPatchlinesWhenUnlocked(bool show) {
    showPatchlinesWhenUnlocked = show;
    arrangeLayers();
}

void PatcherComponent::arrangeLayers() {
    PatcherLayerComponent &cords = getLayer(Layer::patchline);
    if (locked) {
        cords.setVisible(true);
        // In a locked view the cords lie beneath the boxes. In an unlocked one they move up to
        // just beneath the overlay and follow the show setting, which has no effect while locked.
        cords.toBehind(&getLayer(Layer::box));
    } else {
        cords.setVisible(showPatchlinesWhenUnlocked);
        cords.toBehind(&getLayer(Layer::overlay));
    }
    getLayer(Layer::patching).setVisible(!presentation);
    getLayer(Layer::presentation).setVisible(presentation);
}

void PatcherComponent::updateBackgroundClicks() {
    const bool clicks = locked || !view_flag(patcher, "bglocked");
    // The layer itself does not take clicks in either case; the flag decides only whether the
    // boxes in it do. They do in a locked view, or when the patcher's background is not locked.
    getLayer(Layer::backgroundBox).setInterceptsMouseClicks(false, clicks);
}

// Brings the canvas into line with the view's locked and presentation flags. The order matters:
// flags first, then open gestures are ended, selections pruned, boxes and cords shown or hidden,
// and last the extent and scroll position renewed.
void PatcherComponent::updateMode(bool animate) {
    int duration = canvaspreferences_boxfadetime();
    if (animate) {
        duration = static_cast<int>(object_attr_getlong(patcher, gensym("boxanimatetime")));
        // Shift held during an animated change makes it seven times slower, so 300 becomes 2100.
        if (juce::ModifierKeys::currentModifiers.isShiftDown()) duration *= kShiftSlowdown;
    }
    viewport->repaint();
    if (view) {
        locked = view_flag(view, "locked");
        presentation = view_flag(view, "presentation");
    }
    if (isShowing()) grabKeyboardFocus();
    if (view) object_notify(view, gensym("startdrag"), nullptr);
    // An unfinished move or resize is closed before the selection it works on is pruned.
    if (moving) endMoving();
    if (sizing) endSizing();
    deleteScalingComponent();
    deleteSizingComponent();
    // Pruning comes after the flags are read, since what may stay selected depends on the new
    // mode.
    boxSelection.pruneForMode();
    patchlineSelection.pruneForMode();
    if (view) object_notify(view, gensym("enddrag"), nullptr);
    if (!isShowing()) duration = 0; // nothing to see fade: components take their state at once
    // The context holds the duration only while the boxes are laid out; it is zero again before
    // the cords and the content extent are handled.
    if (animate) zoomContext->animationTime = duration;
    for (BoxComponent *c : boxComponents) {
        if (!boxHiddenInView(c->getBox())) {
            c->lockedChanged(locked);
            if (!c->isVisible()) fadeIn(*c, duration);
            c->repaint();
        } else {
            fadeOut(*c, duration);
            c->lockedChanged(locked);
        }
        c->updateBounds();
        setComponentInterception(*c);
    }
    zoomContext->animationTime = 0;
    arrangeLayers();
    for (PatchlineComponent *c : patchlineComponents) {
        if (cordHiddenInView(c->getCord())) {
            fadeOut(*c, duration);
        } else {
            // The cord is put in its place before it fades in, so it does not appear at old
            // bounds.
            c->updateBounds();
            fadeIn(*c, duration);
        }
    }
    updateBackgroundClicks();
    // The visible corner is remembered in canvas units because the content may change its size and
    // origin below, after which the old pixel position would show another place.
    const juce::Point<double> topLeft = visibleCanvasOrigin();
    viewport->setViewPosition(0, 0);
    updateContentBounds();
    scrollToCanvasPoint(topLeft, 0);
    repaint();
}

juce::Point<double> PatcherComponent::componentToCanvas(juce::Point<int> point,
                                                        const juce::Component &component) const {
    // The point goes to the world component's pixels, loses the origin and then passes through the
    // inverse zoom transform. With an origin of 30 and an inverse that halves, pixel 230 becomes
    // 200 and then canvas 100.
    const juce::Point<int> w = world->getLocalPoint(&component, point);
    double x = w.x - zoomContext->originX, y = w.y - zoomContext->originY;
    const juce::AffineTransform &t = zoomContext->inverse;
    return {t.mat00 * x + t.mat01 * y + t.mat02, t.mat10 * x + t.mat11 * y + t.mat12};
}

// The view position (the animation's target while one runs) in canvas coordinates.
juce::Point<double> PatcherComponent::visibleCanvasOrigin() const {
    const juce::Point<int> at =
        viewport->isAnimating() ? viewport->getAnimationTarget() : viewport->getViewPosition();
    return componentToCanvas(at, *content);
}

void PatcherComponent::scrollToCanvasPoint(juce::Point<double> canvas, int duration) {
    const juce::Point<int> p = zoomContext->canvasToComponent(canvas.x, canvas.y, *content);
    viewport->scrollTo(p.x, p.y, duration);
    viewport->constrainViewPosition();
}

void PatcherComponent::scrollTo(double x, double y, bool animate) {
    scrollToCanvasPoint({x, y}, animate ? canvaspreferences_scrollanimatetime() : 0);
}

// The boxes shown in this view and, outside presentation, the cords; empty at 0 without any.
juce::Rectangle<double> PatcherComponent::contentExtent() const {
    juce::Rectangle<double> extent(kNoExtent, kNoExtent, 0, 0);
    for (BoxComponent *c : boxComponents)
        if (!boxHiddenInView(c->getBox())) extent = unite(extent, c->getBoxRect());
    if (!presentation)
        for (PatchlineComponent *c : patchlineComponents) {
            // A hidden cord is left out only in a locked view; while unlocked it still counts
            // toward the extent.
            if (locked && object_attr_getlong(c->getCord(), gensym("hidden"))) continue;
            double x = 0, y = 0, w = 0, h = 0;
            c->getCanvasBounds(x, y, w, h);
            extent = unite(extent, {x, y, w, h});
        }
    return extent.getX() >= kNoExtent ? juce::Rectangle<double>() : extent;
}

void PatcherComponent::updateContentBounds() {
    // A queued update is cancelled first, since this call does its work. That also holds when the
    // bounds are on hold and the method returns on the next line.
    qelem_unset(boundsQelem);
    if (holdBounds) return;
    const juce::Point<int> at =
        viewport->isAnimating() ? viewport->getAnimationTarget() : viewport->getViewPosition();
    const juce::Point<int> size(viewport->getMaximumVisibleWidth(),
                                viewport->getMaximumVisibleHeight());
    // Both corners of the visible area are taken in canvas units before anything is resized; they
    // serve to keep the area in view and to restore it afterwards.
    const juce::Point<double> c0 = componentToCanvas(at, *content);
    const juce::Point<double> c1 = componentToCanvas(at + size, *content);
    const juce::Rectangle<double> boxes = contentExtent();
    // The extent includes the canvas origin and at least this component's own size, so an empty
    // patcher still has a full canvas.
    double left = std::min(boxes.getX(), 0.0), top = std::min(boxes.getY(), 0.0);
    double right = std::max(boxes.getRight(), static_cast<double>(getWidth()));
    double bottom = std::max(boxes.getBottom(), static_cast<double>(getHeight()));
    double span[4] = {0, 0, 0, 0};
    // The minimum span is used only if all four values are read and it has a width or a height; it
    // can widen the extent but not shrink it.
    if (view && object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, span) == 4 &&
        (span[2] > 0 || span[3] > 0)) {
        left = std::min(left, span[0]);
        top = std::min(top, span[1]);
        right = std::max(right, span[0] + span[2]);
        bottom = std::max(bottom, span[1] + span[3]);
    }
    if (c0.x < left && c0.x >= 0) left = c0.x;
    if (c0.y < top && c0.y >= 0) top = c0.y;
    // The visible corner is included so the content does not shrink away under the view. With
    // boxes ending at 800 and the view reaching 1000, the right edge is 1000.
    right = std::max({right, c1.x, boxes.getRight()});
    bottom = std::max({bottom, c1.y, boxes.getBottom()});
    const PatcherZoomContext &z = *zoomContext;
    const juce::Point<int> p0 = z.canvasToComponent(left, top, *world);
    const juce::Point<int> p1 = z.canvasToComponent(right, bottom, *world);
    if (content->getWidth() != p1.x - p0.x || content->getHeight() != p1.y - p0.y)
        content->setSize(p1.x - p0.x, p1.y - p0.y);
    // Moves the world so the extent's top left falls on the content's zero: with p0.x at -50 the
    // world sits at 50, and boxes left of the origin can be scrolled to.
    world->setTopLeftPosition(-p0.x, -p0.y);
    // The remembered corner is converted only after the world has moved, since its pixel position
    // depends on that.
    const juce::Point<int> back = z.canvasToComponent(c0.x, c0.y, *content);
    viewport->setViewPosition(back.x, back.y);
    viewport->constrainViewPosition();
}

void PatcherComponent::setZoom(double z) {
    // A zoom of 0.995 is taken as exactly 1, and a change of less than 0.001 from the current zoom
    // ends the method on the next line.
    if (z >= 1.0 - kZoomSnap && z <= 1.0 + kZoomSnap) z = 1.0;
    if (std::abs(z - zoomContext->zoom) < kZoomUnchanged) return;
    const juce::Point<int> at = viewport->getViewPosition();
    const juce::Point<int> half(viewport->getMaximumVisibleWidth() / 2,
                                viewport->getMaximumVisibleHeight() / 2);
    // The canvas point at the middle of the view is taken under the old zoom, as the conversion
    // changes once the new one is set.
    const juce::Point<double> centre = componentToCanvas(at + half, *content);
    zoomContext->setZoom(z);
    // The view goes to zero before the bounds are computed; otherwise the old scroll position,
    // read under the new zoom, would count as visible area and could stretch the content.
    viewport->setViewPosition(0, 0);
    updateContentBounds();
    const juce::Point<int> p = zoomContext->canvasToComponent(centre.x, centre.y, *content);
    // Puts the remembered centre back in the middle: if it now lies at pixel 1000 and half the
    // view is 400, the view starts at 600. Near an edge the constraint that follows may shift it.
    viewport->setViewPosition(p.x - half.x, p.y - half.y);
    viewport->constrainViewPosition();
    for (BoxComponent *c : boxComponents)
        c->repaint();
    repaint();
}
