// patcher component, the canvas's mouse: hover over cords and the open rectangle's edges, the
// rubber band, dragging the open rectangle, the explorer on a double click, the lock toggle by
// ctrl-click in a locked view, and scrolling while a drag is held outside the visible area.
#include <algorithm>
#include <cmath>

#include "patcher/jpatchercontroller.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/lookandfeel/uiclock.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Measured in canvas units, not pixels, so the strip that catches the mouse widens on screen as
// the view is zoomed in.
constexpr double kEdgeReach = 2.0;    // canvas units either side of an open-rectangle edge
constexpr double kMinOpenSize = 5.0;  // an open rectangle is never dragged smaller
constexpr double kScrollFactor = 0.2; // of the overshoot, per repeat
constexpr int kMaxScrollStep = 100;   // pixels
constexpr int kRightEdge = 1;
constexpr int kBottomEdge = 2;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Callers treat a null controller as a patcher without undo support here and skip their
// transaction calls.
t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

void notify_clients(t_object *view, const char *what) {
    if (view) object_notify(view, S(what), nullptr);
}

// The view's owner may forbid sizing the open rectangle's width or height.
void sizable_edges(t_object *view, t_atom_long &width, t_atom_long &height) {
    // Both edges count as sizable unless the owner answers otherwise. The method writes its
    // answers through the two pointers, and zgetfn is asked first so that owners without the
    // method keep the defaults.
    width = height = 1;
    t_object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
    if (owner && zgetfn(owner, S("cansizeopenrect")))
        object_method(owner, S("cansizeopenrect"), &width, &height);
}

juce::MouseCursor cursor_for(int edges) {
    switch (edges) {
    case kRightEdge | kBottomEdge: return juce::MouseCursor::BottomRightCornerResizeCursor;
    case kRightEdge: return juce::MouseCursor::RightEdgeResizeCursor;
    case kBottomEdge: return juce::MouseCursor::BottomEdgeResizeCursor;
    default: return juce::MouseCursor::NormalCursor;
    }
}

// One overshoot of the visible extent on an axis as a scroll step.
int scroll_step(int at, int extent) {
    // Zero inside the extent, otherwise the signed distance past the nearer end. With an extent of
    // 200, a pointer at 250 overshoots by 50 and scrolls 10, and one at -30 scrolls -6. The cast
    // drops the fraction, so an overshoot under 5 pixels gives no step at all.
    const int overshoot = at < 0 ? at : at > extent ? at - extent : 0;
    return std::min(static_cast<int>(overshoot * kScrollFactor), kMaxScrollStep);
}

// Turns the timer's ticks into autoScrollTick calls. It keeps a plain reference to the component,
// so it must not outlive it.
class AutoScrollRepeat : public juce::Timer {
  public:
    explicit AutoScrollRepeat(PatcherComponent &owner) : pc(owner) {}
    void timerCallback() override { pc.autoScrollTick(); }

  private:
    PatcherComponent &pc;
};

} // namespace

// Events reach these handlers from boxes as well as from the canvas, so the position is converted
// from the component that received the event and not from this one.
juce::Point<double> PatcherComponent::canvasOf(const juce::MouseEvent &e) const {
    return componentToCanvas(e.getPosition(), *e.eventComponent);
}

juce::Point<int> PatcherComponent::worldOf(const juce::MouseEvent &e) const {
    return world->getLocalPoint(e.eventComponent, e.getPosition());
}

// What every press, on the canvas or on a box, records first.
void PatcherComponent::startPress(const juce::MouseEvent &e) {
    mouseDownOnCanvas = true;
    rightClickPending = false;
    pressChangedSelection = pressMoved = false;
    pressPoint = getLocalPoint(e.eventComponent, e.getPosition());
    // The press is kept in canvas units for the open-rectangle drag and in world pixels for the
    // rubber band and cords. lastMouse starts at the same point, so mouseDrag ignores drags that
    // have not yet left it.
    pressCanvas = canvasOf(e);
    pressWorld = lastMouse = worldOf(e);
}

