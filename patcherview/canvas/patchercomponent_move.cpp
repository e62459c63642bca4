// patcher component, moving boxes: a gesture takes the boxes' rectangles at its start, moves them
// through the patcher's controller by offsets from there, and is one undoable transaction.
#include "patcherview/patchercomponent.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <unordered_set>

#include "patcher/elementlabels.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/dragtranslation.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/view/zoomable.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_boxgeometry.h"
#include "vek_jpatcher.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr double kAxisLock = 10.0; // shift drops the smaller offset below this

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

// Reads either of a box's two rectangles, patching or presentation, as named by the caller.
t_rect rect_of(t_object *box, t_symbol *which) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, which, 4, r);
    return {r[0], r[1], r[2], r[3]};
}

} // namespace

t_symbol *PatcherComponent::gestureRectName() const {
    return S(presentation ? "presentation_rect" : "patching_rect");
}

void PatcherComponent::beginMovingSelection(bool startedByMouse) {
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    // The array is allocated by this call because atoms is null, and it is freed below. That is
    // fine once beginMoving returns, since it keeps the box components and not the atoms.
    boxSelection.getAsAtoms(&n, &atoms);
    beginMoving(n, atoms, "Move", startedByMouse);
    sysmem_freeptr(atoms);
}

void PatcherComponent::beginMoving(t_atom_long count, const t_atom *boxes, const char *verb,
                                   bool startedByMouse) {
    // A second call during a move ends that move and starts nothing.
    if (moving) {
        endMoving();
        return;
    }
    t_object *controller = controller_of(patcher);
    // A transaction that is already open is joined rather than replaced, so a caller can give a
    // larger operation its own undo label.
    if (controller && !jpatchercontroller_currenttransaction(controller)) {
        const char *noun = nullptr;
        elementlabel_lookup(S("things"), S(count == 1 ? "box" : "boxes"), &noun);
        char name[256];
        std::snprintf(name, sizeof name, "%s %s", verb, noun ? noun : "");
        jpatchercontroller_begintransaction(controller, name);
    }
    takeDraggedBoxes(count, boxes);
    // Set before the listeners are told, so they already see the move as running with its boxes
    // gathered.
    moving = firstMoveStep = true;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->boxMoveStarted(*this, startedByMouse);
    if (view) object_notify(view, S("startmoveboxes"), nullptr);
    holdBounds = true;
}

void PatcherComponent::takeDraggedBoxes(t_atom_long count, const t_atom *boxes) {
    std::vector<t_jbox *> found;
    // Walks the atoms backwards, so draggedBoxes holds the boxes in the reverse of the order
    // given. An atom is either a box's name, looked up in the patcher, or the box object itself;
    // those without a component in this view are skipped.
    for (t_atom_long i = count; i-- > 0;) {
        t_object *box = boxes[i].a_type == ATOM_SYM
                            ? reinterpret_cast<t_object *>(jpatcher_getnamedbox(
                                  reinterpret_cast<t_jpatcher *>(patcher),
                                  atom_getsym(const_cast<t_atom *>(boxes + i))))
                            : static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(boxes + i)));
        BoxComponent *c = box ? getBoxComponent(box) : nullptr;
        if (!c) continue;
        const t_rect r = rect_of(box, gestureRectName());
        auto &props = c->getProperties();
        // The start rectangle is stored on the component, and moveBoxes computes each position
        // from it. finishGesture removes these properties again.
        props.set(componentproperty::startX, r.x);
        props.set(componentproperty::startY, r.y);
        props.set(componentproperty::startWidth, r.width);
        props.set(componentproperty::startHeight, r.height);
        props.set(componentproperty::sizingBox, true);
        draggedBoxes.push_back(c);
        found.push_back(reinterpret_cast<t_jbox *>(box));
    }
    // All the rectangles are saved in one call before anything moves, so undo returns to the start
    // of the gesture and not to some step within it.
    if (t_object *controller = controller_of(patcher))
        jpatchercontroller_saveboxrects(controller, static_cast<t_atom_long>(found.size()),
                                        found.data(), gestureRectName());
}

