// patch cord hover: the highlight, segment cursor and menu button of the cord under the mouse.
#include "patcherview/canvas/patchlinehoverlistener.h"
#include "patcherview/canvas/patchlinewatchmenu.h"

#include <vector>

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr int kCordHoverKind = 5;
const juce::Colour kButtonColour(241, 103, 206);
constexpr float kButtonBrighter = 0.5f;
constexpr float kShadowRadius = 2.0f;
constexpr float kShadowOpacity = 0.6f;

// The flag is set first, so that the handle update already sees the cord's new hover state.
void highlight(PatchlineComponent &cord, bool on) {
    cord.setHovered(on);
    cord.getPatcherComponent().updatePatchlineHandles();
}

} // namespace

PatchlineMenuButtonComponent::PatchlineMenuButtonComponent(PatchlineComponent &c)
    : ZoomableComponent(c.getZoomContext()), cord(c) {
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(kShadowOpacity),
                                                static_cast<int>(kShadowRadius), {}));
    // The component keeps just a pointer to the effect, which is why the shadow is a member and
    // not a local.
    setComponentEffect(&shadow);
    setInterceptsMouseClicks(true, true);
    cord.addChangeListener(this);
}

PatchlineMenuButtonComponent::~PatchlineMenuButtonComponent() {
    // The cord is held by reference and must still exist here; patchlineComponentRemoved on the
    // listener deletes the button when the hovered cord is taken away.
    cord.removeChangeListener(this);
}

// The longest segment may have moved or become another one, so the button is placed again whenever
// the cord reports a change.
void PatchlineMenuButtonComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    updateBounds();
}

void PatchlineMenuButtonComponent::getCanvasBounds(double &x, double &y, double &width,
                                                   double &height) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cord.longestSegment(x1, y1, x2, y2);
    x = y = width = height = 0;
    // Under 33 units between the segment's ends the bounds stay zero, so the button exists but has
    // no area to show or to press.
    if (juce::Point<double>(x1, y1).getDistanceFrom({x2, y2}) < kMinimumSegment) return;
    const juce::Point<double> centre((x1 + x2) / 2, (y1 + y2) / 2);
    // For a longest segment from (0, 0) to (40, 0) the centre is (20, 0) and the bounds start at
    // (14, -6). They are 14 wide and high, 2 more than the circle, which leaves space at the right
    // and bottom for the shadow.
    x = centre.x - kSize / 2;
    y = centre.y - kSize / 2;
    width = height = kSize + 2;
}

void PatchlineMenuButtonComponent::paintZoomed(juce::Graphics &g,
                                               const juce::AffineTransform &transform) {
    g.addTransform(transform);
    const juce::Rectangle<float> area(0, 0, kSize, kSize);
    g.setColour(mouseOver ? kButtonColour.brighter(kButtonBrighter) : kButtonColour);
    g.fillEllipse(area);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font("Arial", kSize - 2, juce::Font::bold));
    g.drawFittedText(juce::String::fromUTF8("\xe2\x96\xbc"), area.toNearestInt(),
                     juce::Justification::centred, 1);
}

// The button acts in an unlocked view with at most one cord selected, because a press replaces the
// cord selection with this cord alone.
bool PatchlineMenuButtonComponent::mayAct() const {
    PatcherComponent &pc = cord.getPatcherComponent();
    return !pc.isLocked() && pc.getPatchlineSelection().getNumSelected() <= 1;
}

void PatchlineMenuButtonComponent::mouseEnter(const juce::MouseEvent &) {
    if (mayAct()) highlight(cord, true);
    // Set even when the button may not act, so the brighter fill follows the mouse in either case.
    mouseOver = true;
    repaint();
}

void PatchlineMenuButtonComponent::mouseExit(const juce::MouseEvent &) {
    mouseOver = false;
    // When the mouse goes from the button straight onto its own cord, the patcher's hover already
    // names that cord and the highlight has to stay.
    if (cord.getPatcherComponent().getHover().component != &cord) highlight(cord, false);
    repaint();
    if (auto set = sizing_cluehooks().set) set("", "", -1);
}

// The press selects the cord alone and opens its watchpoint menu below the button.
void PatchlineMenuButtonComponent::mouseDown(const juce::MouseEvent &) {
    if (!mayAct()) return;
    PatcherComponent &pc = cord.getPatcherComponent();
    pc.getBoxSelection().deselectAll();
    pc.getPatchlineSelection().selectOnly(&cord);
    patchlinewatchmenu_show(cord.getCord(), getScreenBounds().getBottomLeft());
}