// What every release, on the canvas or on a box, clears last.
void PatcherComponent::endPress() {
    // The kind of the finished press is kept for the next one: maybeOpenExplorer rejects a double
    // click whose first click landed on a box. This is why mouseUp must ask about the explorer
    // before it calls endPress.
    press.previousKind = press.kind;
    press.kind = press.index = 0;
    press.component = nullptr;
    segmentIndex = 0;
    holdBounds = false;
    openRectEdges = 0;
    notify_clients(view, "enddrag");
    mouseDownOnCanvas = false;
}

void PatcherComponent::notePressChangedSelection() {
    // Ignored outside a press. During one, the flag lets mouseUp tell a ctrl-click that altered
    // the selection from one that did nothing.
    if (mouseDownOnCanvas) pressChangedSelection = true;
}

void PatcherComponent::mouseEnter(const juce::MouseEvent &) {
    // Only a patcher component sitting inside a box finds a holder here. The clue then belongs to
    // that box, and is shown only while the patcher around it is locked.
    auto *holder = findParentComponentOfClass<BoxComponent>();
    if (holder && holder->getPatcherComponent().isLocked())
        patchercomponent_pointerhooks().showclue(*holder);
}

void PatcherComponent::mouseExit(const juce::MouseEvent &) {
    if (findParentComponentOfClass<BoxComponent>()) patchercomponent_pointerhooks().clearclue();
}

void PatcherComponent::mouseMove(const juce::MouseEvent &e) {
    lastMouse = worldOf(e);
    // Overlays from the previous position go first, whatever the mouse is over now; the branches
    // below put back what still applies.
    removeHoverOverlays();
    deleteSizingComponent();
    // A cord under construction follows the mouse with no button held, and nothing else is hovered
    // meanwhile.
    if (newCord) {
        dragCordEnd(lastMouse);
        return;
    }
    int segment = -1;
    if (PatchlineComponent *cord = hitTestPatchlines(e, segment)) {
        // Cords are hovered as kind 6 in a locked view and 5 in an unlocked one. Only the unlocked
        // case tells the listeners; the locked case offers the deleter, and only if the patcher
        // has lockededit set.
        setHover(locked ? 6 : 5, cord, segment);
        if (!locked)
            raise(&PatcherComponentListener::patchlineMouseMoved);
        else if (object_attr_getlong(patcher, S("lockededit")))
            showPatchlineDeleter(e, *cord);
        return;
    }
    setHover(0, nullptr, 0);
    if (locked) return;
    bool device = false;
    // Reached only in an unlocked view with no cord under the mouse. Off the edges the lookup
    // gives 0, which restores the normal cursor.
    content->setMouseCursor(cursor_for(openRectEdgesAt(canvasOf(e), device)));
}

void PatcherComponent::mouseDown(const juce::MouseEvent &e) {
    content->grabKeyboardFocus();
    startPress(e);
    // An empty band at the press point, so the first repaint in dragRubberBand has a valid old
    // area to clear.
    rubberBand = {pressWorld, pressWorld};
    if (editingBox) endEditBox();
    setInteractionBox(nullptr);
    // The release is handled by the lock state at the press, even if the view is locked or
    // unlocked in between.
    lockedPress = locked;
    if (locked) return;
    notify_clients(view, "startdrag");
    if (newCord) {
        canvasPressWithCord(e);
        return;
    }
    // Shift extends the selection and a right press leaves it alone; any other press clears the
    // boxes at once. Selected cords are cleared further down, and only when the press hits neither
    // a cord nor an edge.
    const bool keep = e.mods.isShiftDown() || e.mods.isRightButtonDown();
    if (!keep) boxSelection.deselectAll();
    int segment = -1;
    if (PatchlineComponent *cord = hitTestPatchlines(e, segment)) {
        patchlinePress(e, *cord, segment);
        return;
    }
    bool device = false;
    // Cords are tested before the edges, so a cord lying across an edge of the open rectangle wins
    // the press.
    const int edges = openRectEdgesAt(pressCanvas, device);
    if (edges == 0) {
        if (!keep) patchlineSelection.deselectAll();
        return;
    }
    beginOpenRectDrag(edges, device);
}

