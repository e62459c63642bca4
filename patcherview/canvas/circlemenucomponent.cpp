// circle menu component: the wheel of a box's circle menu on the canvas, its label window, the
// pointer on it and the popups of its segments, followed by a timer while one runs.
#include "patcherview/canvas/circlemenucomponent.h"

#include <cmath>
#include <utility>

#include "graphics/jpopupmenu.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_symbol.h"

namespace {

// Runs the wheel of segments beside a box: it tracks the hovered segment, shows its title or opens
// its popup, and performs the chosen item. Pointer events feed the hover state, which decides
// between label and menu. A popup call returns only once its menu has closed, so a timer follows
// the pointer in the meantime and feeds the same hover code. Moving to another segment first
// closes the running menu, and a later pointer update opens the next. The wheel can be deleted
// while a menu runs, so the code after the popup checks for that before it uses a member.
constexpr int kDeadRadius = 2; // pixels around the centre that change no segment
// Six segments of 60 degrees each.
constexpr double kSegmentAngle = juce::MathConstants<double>::pi / 3;

} // namespace

// The hovered segment's title in a borderless window of its own, so that it may hang below the
// patcher's edge.
class CircleMenuComponent::Label : public juce::Component {
  public:
    explicit Label(CircleMenuComponent &w) : wheel(w) {
        // Lets the pointer through, so that the label's window can't hide the wheel from the
        // search for the component under the pointer.
        setInterceptsMouseClicks(false, false);
        setOpaque(false);
    }
    void paint(juce::Graphics &g) override {
        circlemenu_paintlabel(g, getWidth(), getHeight(), wheel.hovered);
    }
    void show(juce::Rectangle<int> screen) {
        setBounds(screen);
        if (!isOnDesktop())
            addToDesktop(juce::ComponentPeer::windowIsTemporary |
                         juce::ComponentPeer::windowIgnoresMouseClicks);
        setVisible(true);
        // The text comes from the wheel's hovered segment at painting time, so a repaint is needed
        // even when the bounds stay the same.
        repaint();
    }

  private:
    CircleMenuComponent &wheel;
};

CircleMenuComponent::CircleMenuComponent(BoxComponent &shown, PatcherComponent &pc)
    : ZoomableComponent(shown.getZoomContext()), box(shown), watched(shown), owner(pc),
      label(std::make_unique<Label>(*this)) {
    watched.addComponentListener(this);
}

CircleMenuComponent::~CircleMenuComponent() {
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    // The listener is shared by all menus, so it is cleared only while it still points here. This
    // comes before the menus are closed, so that closing them can't call back into a wheel being
    // destroyed.
    if (listener.data == this) {
        listener.callback = nullptr;
        listener.data = nullptr;
    }
    if (menusOpen) jpopupmenu_closeall();
    // Uses the plain component reference, as this can run from componentBeingDeleted, when the box
    // is already partly destroyed.
    watched.removeComponentListener(this);
}

juce::Component &CircleMenuComponent::getLabel() {
    return *label;
}

void CircleMenuComponent::componentMovedOrResized(juce::Component &, bool, bool) {
    updateBounds();
}

void CircleMenuComponent::componentBeingDeleted(juce::Component &) {
    owner.removeCircleMenu(true); // deletes this wheel
}

void CircleMenuComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    double bx = 0, by = 0, bw = 0, bh = 0;
    box.getCanvasBounds(bx, by, bw, bh);
    // Dividing by the zoom keeps the wheel the same size on the screen: a size of 60 at zoom 2 is
    // 30 canvas units. The right side reaches kOverlap units into the box, and the wheel is
    // centred on the box's height.
    const double side = circlemenu_size() / getZoomContext()->zoom;
    width = side;
    height = side;
    x = bx + kOverlap - side;
    y = by + bh * 0.5 - side * 0.5;
}

void CircleMenuComponent::paint(juce::Graphics &g) {
    // A running menu keeps the wheel painted even after the pointer has left it.
    if (!expanded && !menusOpen) return;
    circlemenu_paintwheel(g, static_cast<float>(getWidth()), static_cast<float>(getHeight()),
                          static_cast<float>(circlemenu_band()), hovered);
}

