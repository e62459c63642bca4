// box component: one box in one view: its place (the box rectangle and a margin of 3 canvas
// units), which points belong to it, the view's lock and presentation, a contained component and
// the tooltip.
#include "patcherview/boxcomponent.h"

#include <cmath>

#include "vek_jbox.h"
#include "patcherview/canvas/boxcomponent_internal.h"
#include "patcherview/canvas/dragtranslation.h"
#include "patcherview/canvas/boxlayer.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "ui/tooltip/trackingtooltipwindow.h"
#include "runtime/host/object.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Ties a box object to the component that shows it in one view. Position, flags and tooltip are
// read from the box record at each call, so nothing here keeps a copy that could go stale. The
// constructor ends by running the lock steps, and later changes of lock or presentation tell the
// object, drop the cached layers and set focus, clicks or visibility again. Sizes follow the zoom:
// a resize lays out the contained component and the text field anew. A movement watcher exists
// just for objects that answer its messages.
constexpr double kMaxBufferedZoom = 4.0;

} // namespace

t_jbox *boxcomponent_jbox(t_object *box) {
    return reinterpret_cast<t_jbox *>(box);
}

bool boxcomponent_flag(t_object *box, const char *attribute) {
    return object_attr_getlong(box, gensym(attribute)) != 0;
}

// Calls the object's method of that name with the box and the view, when it has one.
void boxcomponent_tell(t_object *box, t_object *view, const char *selector) {
    if (method m = zgetfn(box, gensym(selector))) m(box, view);
}

// The tracker is registered for nested children too, so it sees the mouse over the text field and
// contained component. The lock steps come last because they tell the object about the view, which
// needs the rest of the component in place.
BoxComponent::BoxComponent(t_object *shown, PatcherComponent &patchercomponent)
    : SelectableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent), box(shown),
      mouseTracker(std::make_unique<MouseTracker>(*this)) {
    getProperties().set(componentproperty::selected, false);
    getProperties().set(componentproperty::boxComponent, true);
    t_jbox *b = boxcomponent_jbox(box);
    if (b->b_opaque) setOpaque(true);
    if (b->b_useimagebuffer) dragtranslation_setbuffered(*this, true);
    addMouseListener(mouseTracker.get(), true);
    setComponent(this);
    if (object_attr_getobj(box, gensym("textfield"))) {
        textfield = makeTextfieldComponent(*this);
        if (textfield) addAndMakeVisible(textfield);
    }
    if (zgetfn(box, gensym("boxscreenrectchanged")) || zgetfn(box, gensym("boxvisibilitychanged")))
        movementWatcher = std::make_unique<MovementWatcher>(*this);
    lockedChanged(owner.isLocked());
}

// A box freed on another thread is gone when its component goes: it is not asked anything.
BoxComponent::~BoxComponent() {
    // The watcher and tracker are detached while the component is still whole. The object hears
    // "freepatcherview" last, and only if it is still valid and a view exists.
    delete textfield; // a child this component made
    textfield = nullptr;
    movementWatcher.reset();
    removeMouseListener(mouseTracker.get());
    t_object *view = owner.getView();
    if (view && object_valid(box)) boxcomponent_tell(box, view, "freepatcherview");
}

t_object *BoxComponent::getBox() const {
    return box;
}

t_object *BoxComponent::getObject() {
    return box;
}

t_symbol *BoxComponent::getObjectKind() {
    return gensym("box");
}

// While the text field or a child of it has the keyboard focus, the box can't be selected.
bool BoxComponent::isSelectable() {
    return !(textfield && textfield->hasKeyboardFocus(true));
}

juce::Rectangle<double> BoxComponent::getBoxRect() const {
    const t_jbox *b = boxcomponent_jbox(box);
    // The presentation rectangle needs both the view in presentation and the box's own flag;
    // otherwise the patching rectangle counts.
    const t_rect r =
        owner.isPresentation() && b->b_presentation ? b->b_presentation_rect : b->b_patching_rect;
    return {r.x, r.y, r.width, r.height};
}

// A box at (10, 20) sized 100 by 22 gives (7, 17) sized 106 by 28.
void BoxComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    const juce::Rectangle<double> r = getBoxRect();
    x = r.getX() - kMargin;
    y = r.getY() - kMargin;
    width = r.getWidth() + 2 * kMargin;
    height = r.getHeight() + 2 * kMargin;
}

bool BoxComponent::hitTest(int x, int y) {
    // The toolkit's test fails where clicks are switched off, so it is skipped while the tooltip
    // window looks for the component under the mouse.
    if (!TrackingTooltipWindow::isFindingComponent() && !juce::Component::hitTest(x, y))
        return false;
    // The margin belongs to the component but not to the box as such: a point counts only if the
    // box's own hit test names a part there.
    const juce::Point<double> p = owner.componentToCanvas({x, y}, *this);
    t_atom_long kind = JBOX_HIT_NOTHING;
    jbox_hittest_view(boxcomponent_jbox(box), owner.getView(), &kind, nullptr, p.x, p.y);
    return kind != JBOX_HIT_NOTHING;
}