void PatcherComponent::canvasPressWithCord(const juce::MouseEvent &e) {
    // With alt held the press takes a segment back instead of adding one.
    if (e.mods.isAltDown()) {
        removeCordSegment();
        return;
    }
    // The cord's end is brought to the press point before hover is read. A box hovered as kind 2
    // or 3 then completes the cord, and a press elsewhere fixes a bend there.
    dragCordEnd(pressWorld);
    if ((hover.kind == 2 || hover.kind == 3) && dynamic_cast<BoxComponent *>(hover.component))
        completeCord(e);
    else
        insertSegment(pressWorld);
}

// The handles on the right and bottom edges of the open rectangle (or of the device area when
// the owner lets only the width be sized) that the canvas point lies on.
int PatcherComponent::openRectEdgesAt(juce::Point<double> p, bool &device) const {
    t_atom_long widthSizable = 1, heightSizable = 1;
    sizable_edges(view, widthSizable, heightSizable);
    // An owner that forbids sizing the height switches the whole lookup to the device width and
    // height; the caller gets this back to know which attribute to change.
    device = heightSizable == 0;
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, S("openrect"), 4, r);
    // The width and height are compared directly with the canvas point, so the rectangle is taken
    // to start at the canvas origin; its stored x and y play no part.
    const double w = device ? object_attr_getfloat(patcher, S("devicewidth")) : r[2];
    const double h = device ? object_attr_getfloat(patcher, S("deviceheight")) : r[3];
    int edges = 0;
    // Each edge ends just past the corner, unless the other dimension is under 1, when it has no
    // end. For a 400 by 300 rectangle, (401, 150) gives the right edge, (399, 301) gives both and
    // so the corner, and (401, 302) gives only the bottom edge.
    if (widthSizable && w > 0 && std::abs(p.x - w) <= kEdgeReach &&
        (h < 1.0 || p.y < h + kEdgeReach))
        edges |= kRightEdge;
    if (heightSizable && h > 0 && std::abs(p.y - h) <= kEdgeReach &&
        (w < 1.0 || p.x < w + kEdgeReach))
        edges |= kBottomEdge;
    return edges;
}

void PatcherComponent::beginOpenRectDrag(int edges, bool device) {
    openRectEdges = edges;
    openRectDevice = device;
    double r[4] = {0, 0, 0, 0};
    // The rectangle is taken as it is at the press, and dragOpenRect adds the whole distance from
    // there, so steps do not accumulate rounding.
    object_attr_getdouble_array(patcher, S("openrect"), 4, r);
    if (device) r[2] = object_attr_getfloat(patcher, S("devicewidth"));
    openRect = {r[0], r[1], r[2], r[3]};
    t_object *controller = controller_of(patcher);
    // Without a controller the drag still works, as the edges are already set, but it opens no
    // transaction.
    if (!controller) return;
    const char *attribute = device ? "devicewidth" : "openrect";
    jpatchercontroller_begintransaction_label(
        S(device ? "Change Device Width" : "Change Initial Window Position"), controller);
    // Saved inside the transaction and before the first change, so undo has the old value. The
    // transaction stays open until maybeOpenExplorer ends it on release.
    jpatchercontroller_savepatcherattr(controller, S(attribute));
}

void PatcherComponent::mouseDrag(const juce::MouseEvent &e) {
    if (isCurrentlyBlockedByAnotherModalComponent() || locked) return;
    // Runs before the check for an unmoved mouse, so a pointer held still outside the view keeps
    // scrolling.
    autoScroll(e);
    const juce::Point<int> at = worldOf(e);
    if (at == lastMouse) return;
    // The order decides which gesture owns the drag: a new cord, then a cord segment, then a cord
    // handle, then an open-rectangle edge, and the rubber band when nothing else claims it.
    if (newCord)
        dragCordEnd(at);
    else if (isDraggingSegment())
        dragSegment(at);
    else if (hasActiveHandle())
        dragCordHandle(at);
    else if (openRectEdges)
        dragOpenRect(e);
    else
        dragRubberBand(e);
    lastMouse = at;
}

