// patch cord deleter: the button removes its cord through the patcher's controller, so that the
// removal is an undoable step that marks the patcher changed.
#include "patcherview/canvas/patchlinedeleter.h"

#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "vek_attr.h"
#include "vek_jpatchercontroller.h"
#include "vek_symbol.h"

namespace {

// Shows a round red button with a white cross near the pointer and removes a cord when the mouse
// is released on it. The button keeps its place in canvas units, and the base class asks for it
// through getCanvasBounds. Both leaving the button and releasing the mouse make the patcher
// component close it, which destroys the object, so that call has to come last in either handler.
constexpr float kAlpha = 0.85f;
constexpr float kPressedDarker = 0.25f;
constexpr float kCrossInset = 4.0f;
constexpr int kShadowRadius = 2;
constexpr float kShadowOpacity = 0.6f;
constexpr int kPixelsAtCreation = 16;

} // namespace

PatchlineDeleterComponent::PatchlineDeleterComponent(PatcherComponent &patchercomponent,
                                                     PatchlineComponent &shown,
                                                     juce::Point<double> pointer)
    : ZoomableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent), cord(&shown),
      x(pointer.x - kOffset), y(pointer.y - kOffset) {
    shadow.setShadowProperties(
        juce::DropShadow(juce::Colours::black.withAlpha(kShadowOpacity), kShadowRadius, {}));
    setComponentEffect(&shadow);
    setSize(kPixelsAtCreation, kPixelsAtCreation);
}

PatchlineDeleterComponent::~PatchlineDeleterComponent() {
    // The shadow is a member and must not remain attached while it is destroyed.
    setComponentEffect(nullptr);
}

void PatchlineDeleterComponent::getCanvasBounds(double &left, double &top, double &width,
                                                double &height) {
    left = x;
    top = y;
    width = height = kSize;
}

juce::Colour PatchlineDeleterComponent::getFillColour() const {
    const juce::Colour red = juce::Colour(0xFFFF0000).withAlpha(kAlpha);
    return pressed ? red.darker(kPressedDarker) : red;
}

void PatchlineDeleterComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &) {
    g.setColour(getFillColour());
    g.fillEllipse(getLocalBounds().toFloat());
    const auto size = static_cast<float>(kSize);
    juce::Path cross;
    cross.startNewSubPath(kCrossInset, size - kCrossInset);
    cross.lineTo(size - kCrossInset, kCrossInset);
    cross.startNewSubPath(kCrossInset, kCrossInset);
    cross.lineTo(size - kCrossInset, size - kCrossInset);
    // The cross is laid out in canvas units and scaled before stroking: at zoom 2 the inset of 4
    // becomes 8 pixels, while the line stays 1 pixel wide.
    cross.applyTransform(juce::AffineTransform::scale(static_cast<float>(getZoomContext()->zoom)));
    g.setColour(juce::Colours::white);
    g.strokePath(cross, juce::PathStrokeType(1.0f));
}

void PatchlineDeleterComponent::mouseExit(const juce::MouseEvent &) {
    owner.closePatchlineDeleter(); // deletes this
}

void PatchlineDeleterComponent::mouseDown(const juce::MouseEvent &) {
    pressed = true;
    repaint();
}

void PatchlineDeleterComponent::mouseUp(const juce::MouseEvent &) {
    t_object *controller = object_attr_getobj(owner.getPatcher(), gensym("controller"));
    // The cord's component may have gone since the button appeared; then, or without a controller,
    // the button closes and removes nothing.
    if (PatchlineComponent *shown = cord.getComponent(); shown && controller) {
        t_object *line = shown->getCord();
        // The controller has this view set just for the removal. It is cleared afterwards so that
        // no pointer to the view is left behind in the controller.
        jpatchercontroller_setpatcherview(controller, owner.getView());
        jpatchercontroller_removelines(controller, 1, &line);
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    owner.closePatchlineDeleter(); // deletes this
}