void BoxComponent::lockedChanged(bool locked) {
    const bool focus = !locked || boxcomponent_jbox(box)->b_canhilite;
    setWantsKeyboardFocus(focus);
    setMouseClickGrabsKeyboardFocus(focus);
    if (t_object *view = owner.getView()) boxcomponent_tell(box, view, "patcherview_notify_locked");
    invalidateAllBoxLayers();
    // In an unlocked view clicks pass through to the box component for editing; locking gives back
    // the settings recorded when the component was attached.
    if (contained)
        contained->setInterceptsMouseClicks(locked && containedClicks,
                                            locked && containedChildClicks);
}

void BoxComponent::presentationChanged() {
    if (t_object *view = owner.getView())
        boxcomponent_tell(box, view, "patcherview_notify_presentation");
    invalidateAllBoxLayers();
    const t_jbox *b = boxcomponent_jbox(box);
    // A hidden box disappears only when locked, while a box without the presentation flag
    // disappears in presentation, locked or not.
    const bool hidden =
        (b->b_hidden && owner.isLocked()) || (owner.isPresentation() && !b->b_presentation);
    setVisible(!hidden);
    repaint();
}

void BoxComponent::setContainedComponent(juce::Component *component) {
    delete contained;
    contained = component;
    if (!component) return;
    // Read before the unlocked case switches clicks off; read afterwards, both flags would be
    // false and locking could not bring the clicks back.
    component->getInterceptsMouseClicks(containedClicks, containedChildClicks);
    addAndMakeVisible(component);
    if (!owner.isLocked()) component->setInterceptsMouseClicks(false, false);
    layoutContained();
    if (movementWatcher) movementWatcher->componentMovedOrResized(true, true);
}

void BoxComponent::layoutContained() {
    if (!contained) return;
    // At zoom 2 the margin is 6 pixels, so a component 112 wide leaves 100. Fractions are cut off.
    const double p = getZoomContext()->zoom * kMargin;
    contained->setBounds(static_cast<int>(p), static_cast<int>(p),
                         static_cast<int>(getWidth() - 2 * p),
                         static_cast<int>(getHeight() - 2 * p));
}

// Bounds set from elsewhere during a drag take the place of the drag's translation.
void BoxComponent::resized() {
    setTransform({});
    invalidateAllBoxLayers();
    const double zoom = getZoomContext()->zoom;
    // Decided again at each resize, since a change of zoom changes the size and a buffered image
    // grows with it.
    dragtranslation_setbuffered(*this, boxcomponent_jbox(box)->b_useimagebuffer &&
                                           zoom <= kMaxBufferedZoom);
    layoutContained();
    if (auto *zoomable = dynamic_cast<ZoomableComponent *>(textfield)) zoomable->updateBounds();
}

void BoxComponent::moved() {
    setTransform({});
    layoutContained();
}

void BoxComponent::repaintInset(double extra) {
    const double zoom = getZoomContext()->zoom;
    // Each part is cut to whole pixels by itself: zoom 1.5 with an extra of 1 gives 4 + 1 = 5.
    const int n = static_cast<int>(zoom * kMargin) + static_cast<int>(zoom * extra);
    repaint(n, n, getWidth() - 2 * n, getHeight() - 2 * n);
}

juce::MouseCursor BoxComponent::getMouseCursor() {
    if (owner.isLocked() || owner.getInteractionBox() == this)
        return juce::Component::getMouseCursor();
    return juce::MouseCursor::NormalCursor;
}

juce::String BoxComponent::getTooltip() {
    const t_jbox *b = boxcomponent_jbox(box);
    if (!owner.isLocked() || boxcomponent_flag(box, "hint_disabled") || !b->b_hint) return {};
    return juce::String::fromUTF8(b->b_hint);
}

juce::Component *patcherview_boxcomponent(t_object *view, t_object *box) {
    // Starts as null, so a view that fills in nothing yields null.
    BoxComponent *component = nullptr;
    object_method(view, gensym("boxcomponent"), box, &component);
    return component;
}

BoxComponent::MovementWatcher::MovementWatcher(BoxComponent &box)
    : juce::ComponentMovementWatcher(&box), owner(box) {}

void BoxComponent::MovementWatcher::componentMovedOrResized(bool, bool) {
    if (t_object *view = owner.owner.getView())
        boxcomponent_tell(owner.box, view, "boxscreenrectchanged");
}

// A new native window can put the box elsewhere on the screen, so this is reported as a move.
void BoxComponent::MovementWatcher::componentPeerChanged() {
    componentMovedOrResized(true, false);
}

void BoxComponent::MovementWatcher::componentVisibilityChanged() {
    t_object *view = owner.owner.getView();
    // Looked up here because the watcher also exists for objects that answer just the other
    // message.
    if (method m = view ? zgetfn(owner.box, gensym("boxvisibilitychanged")) : nullptr)
        m(owner.box, view, static_cast<t_atom_long>(owner.isVisible() ? 1 : 0));
}