void PatcherComponent::dragOpenRect(const juce::MouseEvent &e) {
    const juce::Point<double> d = canvasOf(e) - pressCanvas;
    double w = openRect.getWidth(), h = openRect.getHeight();
    // With a start width of 400, dragging 50 left gives 350, and dragging 500 left stops at 5. An
    // edge that was not grabbed keeps its start size.
    if (openRectEdges & kRightEdge) w = std::max(w + d.x, kMinOpenSize);
    if (openRectEdges & kBottomEdge) h = std::max(h + d.y, kMinOpenSize);
    if (openRectDevice) {
        object_attr_setfloat(patcher, S("devicewidth"), static_cast<t_atom_float>(w));
        return;
    }
    const double r[4] = {openRect.getX(), openRect.getY(), w, h};
    object_attr_setdouble_array(patcher, S("openrect"), 4, const_cast<double *>(r));
}

void PatcherComponent::dragRubberBand(const juce::MouseEvent &e) {
    // Once per band, before the selection is first altered, each box and cord is marked if it is
    // selected. Old marks are removed first, since a previous band may have left them.
    if (!rubberBandStarted) {
        rubberBandStarted = true;
        auto mark = [](juce::Component &c) {
            c.getProperties().remove(componentproperty::selectedAtDragStart);
            if (isComponentSelected(c))
                c.getProperties().set(componentproperty::selectedAtDragStart, true);
        };
        for (BoxComponent *c : boxComponents)
            mark(*c);
        for (PatchlineComponent *c : patchlineComponents)
            mark(*c);
    }
    rubberBandActive = true;
    // The old band's area is repainted before the rectangle changes and the new area after it,
    // each one pixel larger to cover the outline. Without the first, traces of the old band would
    // remain.
    content->repaint(content->getLocalArea(world.get(), rubberBand.expanded(1)));
    rubberBand = juce::Rectangle<int>(pressWorld, worldOf(e));
    content->repaint(content->getLocalArea(world.get(), rubberBand.expanded(1)));
    rubberBandSelect(e.mods.isAltDown(), e.mods.isShiftDown());
}

bool PatcherComponent::bandQualifies(const BoxComponent &box) const {
    const juce::Component *layer = box.getParentComponent();
    if (!layer || !layer->isVisible()) return false;
    // Boxes in the background layer cannot be caught while the background is locked.
    if (layer == &getLayer(Layer::backgroundBox) && object_attr_getlong(patcher, S("bglocked")))
        return false;
    return !presentation || object_attr_getlong(box.getBox(), S("presentation"));
}

namespace {

// Without shift the band selects what it meets; with shift it toggles the selection at its start.
bool band_selects(bool hit, const juce::Component &c, bool shift) {
    if (!shift) return hit;
    // A box selected at the start is dropped when the band meets it and kept when it does not; an
    // unselected one does the reverse. A missing mark reads as false.
    return hit != static_cast<bool>(c.getProperties()[componentproperty::selectedAtDragStart]);
}

} // namespace

void PatcherComponent::rubberBandSelect(bool alt, bool shift) {
    if (locked) return;
    // The selection is rebuilt from nothing at every step, so boxes the band has moved away from
    // drop out again.
    boxSelection.deselectAll();
    const juce::Rectangle<double> band = rubberBand.toDouble();
    // A box component's bounds include a margin that grows with the zoom. It is taken off so that
    // the band must reach the box itself.
    const double inset = BoxComponent::kMargin * zoomContext->zoom;
    for (BoxComponent *c : boxComponents) {
        if (!bandQualifies(*c)) continue;
        const bool hit = c->getBounds().toDouble().reduced(inset).intersects(band);
        if (band_selects(hit, *c, shift)) boxSelection.addToSelection(c);
    }
    // Cords join the band only with alt held and outside presentation; otherwise their selection
    // is left as it was.
    if (!alt || presentation) return;
    patchlineSelection.deselectAll();
    if (!getLayer(Layer::patchline).isVisible()) return;
    for (PatchlineComponent *c : patchlineComponents) {
        int segment = -1;
        if (band_selects(c->hitTestRectangle(rubberBand, &segment), *c, shift))
            patchlineSelection.addToSelection(c);
    }
}