// The offsets are totals from the start of the gesture, not steps. A box that started at x = 100
// and gets 10 and then 25 ends at 125, not 135.
void PatcherComponent::moveBoxes(double dx, double dy) {
    if (draggedBoxes.empty()) return;
    if (juce::ModifierKeys::currentModifiers.isShiftDown()) {
        // With shift, offsets of 40 and 6 become 40 and 0, while 40 and 15 both stay. When the two
        // are equal in size, dy is the one that may be dropped.
        double &smaller = std::abs(dx) < std::abs(dy) ? dx : dy;
        if (std::abs(smaller) < kAxisLock) smaller = 0;
    }
    t_symbol *which = gestureRectName();
    // A fresh duplicate carries its other rectangle along by the same step.
    t_symbol *other =
        movingDuplicate ? S(presentation ? "patching_rect" : "presentation_rect") : nullptr;
    const bool patchingMoves = !presentation || movingDuplicate;
    t_object *first = draggedBoxes.front()->getBox();
    static t_symbol *const patchingRect = gensym("patching_rect");
    // Always the patching rectangle, since the cords' bends are shifted by its change even when
    // the gesture works on the presentation rectangle. The first box stands for all of them, as
    // they move together.
    const t_rect firstBefore = rect_of(first, patchingRect);
    std::vector<t_object *> cords;
    if (patchingMoves) {
        std::vector<t_object *> boxes;
        for (BoxComponent *c : draggedBoxes)
            boxes.push_back(c->getBox());
        cords = getCordsBetween(boxes);
    }
    t_object *controller = controller_of(patcher);
    // Saved before the ends move, since moving them also lines up the cords' end bends.
    if (firstMoveStep && !cords.empty())
        jpatchercontroller_savemidpoints(controller, static_cast<t_atom_long>(cords.size()),
                                         cords.data());
    // Lives to the end of the function, so the cords are followed only after their bends have been
    // shifted as well.
    const CordHold hold(*this);
    // Must be paired with jpatcher_endmarkmoved below, so the whole group of rectangle changes
    // lies between the two calls.
    jpatcher_beginmarkmoved(patcher);
    for (BoxComponent *c : draggedBoxes) {
        auto *box = reinterpret_cast<t_jbox *>(c->getBox());
        const auto &props = c->getProperties();
        // Needed only for a duplicate. No start values are stored for the other rectangle, so it
        // is moved by this step's difference: if the main one goes from 110 to 125, the other
        // moves by 15.
        const t_rect before = other ? rect_of(c->getBox(), which) : t_rect{};
        const t_rect r{static_cast<double>(props[componentproperty::startX]) + dx,
                       static_cast<double>(props[componentproperty::startY]) + dy,
                       props[componentproperty::startWidth], props[componentproperty::startHeight]};
        jpatchercontroller_setboxrect_rect(r, box, controller, 0, which);
        if (!other) continue;
        t_rect carried = rect_of(c->getBox(), other);
        carried.x += r.x - before.x;
        carried.y += r.y - before.y;
        jpatchercontroller_setboxrect_rect(carried, box, controller, 0, other);
    }
    jpatcher_endmarkmoved(patcher);
    raise(&PatcherComponentListener::boxMoved);
    // A listener may have freed some of the cords in the step.
    std::erase_if(cords, [](t_object *cord) { return !object_valid(cord); });
    const t_rect firstAfter = rect_of(first, patchingRect);
    // The shift is the distance the first box really moved in this step, read back from its
    // rectangle, and not dx and dy, which count from the start of the gesture.
    jpatchercontroller_offsetmidpoints(static_cast<t_atom_long>(cords.size()), cords.data(),
                                       firstAfter.x - firstBefore.x, firstAfter.y - firstBefore.y);
    // From here on the bends are not saved again, so undo keeps their positions from before the
    // first step.
    firstMoveStep = false;
}

// Gathers the cords a step changes and follows each once when the step ends, on any way out.
PatcherComponent::CordHold::CordHold(PatcherComponent &component) : owner(component) {
    owner.holdCords = true;
}

PatcherComponent::CordHold::~CordHold() {
    // The flag is cleared before the list is worked through, so gathering is over when the change
    // messages go out.
    owner.holdCords = false;
    owner.followHeldCords();
}

// A cord's change message may remove cords: each is taken off the list before it is followed.
void PatcherComponent::followHeldCords() {
    // Sorting brings repeats together for unique to remove, so a cord with both ends on moved
    // boxes is followed once.
    std::sort(heldCords.begin(), heldCords.end());
    heldCords.erase(std::unique(heldCords.begin(), heldCords.end()), heldCords.end());
    // Emptiness is checked afresh each time because cordChanged may shorten the list; an iterator
    // or a stored count could go stale.
    while (!heldCords.empty()) {
        PatchlineComponent *c = heldCords.back();
        heldCords.pop_back();
        c->cordChanged();
    }
}

// One pass over the cords, each end looked up in a set of the boxes: a drag step of many boxes
// asks this at every step.
std::vector<t_object *>
PatcherComponent::getCordsBetween(const std::vector<t_object *> &boxes) const {
    // A cord counts only if both of its ends are in the set. One that leads to a box outside it is
    // left out, so its bends stay where they are.
    const std::unordered_set<t_object *> among(boxes.begin(), boxes.end());
    std::vector<t_object *> cords;
    for (t_object *cord = jpatcher_get_firstline(patcher); cord;
         cord = jpatchline_get_nextline(cord))
        if (among.count(jpatchline_get_box1(cord)) && among.count(jpatchline_get_box2(cord)))
            cords.push_back(cord);
    return cords;
}

