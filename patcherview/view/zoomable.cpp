// zoomable components: the zoom context of a view, the components placed through it and the
// component properties they carry.
#include "patcherview/view/zoomable.h"

#include "patcherview/frame/eventcontextlistener.h"

namespace componentproperty {
// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to its source file.
const juce::Identifier zoomableComponent("ZoomableComponent");
const juce::Identifier boxComponent("BoxComponent");
const juce::Identifier patchlineComponent("PatchlineComponent");
const juce::Identifier selected("selected");
const juce::Identifier startX("start_x");
const juce::Identifier startY("start_y");
const juce::Identifier startWidth("start_width");
const juce::Identifier startHeight("start_height");
const juce::Identifier startFontsize("start_fontsize");
const juce::Identifier sizingBox("sizing_box");
const juce::Identifier selectedAtDragStart("selected_at_drag_start");
} // namespace componentproperty

void PatcherZoomContext::setZoom(double z) {
    zoom = z;
    // Both matrices are set before the tree is walked, because updateBounds places each component
    // through transform. The zoom must not be 0: such a scale has no inverse.
    transform = juce::AffineTransform::scale(static_cast<float>(z));
    inverse = transform.inverted();
    if (owner) updateComponentTree(*owner);
}

void PatcherZoomContext::updateComponentTree(juce::Component &component) {
    // The parent goes first because a child's place is worked out in its parent's local
    // coordinates. Plain components are not moved, but their children are still visited.
    if (auto *zoomable = dynamic_cast<ZoomableComponent *>(&component)) zoomable->updateBounds();
    for (int i = component.getNumChildComponents() - 1; i >= 0; --i)
        updateComponentTree(*component.getChildComponent(i));
}

juce::Point<int> PatcherZoomContext::canvasToComponent(double x, double y,
                                                       const juce::Component &target) const {
    // The float matrix entries are widened first, so the sum is done in double and large
    // coordinates keep their fraction until the rounding. At zoom 1.5, x = 10.25 gives 15.375,
    // rounds to 15 and lands at world 32783 with the default origin.
    const double wx = static_cast<double>(transform.mat00) * x +
                      static_cast<double>(transform.mat01) * y +
                      static_cast<double>(transform.mat02);
    const double wy = static_cast<double>(transform.mat10) * x +
                      static_cast<double>(transform.mat11) * y +
                      static_cast<double>(transform.mat12);
    const juce::Point<int> inWorld(originX + juce::roundToIntAccurate(wx),
                                   originY + juce::roundToIntAccurate(wy));
    return target.getLocalPoint(world, inWorld);
}

ZoomableComponent::ZoomableComponent(PatcherZoomContext *context) : zoomContext(context) {
    getProperties().set(componentproperty::zoomableComponent, true);
}

ZoomableComponent::~ZoomableComponent() {
    // A JUCE component removes itself from its parent when deleted, so counting down keeps the
    // remaining indexes valid. Children must be allocated with new and have no other owner.
    for (int i = getNumChildComponents() - 1; i >= 0; --i)
        delete getChildComponent(i);
}

void ZoomableComponent::paintZoomed(juce::Graphics &, const juce::AffineTransform &) {}

void ZoomableComponent::paintOverChildrenZoomed(juce::Graphics &, const juce::AffineTransform &) {}

void ZoomableComponent::updateBounds() {
    juce::Component *parent = getParentComponent();
    // Without a parent there are no coordinates to place it in, so the bounds stay as they were.
    if (!parent) return;
    double x = 0, y = 0, width = 0, height = 0;
    getCanvasBounds(x, y, width, height);
    // At zoom 1, x = 10.4 with width 10.3 has corners 10.4 and 20.7, which become 10 and 21, a
    // width of 11. A neighbour starting at 20.7 also starts at 21, leaving no gap.
    const juce::Point<int> topLeft = zoomContext->canvasToComponent(x, y, *parent);
    const juce::Point<int> bottomRight =
        zoomContext->canvasToComponent(x + width, y + height, *parent);
    const juce::Rectangle<int> bounds(topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                                      bottomRight.y - topLeft.y);
    // Hidden components jump straight to their place. Visible ones glide there at constant speed,
    // moved themselves and not through a proxy image, and end fully opaque.
    if (isVisible() && zoomContext->animationTime != 0)
        zoomContext->animator.animateComponent(this, bounds, 1.0f, zoomContext->animationTime,
                                               false, 1.0, 1.0);
    else
        setBounds(bounds);
}

// Painting runs inside a paint event of the toolkit, so what a box paints finds its context.
void ZoomableComponent::paint(juce::Graphics &g) {
    // The named local keeps the event open until the function returns; an unnamed temporary would
    // end before paintZoomed runs.
    const ScopedToolkitEvent event(ToolkitEvent::paint, nullptr);
    paintZoomed(g, zoomContext->transform);
}

void ZoomableComponent::paintOverChildren(juce::Graphics &g) {
    const ScopedToolkitEvent event(ToolkitEvent::paint, nullptr);
    paintOverChildrenZoomed(g, zoomContext->transform);
}

bool SelectableComponent::isSelectable() {
    return true;
}

void SelectableComponent::selectedStateChanged(bool) {}