void PatcherComponent::mouseUp(const juce::MouseEvent &e) {
    stopAutoScroll();
    if (lockedPress) {
        canvasReleaseLocked(e);
        return;
    }
    const bool band = rubberBandActive;
    // Copied now because the area is repainted below, after the band's flags have been cleared.
    const juce::Rectangle<int> bandArea = rubberBand.expanded(1);
    rubberBandActive = rubberBandStarted = false;
    // A release that ends the cord returns here and skips endPress. A segmented cord released
    // without ctrl goes on, with newCord still set, so the explorer and the cord hover below are
    // passed over.
    if (newCord && canvasReleaseCord(e)) return;
    bool stop = false, setPending = false;
    if (!newCord) {
        maybeOpenExplorer(e, band);
        if (press.kind == 0 && e.mods.isCtrlDown()) stop = !pressChangedSelection;
        if (press.kind == 0 && e.mods.isRightButtonDown()) {
            setPending = !rightClickPending;
            rightClickPending = false;
            stop = stop || setPending;
        }
    }
    if (band && e.mods.isCtrlDown()) toggleScaling();
    // Read before forgetSegment and endPress clear the state it depends on. The content bounds are
    // updated only after endPress has dropped holdBounds.
    const bool segmentDragged = isDraggingSegment();
    if (segmentDragged) forgetSegment();
    content->repaint(content->getLocalArea(world.get(), bandArea));
    endPress();
    if (segmentDragged) updateContentBounds();
    if (setPending) rightClickPending = true;
    if (stop) return;
    int segment = -1;
    PatchlineComponent *cord = newCord ? nullptr : hitTestPatchlines(e, segment);
    setHover(cord ? 5 : 0, cord, cord ? segment : 0);
    if (cord) raise(&PatcherComponentListener::patchlineMouseUp);
}

// A release in a locked view: a right click arms the next one; ctrl toggles the lock.
void PatcherComponent::canvasReleaseLocked(const juce::MouseEvent &e) {
    mouseDownOnCanvas = false;
    if (e.mods.isRightButtonDown()) {
        rightClickPending = !rightClickPending;
        if (rightClickPending) return;
    }
    if (e.mods.isCtrlDown() && view && zgetfn(view, S("updatecommand")))
        object_method(view, S("updatecommand"), S("edit"));
}

// Answers whether the release ends here (the cord connected or abandoned).
bool PatcherComponent::canvasReleaseCord(const juce::MouseEvent &e) {
    // A segmented cord survives the release and waits for the next press to add a bend or connect.
    // Otherwise ctrl abandons the cord and a plain release tries to complete it.
    if (!e.mods.isCtrlDown() && segmentedCord) return false;
    if (e.mods.isCtrlDown())
        endCordDrag();
    else
        completeCord(e);
    mouseDownOnCanvas = false;
    return true;
}

