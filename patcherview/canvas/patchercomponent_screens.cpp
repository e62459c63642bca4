// patcher component, what the view asks of it besides editing: the disable screen, the drop
// marker, the drag highlight, the visible area and images of the content; and the inspector
// button and the circle menu of a hovered box.
#include <algorithm>

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/circlemenucomponent.h"
#include "patcherview/canvas/disablescreen.h"
#include "patcherview/canvas/inspectorbutton.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/lookandfeel/vekviewport.h"

// Puts passing aids over the patcher and takes them away again, and gives the visible area and
// images of the content. Each aid has one owning pointer, so at most one of its kind exists, and
// resetting the pointer deletes the component, which JUCE then also takes out of its parent. The
// marker, the inspector button and the circle menu go into the overlay layer first and get their
// bounds after that; the disable screen lies directly on the patcher component.
void PatcherComponent::disableUI(bool on) {
    disableScreen.reset();
    if (!on) return;
    disableScreen = std::make_unique<PatcherComponentDisableScreen>(*this);
    addAndMakeVisible(*disableScreen);
}

// The old marker goes first, and the new one is handed to dropTarget only once it has its parent
// and bounds.
void PatcherComponent::showTarget(int x, int y) {
    removeTarget();
    auto marker = std::make_unique<PaletteTargetComponent>(*this, x, y);
    getLayer(Layer::overlay).addAndMakeVisible(*marker);
    marker->updateBounds();
    dropTarget = std::move(marker);
}

void PatcherComponent::removeTarget() {
    dropTarget.reset();
}

void PatcherComponent::showInspectorButton(BoxComponent &box) {
    removeInspectorButton();
    auto button = std::make_unique<InspectorButtonComponent>(box);
    getLayer(Layer::overlay).addAndMakeVisible(*button);
    button->updateBounds();
    inspectorButton = std::move(button);
}

void PatcherComponent::removeInspectorButton() {
    inspectorButton.reset();
}

void PatcherComponent::showCircleMenu(BoxComponent &box) {
    CircleMenuComponent *shown = getCircleMenu();
    // A menu already shown for this box is kept as it is; one for another box is removed by force,
    // even if open.
    if (!shown || &shown->getBoxComponent() != &box) {
        removeCircleMenu(true);
        auto wheel = std::make_unique<CircleMenuComponent>(box, *this);
        getLayer(Layer::overlay).addAndMakeVisible(*wheel);
        wheel->updateBounds();
        // The plain pointer stays good after the move, which hands over only the ownership.
        shown = wheel.get();
        circleMenu = std::move(wheel);
    }
    // Applies to a kept menu as well: while the inspector button is there, the menu is expanded.
    if (inspectorButton) shown->expand();
}

void PatcherComponent::removeCircleMenu(bool force) {
    const CircleMenuComponent *shown = getCircleMenu();
    // Without force, an open menu stays.
    if (shown && (force || !shown->isMenuOpen())) circleMenu.reset();
}

CircleMenuComponent *PatcherComponent::getCircleMenu() const {
    return static_cast<CircleMenuComponent *>(circleMenu.get());
}

PaletteTargetComponent *PatcherComponent::getTarget() const {
    return static_cast<PaletteTargetComponent *>(dropTarget.get());
}

void PatcherComponent::setDragHighlight(bool on) {
    if (on == dragHighlight) return;
    dragHighlight = on;
    repaint();
}

juce::Rectangle<double> PatcherComponent::getVisibleCanvasRect() const {
    const juce::Point<double> origin = visibleCanvasOrigin();
    const double zoom = zoomContext->zoom;
    // Pixels are divided by the zoom to give canvas units: a viewport 800 pixels wide shows 400
    // units at zoom 2.
    return {origin.x, origin.y, viewport->getMaximumVisibleWidth() / zoom,
            viewport->getMaximumVisibleHeight() / zoom};
}

void PatcherComponent::scrollSelectedObjectsIntoView(bool animate) {
    juce::Rectangle<double> span;
    for (BoxComponent *c : boxComponents) {
        if (!boxSelection.isSelected(c)) continue;
        span = span.isEmpty() ? c->getBoxRect() : span.getUnion(c->getBoxRect());
    }
    // With nothing selected the span stays empty and the view does not scroll.
    if (!span.isEmpty()) scrollViewToShow(span, animate);
}

juce::Point<int> PatcherComponent::canvasToScreen(juce::Point<double> canvas) const {
    return localPointToGlobal(zoomContext->canvasToComponent(canvas.x, canvas.y, *this));
}

juce::Image PatcherComponent::renderImage(juce::Rectangle<double> canvas) {
    // A rectangle without width or height stands for the whole content; any other is turned into
    // pixels and cut to the content's bounds. If nothing is left, the image is null.
    juce::Rectangle<int> area = content->getLocalBounds();
    if (canvas.getWidth() > 0 && canvas.getHeight() > 0) {
        const juce::Point<int> topLeft =
            zoomContext->canvasToComponent(canvas.getX(), canvas.getY(), *content);
        const juce::Point<int> bottomRight =
            zoomContext->canvasToComponent(canvas.getRight(), canvas.getBottom(), *content);
        area = juce::Rectangle<int>(topLeft, bottomRight).getIntersection(area);
    }
    if (area.isEmpty()) return {};
    return content->createComponentSnapshot(area, true);
}

juce::Image PatcherComponent::renderBoxImage(BoxComponent &box, juce::Rectangle<int> area) {
    // A copy, since deselectAll empties the set it comes from. The box is drawn unselected, and
    // the selection is then put back item by item, even when the area turns out empty.
    const juce::Array<SelectableComponent *> selected = boxSelection.getItemArray();
    boxSelection.deselectAll();
    area = area.getIntersection(box.getLocalBounds());
    juce::Image image = area.isEmpty() ? juce::Image() : box.createComponentSnapshot(area, true);
    for (SelectableComponent *c : selected)
        boxSelection.addToSelection(c);
    return image;
}