void PatcherComponent::endMoving() {
    if (moving) {
        // Listeners hear of the end while moving is still true and the dragged boxes are still
        // listed.
        raise(&PatcherComponentListener::boxMoveEnded);
        moving = false;
    }
    if (view) object_notify(view, S("endmoveboxes"), nullptr);
    // Runs even when no move was in progress, so the transaction and holdBounds are cleared either
    // way.
    finishGesture();
}

juce::Rectangle<double> PatcherComponent::draggedSpan() const {
    juce::Rectangle<double> span;
    for (BoxComponent *c : draggedBoxes) {
        const juce::Rectangle<double> r = c->getBoxRect();
        // The first rectangle replaces the empty start value. A union with that would stretch the
        // span to the canvas origin.
        span = span.isEmpty() ? r : span.getUnion(r);
    }
    return span;
}

void PatcherComponent::finishGesture() {
    // The span and the dragged flag are taken first, because the list they come from is emptied
    // below.
    const juce::Rectangle<double> span = draggedSpan();
    const bool dragged = !draggedBoxes.empty();
    for (BoxComponent *c : draggedBoxes)
        dragtranslation_settle(*c);
    for (PatchlineComponent *c : patchlineComponents)
        if (c->isTransformed()) dragtranslation_settle(*c);
    for (BoxComponent *c : draggedBoxes)
        for (const auto *id : {&componentproperty::sizingBox, &componentproperty::startX,
                               &componentproperty::startY, &componentproperty::startWidth,
                               &componentproperty::startHeight, &componentproperty::startFontsize})
            c->getProperties().remove(*id);
    draggedBoxes.clear();
    // Ends the transaction even if no box was dragged, so none stays open after the gesture.
    if (t_object *controller = controller_of(patcher))
        jpatchercontroller_endtransaction(controller);
    // Must be cleared before the content bounds are updated below.
    holdBounds = false;
    if (!dragged) return;
    const juce::Point<double> origin = visibleCanvasOrigin();
    const double zoom = zoomContext->zoom;
    // Viewport pixels are divided by the zoom to get canvas units: 800 pixels at zoom 2 show 400
    // units.
    const juce::Rectangle<double> visible(origin.x, origin.y,
                                          viewport->getMaximumVisibleWidth() / zoom,
                                          viewport->getMaximumVisibleHeight() / zoom);
    // If any part of the moved boxes is in sight, the view stays put and only the bounds are
    // refreshed. Otherwise it scrolls to them.
    if (!span.isEmpty() && span.intersects(visible))
        updateContentBounds();
    else
        scrollViewToShow(span, true);
}

void PatcherComponent::scrollViewToShow(juce::Rectangle<double> canvas, bool animate) {
    // Comes first so that the scroll range already covers the place to be shown.
    updateContentBounds();
    const juce::Point<double> origin = visibleCanvasOrigin();
    const double zoom = zoomContext->zoom;
    const double w = viewport->getMaximumVisibleWidth() / zoom,
                 h = viewport->getMaximumVisibleHeight() / zoom;
    double x = origin.x, y = origin.y;
    // Right before left and bottom before top, so the top left corner wins when the rectangle is
    // larger than the view. With 400 units visible from 0, a span of 300 to 500 scrolls to 100; a
    // span of 100 to 700 first gives 300 and then goes back to 100.
    if (canvas.getRight() > x + w) x = canvas.getRight() - w;
    if (canvas.getX() < x) x = canvas.getX();
    if (canvas.getBottom() > y + h) y = canvas.getBottom() - h;
    if (canvas.getY() < y) y = canvas.getY();
    scrollTo(x, y, animate);
}

t_errcode PatcherComponent::getDraggedBoxesAsAtoms(t_atom_long *count, t_atom **atoms) const {
    if (!count || !atoms) return VEK_ERR_GENERIC;
    const auto n = static_cast<t_atom_long>(draggedBoxes.size());
    // A null array is allocated here and becomes the caller's to free with sysmem_freeptr. A given
    // array must hold all the boxes, with its capacity passed in count; if it is too small,
    // nothing is written. With no boxes and no array, the result is a null array, a count of 0 and
    // no error.
    if (!*atoms) {
        *atoms = n ? static_cast<t_atom *>(sysmem_newptr(n * sizeof(t_atom))) : nullptr;
        if (n && !*atoms) return VEK_ERR_GENERIC;
    } else if (*count < n) {
        return VEK_ERR_GENERIC;
    }
    for (t_atom_long i = 0; i < n; ++i)
        atom_setobj(*atoms + i, draggedBoxes[static_cast<size_t>(i)]->getBox());
    *count = n;
    return VEK_ERR_NONE;
}