int CircleMenuComponent::segmentAt(juce::Point<int> p) const {
    return circlemenu_segmentat(p.x - getWidth() / 2, p.y - getHeight() / 2);
}

void CircleMenuComponent::expand() {
    expanded = true;
    repaint();
}

void CircleMenuComponent::mouseEnter(const juce::MouseEvent &) {
    pointerInside = true;
    expand();
}

void CircleMenuComponent::mouseExit(const juce::MouseEvent &) {
    collapse();
}

void CircleMenuComponent::collapse() {
    pointerInside = false;
    // While a menu runs, only the leaving is recorded; showSegment folds the wheel up once the
    // menu has closed.
    if (menusOpen) return;
    label->setVisible(false);
    expanded = false;
    hovered = -1;
    pendingReopen = false;
    repaint();
}

void CircleMenuComponent::mouseMove(const juce::MouseEvent &e) {
    updateHover(e.getPosition(), false);
}

void CircleMenuComponent::mouseDrag(const juce::MouseEvent &e) {
    // A drag goes on reporting positions outside the wheel, which must not change the segment.
    // With the left button down, moving to a segment opens its menu at once.
    if (contains(e.getPosition())) updateHover(e.getPosition(), e.mods.isLeftButtonDown());
}

// The box becomes the selection, so that the commands of the menu act on it.
void CircleMenuComponent::mouseDown(const juce::MouseEvent &e) {
    const int s = segmentAt(e.getPosition());
    if (t_object *view = owner.getView()) {
        t_atom a;
        atom_setobj(&a, box.getBox());
        object_attr_setvalueof(view, gensym("selectedboxes"), 1, &a);
    }
    if (s != hovered) {
        hovered = s;
        repaint();
    }
    // Passed as a press and not as a pointer move, so it skips the step that closes a running
    // menu. With no menu running it opens the segment's popup, otherwise it shows the label.
    showSegment(!menusOpen, false);
}

void CircleMenuComponent::mouseUp(const juce::MouseEvent &) {
    if (menusOpen || pointerInside) return;
    expanded = false;
    repaint();
}

void CircleMenuComponent::updateHover(juce::Point<int> p, bool button) {
    const int dx = p.x - getWidth() / 2, dy = p.y - getHeight() / 2;
    const int distance = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const int s = segmentAt(p);
    // In a wheel of 60 by 60 the point 31, 31 is 1 pixel from the centre after rounding down and
    // changes nothing. A pending reopening overrides both tests once the old menu has closed, as
    // the segment itself is by then unchanged.
    if ((s == hovered || distance <= kDeadRadius) && !(pendingReopen && !menusOpen)) return;
    hovered = s;
    showSegment(button || pendingReopen, true);
    repaint();
}

// A segment moved to while a menu runs closes it; the next pointer update opens the new one.
void CircleMenuComponent::showSegment(bool open, bool fromPointer) {
    if (fromPointer && menusOpen) {
        // The flag makes several moves during the closing ask for it only once. It stays set until
        // runMenu starts the next menu.
        if (!pendingReopen) {
            jpopupmenu_closeall();
            pendingReopen = true;
        }
        return;
    }
    double x = 0, y = 0, w = 0, h = 0;
    getCanvasBounds(x, y, w, h);
    const juce::Point<int> corner = owner.canvasToScreen(juce::Point<double>(x, y));
    if (!open) {
        showLabel(corner);
        return;
    }
    label->setVisible(false);
    CircleMenuPopup p;
    // A segment without a popup ends here, with the wheel still open.
    if (!circlemenu_buildpopup(p, hovered, owner.getView(), box.getBox())) return;
    // False means that the wheel has been deleted, so no member may be used after it.
    if (!runMenu(p, corner)) return;
    if (pointerInside) return;
    expanded = false;
    repaint();
}

void CircleMenuComponent::showLabel(juce::Point<int> corner) {
    const int width = circlemenu_labelwidth(hovered);
    double x = 0, y = 0, w = 0, h = 0;
    getCanvasBounds(x, y, w, h);
    const int top = corner.y + static_cast<int>(h) + kLabelGap;
    const int left = corner.x + static_cast<int>(w / 2) - width / 2;
    label->show({left, top, width, kLabelHeight});
}

