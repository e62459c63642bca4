// inspector button: the wheel button at a hovered box's left edge; its click opens the box's
// circle menu through the pointer hooks.
#include "patcherview/canvas/inspectorbutton.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercomponent.h"
#include "ui/circlemenu/circlemenu.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Draws a wheel button beside a box, follows the press on it and asks the pointer hooks for the
// box's circle menu on release. It listens to the box's component: a move or resize makes it work
// out its bounds again, and the deletion of the component makes the owner remove the button. The
// pressed state follows the pointer in and out while the button is held.
constexpr int kShadowRadius = 2;
constexpr float kShadowOpacity = 0.6f;

} // namespace

InspectorButtonComponent::InspectorButtonComponent(BoxComponent &shown)
    : ZoomableComponent(shown.getZoomContext()), box(shown), watched(shown),
      owner(shown.getPatcherComponent()) {
    shadow.setShadowProperties(
        juce::DropShadow(juce::Colours::black.withAlpha(kShadowOpacity), kShadowRadius, {}));
    setComponentEffect(&shadow);
    watched.addComponentListener(this);
}

InspectorButtonComponent::~InspectorButtonComponent() {
    watched.removeComponentListener(this);
}

void InspectorButtonComponent::componentMovedOrResized(juce::Component &, bool, bool) {
    updateBounds();
}

void InspectorButtonComponent::componentBeingDeleted(juce::Component &) {
    // Nothing of this object may be touched after the call.
    owner.removeInspectorButton(); // deletes this button
}

void InspectorButtonComponent::getCanvasBounds(double &x, double &y, double &width,
                                               double &height) {
    double bx = 0, by = 0, bw = 0, bh = 0;
    box.getCanvasBounds(bx, by, bw, bh);
    const double z = getZoomContext()->zoom;
    // Dividing by the zoom cancels the scaling: at zoom 2 the width is 7.5 canvas units, again 15
    // pixels. With the box at x = 100 the button starts at 100 + 4.5 - 7.5 = 97 and ends at 104.5,
    // so it reaches 4.5 units into the box.
    width = kPixels / z;
    height = kPixels / z;
    x = bx + kOffset - width;
    y = by + bh / 2 - height / 2;
}

void InspectorButtonComponent::paint(juce::Graphics &g) {
    circlemenu_drawicon(g, pressed);
}

bool InspectorButtonComponent::editingObjectBox() const {
    return owner.getEditingBox() == &box && object_classname(box.getBox()) == gensym("newobj");
}

bool InspectorButtonComponent::inside(const juce::MouseEvent &e) const {
    // Needed because the toolkit keeps sending drags and the release to the component that was
    // pressed, even when the pointer has left it.
    return e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight();
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent &) {
    mouseOver = true;
    repaint();
    sizing_cluehooks().showentry(editingObjectBox() ? "objectlistbutton" : "inspectorbutton",
                                 "jpatcher");
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent &) {
    mouseOver = false;
    repaint();
    sizing_cluehooks().set("", "", -1);
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent &) {
    pressed = true;
    repaint();
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent &e) {
    const bool now = inside(e);
    // Repaints only when the pointer crosses the edge, not at every drag event.
    if (now == pressed) return;
    pressed = now;
    repaint();
}

void InspectorButtonComponent::mouseUp(const juce::MouseEvent &e) {
    pressed = false;
    repaint();
    // A release outside cancels the click, and while the text of this object box is being edited a
    // click opens no circle menu.
    if (inside(e) && !editingObjectBox())
        patchercomponent_pointerhooks().showcirclemenu(owner, box);
}