// A double click on the empty canvas, quick and without modifiers, asks the view for the object
// explorer at the point; it ends the transaction of an open-rectangle drag otherwise.
void PatcherComponent::maybeOpenExplorer(const juce::MouseEvent &e, bool band) {
    t_object *controller = controller_of(patcher);
    // An open transaction means this release finishes a drag, so it is closed and the explorer is
    // not considered.
    if (controller && jpatchercontroller_currenttransaction(controller)) {
        jpatchercontroller_endtransaction(controller);
        return;
    }
    const auto boxKind = [](int kind) { return kind >= 1 && kind <= 4; };
    if (band || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown() ||
        boxKind(press.kind) || boxKind(press.previousKind) || e.getNumberOfClicks() != 2 ||
        e.getLengthOfMousePress() >= juce::MouseEvent::getDoubleClickTimeout() || !view ||
        !zgetfn(view, S("explorer")))
        return;
    juce::Point<double> at = canvasOf(e);
    double grid[2] = {0, 0};
    if (object_attr_getlong(view, S("gridsnap")) &&
        object_attr_getdouble_array(patcher, S("gridsize"), 2, grid) == 2) {
        // Rounds to the nearest grid line: with a spacing of 15, x = 52 becomes 45 and x = 53
        // becomes 60. A spacing of zero leaves its axis unsnapped and avoids a division by zero.
        if (grid[0] > 0) at.x = std::round(at.x / grid[0]) * grid[0];
        if (grid[1] > 0) at.y = std::round(at.y / grid[1]) * grid[1];
    }
    t_atom point[2];
    atom_setfloat(point, at.x);
    atom_setfloat(point + 1, at.y);
    t_atom rv;
    object_method_typed(view, S("explorer"), 2, point, &rv);
}

void PatcherComponent::autoScroll(const juce::MouseEvent &e) {
    const juce::Point<int> p = viewport->getLocalPoint(e.eventComponent, e.getPosition());
    const int w = viewport->getMaximumVisibleWidth(), h = viewport->getMaximumVisibleHeight();
    if (p.x > 0 && p.x < w && p.y > 0 && p.y < h) {
        stopAutoScroll();
        return;
    }
    // During a scroll animation the next step counts from where the animation will end, not from
    // the position it is passing through.
    const juce::Point<int> from =
        viewport->isAnimating() ? viewport->getAnimationTarget() : viewport->getViewPosition();
    // Content smaller than the view gives a limit of 0, which keeps the range valid for jlimit.
    const int limitX = std::max(0, content->getWidth() - w);
    const int limitY = std::max(0, content->getHeight() - h);
    viewport->setViewPosition(juce::jlimit(0, limitX, from.x + scroll_step(p.x, w)),
                              juce::jlimit(0, limitY, from.y + scroll_step(p.y, h)));
    // The event and the pointer's place in the viewport are kept so that autoScrollTick can replay
    // the drag without a new mouse move.
    autoScrollEvent = std::make_unique<juce::MouseEvent>(e);
    autoScrollTarget = e.eventComponent;
    autoScrollAt = p;
    autoScrollDue = uiclock_now() + kAutoScrollRepeatMs;
    if (!autoScrollTimer) autoScrollTimer = std::make_unique<AutoScrollRepeat>(*this);
    if (!autoScrollTimer->isTimerRunning()) autoScrollTimer->startTimer(kAutoScrollRepeatMs);
}

void PatcherComponent::autoScrollTick() {
    juce::Component *target = autoScrollTarget.getComponent();
    if (!target || !autoScrollEvent) {
        stopAutoScroll();
        return;
    }
    // The signed difference keeps the comparison right when the clock's counter wraps around. A
    // real drag event pushes the due time back, so a tick arriving too soon after one does
    // nothing.
    if (static_cast<juce::int32>(uiclock_now() - autoScrollDue) < 0) return;
    // The pointer is fixed in the viewport while the content slides beneath it, so its position in
    // the target is worked out anew each time.
    const juce::Point<int> at = target->getLocalPoint(viewport.get(), autoScrollAt);
    // A separate copy is needed: the drag leads back into autoScroll, which replaces
    // autoScrollEvent or, through stopAutoScroll, frees it.
    const juce::MouseEvent repeat = autoScrollEvent->withNewPosition(at);
    target->mouseDrag(repeat);
}

void PatcherComponent::stopAutoScroll() {
    // The timer object is kept for the next drag; only the stored event and target are let go.
    if (autoScrollTimer) autoScrollTimer->stopTimer();
    autoScrollTarget = nullptr;
    autoScrollEvent.reset();
}