PatchlinePatcherComponentListener::PatchlinePatcherComponentListener(PatcherComponent &pc)
    : owner(pc) {}

PatchlinePatcherComponentListener::~PatchlinePatcherComponentListener() {
    deleteMenuButton();
}

// The listener owns the button, since adding it to a layer does not hand it over. The safe pointer
// reads null if the button is already gone, and deleting null does nothing.
void PatchlinePatcherComponentListener::deleteMenuButton() {
    delete button.getComponent();
    button = nullptr;
}

// Returns to the state with no hovered cord. The button goes first, while its cord is still known,
// and the timer is stopped so that an earlier linger cannot fire later and wipe the highlight of
// the next cord.
void PatchlinePatcherComponentListener::clear() {
    deleteMenuButton();
    if (PatchlineComponent *cord = hovered.getComponent()) highlight(*cord, false);
    hovered = nullptr;
    owner.getContent().setMouseCursor(juce::MouseCursor::NormalCursor);
    stopTimer();
}

void PatchlinePatcherComponentListener::setSegmentCursor(PatchlineComponent &cord, int segment) {
    const t_atom_long count = object_attr_getlong(cord.getCord(), gensym("nummidpoints"));
    // Segment n joins midpoints n - 1 and n, so those with a midpoint at both ends are 1 to count
    // - 1; for the others the cursor stays as clear left it.
    if (segment <= 0 || segment >= count) return;
    const std::vector<double> v = patchline_numbers(cord.getCord(), "midpoints");
    // Segment 2 reads v[2] to v[5] and so needs 6 numbers; a list shorter than the count promised
    // ends here.
    if (v.size() < static_cast<size_t>(2 * segment + 2)) return;
    const double xa = v[2 * segment - 2], ya = v[2 * segment - 1];
    const double xb = v[2 * segment], yb = v[2 * segment + 1];
    auto cursor = juce::MouseCursor::UpDownLeftRightResizeCursor;
    // A segment with equal x values is upright and gets the sideways cursor, one with equal y
    // values the up and down cursor. The comparison is exact, so the slightest slant keeps the
    // four-way cursor.
    if (xa == xb)
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (ya == yb)
        cursor = juce::MouseCursor::UpDownResizeCursor;
    owner.getContent().setMouseCursor(cursor);
}

void PatchlinePatcherComponentListener::patchlineEntered(PatcherComponent &pc) {
    // Ends the previous hover at once, including one still lingering, before the new cord is
    // looked at.
    clear();
    const PatcherComponent::Hover &hover = pc.getHover();
    auto *cord = hover.kind == kCordHoverKind ? dynamic_cast<PatchlineComponent *>(hover.component)
                                              : nullptr;
    if (!cord) return;
    hovered = cord;
    highlight(*cord, true);
    setSegmentCursor(*cord, hover.index);
    showMenuButton();
}

void PatchlinePatcherComponentListener::showMenuButton() {
    deleteMenuButton();
    PatchlineComponent *cord = hovered.getComponent();
    // With several cords selected no button is made, which matches the limit in mayAct.
    if (!cord || owner.getPatchlineSelection().getNumSelected() > 1) return;
    auto *made = new PatchlineMenuButtonComponent(*cord);
    owner.getLayer(PatcherComponent::Layer::patching).addAndMakeVisible(made);
    made->updateBounds();
    button = made;
}

void PatchlinePatcherComponentListener::patchlineMouseDown(PatcherComponent &) {
    // The button is out of the way while the mouse is held on the cord; patchlineMouseUp brings it
    // back if the cord is still hovered.
    deleteMenuButton();
}

void PatchlinePatcherComponentListener::patchlineMouseUp(PatcherComponent &) {
    if (!button) showMenuButton();
}

void PatchlinePatcherComponentListener::patchlineExited(PatcherComponent &) {
    // The timer runs clear after kLingerMs, which gives the mouse time to reach the menu button.
    // Entering a box, inlet or outlet clears without waiting.
    if (hovered) startTimer(kLingerMs);
}

void PatchlinePatcherComponentListener::patchlineComponentRemoved(PatcherComponent &,
                                                                  PatchlineComponent &cord) {
    if (hovered.getComponent() == &cord) clear();
}

void PatchlinePatcherComponentListener::patcherComponentDeleted(PatcherComponent &) {
    // The listener ends its own life with its patcher component, so it must be made with new, and
    // nothing may use it after this call.
    delete this;
}