// The point of the wheel's outer circle in the middle of the hovered segment, on the screen.
juce::Point<int> CircleMenuComponent::segmentPoint(juce::Point<int> corner) const {
    // The angle runs clockwise from the top to the middle of the segment: segment 1 gives 1.5 * 60
    // = 90 degrees, the rightmost point of the circle.
    const double a = (hovered + 0.5) * kSegmentAngle;
    const double r = getWidth() / 2.0;
    return {corner.x + juce::roundToInt(r + r * std::sin(a)),
            corner.y + juce::roundToInt(r - r * std::cos(a))};
}

bool CircleMenuComponent::runMenu(CircleMenuPopup &p, juce::Point<int> corner) {
    // Turns null if the wheel is deleted while the menu runs or while the chosen command is
    // performed.
    juce::Component::SafePointer<CircleMenuComponent> alive(this);
    // The view and the box are fetched before the menu runs, so that performing the choice doesn't
    // need the wheel.
    t_object *view = owner.getView();
    t_object *boxobject = box.getBox();
    const juce::Point<int> at = segmentPoint(corner);
    double x = 0, y = 0, w = 0, h = 0;
    getCanvasBounds(x, y, w, h);
    const juce::Rectangle<int> wheel(corner.x, corner.y, static_cast<int>(w), static_cast<int>(h));
    const juce::Point<int> size = jpopupmenu_measure(p.popup);
    const CircleMenuPlacement place = circlemenu_placepopup(
        hovered, at, wheel, size,
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(at)->userArea);
    menuBounds = {place.position.x, place.position.y, size.x, size.y};
    movePointer = place.movepointer;
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    listener.callback = highlighted;
    listener.data = this;
    // Started before the popup call, which doesn't return until the menu is closed.
    startTimer(kTrackInterval);
    // Counted before the popup call, so that pointer and timer code running during it sees an open
    // menu.
    ++menusOpen;
    pendingReopen = false;
    running = &p;
    const t_atom_long chosen = jpopupmenu_popup_topleft(p.popup, place.position);
    // Only locals and the caller's popup are touched here; the destructor has already cleared the
    // listener.
    if (!alive) {
        circlemenu_freepopup(p);
        return false;
    }
    listener.callback = nullptr;
    listener.data = nullptr;
    // The popup belongs to the caller and is freed below, so the highlight callback must not find
    // it any more.
    running = nullptr;
    stopTimer();
    --menusOpen;
    // A highlight still in effect is ended with item 0 before the choice is performed.
    if (tracked) circlemenu_itemhighlighted(p, 0, view, boxobject, tracked);
    // Zero means that nothing was chosen. The popup is freed only afterwards, since performing
    // still reads it.
    if (chosen) circlemenu_perform(p, chosen, view, boxobject);
    circlemenu_freepopup(p);
    return alive != nullptr;
}

void CircleMenuComponent::highlighted(void *data, const char *, t_atom_long itemid, char, char,
                                      char, void *) {
    auto *wheel = static_cast<CircleMenuComponent *>(data);
    // Highlights that arrive when no menu of this wheel is running are ignored.
    if (!wheel->running) return;
    circlemenu_itemhighlighted(*wheel->running, itemid, wheel->owner.getView(), wheel->box.getBox(),
                               wheel->tracked);
}

// While a menu runs the wheel gets no pointer events: it looks where the pointer is.
void CircleMenuComponent::timerCallback() {
    const juce::Point<int> screen = juce::Desktop::getMousePosition();
    juce::Component *under = juce::Desktop::getInstance().findComponentAt(screen);
    if (under != this) {
        // With a menu open this only clears pointerInside, so the wheel stays visible when the
        // pointer moves on to the menu.
        if (pointerInside) collapse();
        return;
    }
    if (!pointerInside) {
        pointerInside = true;
        expand();
    }
    updateHover(getLocalPoint(nullptr, screen),
                juce::ModifierKeys::currentModifiers.isLeftButtonDown());
    // Read and cleared in one step, so the pointer is moved at most once for each menu, and only
    // while it is over the wheel.
    if (!std::exchange(movePointer, false)) return;
    juce::Desktop::setMousePosition(
        {menuBounds.getCentreX(), menuBounds.getY() + kPointerIntoMenu});
}
