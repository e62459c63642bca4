// patcher component, the mouse on boxes: in an unlocked view a press on a box selects it, starts
// a cord from an iolet or takes a size handle, and a drag moves, alt-duplicates or resizes; the
// object itself gets the mouse in a locked view and while it has unlocked interaction. Moving
// the mouse over boxes keeps the hover, the left-edge button and the grow box up to date.
#include <cmath>

#include "patcher/jpatchercontroller.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr int kDuplicateDistance = 4; // whole pixels an alt-drag goes before it copies
constexpr double kEdgeMinHeight = 8.0;
constexpr double kEdgeMaxWidth = 8.0;
constexpr double kEdgeWidthRatio = 0.2;

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

t_jbox *jbox_of(const BoxComponent &c) {
    return reinterpret_cast<t_jbox *>(c.getBox());
}

bool interacting(t_object *view) {
    return view && object_attr_getlong(view, S("unlockedinteraction")) != 0;
}

void set_interacting(t_object *view, bool on) {
    if (view) object_attr_setlong(view, S("unlockedinteraction"), on ? 1 : 0);
}

bool any_modifier(const juce::ModifierKeys &mods) {
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

void hide_overlays(PatcherComponent &pc) {
    pc.removeInspectorButton();
    pc.removeCircleMenu(false);
}
void show_button(PatcherComponent &pc, BoxComponent &box) {
    pc.showInspectorButton(box);
}
void show_wheel(PatcherComponent &pc, BoxComponent &box) {
    pc.showCircleMenu(box);
}
void box_only(BoxComponent &) {}
void nothing() {}
void quick_reference(BoxComponent &, int, int) {}

// A box takes the hover button when its view flag C marks it as a drag target, or its object
// says so.
bool is_drag_target(const BoxComponent &c) {
    t_jbox *b = jbox_of(c);
    return b->b_viewflagc || (zgetfn(c.getBox(), S("dragtarget")) &&
                              object_method(c.getBox(), S("dragtarget")) != nullptr);
}

} // namespace

PatcherPointerHooks &patchercomponent_pointerhooks() {
    static PatcherPointerHooks hooks{show_button, show_wheel, hide_overlays,
                                     box_only,    nothing,    quick_reference};
    return hooks;
}

bool circlemenu_hittest_boxedge(double x, double y, double width, double height) {
    if (height < kEdgeMinHeight) return false;
    const double strip = std::min(kEdgeMaxWidth, width * kEdgeWidthRatio);
    return x >= 0 && x < strip && y >= height * 0.25 && y <= height * 0.75;
}

void PatcherComponent::removeHoverOverlays() {
    patchercomponent_pointerhooks().removeoverlays(*this);
}

bool PatcherComponent::boxMouseEnter(const juce::MouseEvent &, BoxComponent &) {
    if (locked) return true;
    raise(&PatcherComponentListener::boxEntered);
    return false;
}

bool PatcherComponent::boxMouseMove(const juce::MouseEvent &e, BoxComponent &box) {
    if (locked) {
        if (hover.kind == 6) setHover(0, nullptr, 0);
        return true;
    }
    if (newCord) {
        dragCordEnd(worldOf(e));
        return false;
    }
    const juce::Point<double> at = canvasOf(e);
    t_atom_long kind = 0, index = 0;
    jbox_hittest_view(jbox_of(box), view, &kind, &index, at.x, at.y);
    int segment = -1;
    PatchlineComponent *cord = kind <= JBOX_HIT_BODY ? hitTestPatchlines(e, segment) : nullptr;
    if (cord)
        setHover(5, cord, segment);
    else
        setHover(static_cast<int>(kind), &box, static_cast<int>(index));
    if (kind == JBOX_HIT_BODY) raise(&PatcherComponentListener::boxMouseMoved);
    updateHoverButton(e, box, static_cast<int>(kind));
    updateGrowBox(box, e.getEventRelativeTo(&box).getPosition(), static_cast<int>(kind), e.mods);
    return false;
}

// The inspector button or the circle menu at the left edge of a lone hovered box.
void PatcherComponent::updateHoverButton(const juce::MouseEvent &e, BoxComponent &box,
                                         int hitKind) {
    PatcherPointerHooks &hooks = patchercomponent_pointerhooks();
    const bool qualifies =
        is_drag_target(box) &&
        (!presentation || (editingBox == &box && object_classname(box.getBox()) == S("newobj")));
    const juce::Rectangle<double> r = box.getBoxRect();
    const juce::Point<double> at = canvasOf(e);
    if (!qualifies || hitKind != JBOX_HIT_BODY || any_modifier(e.mods) ||
        boxSelection.getNumSelected() > 1 ||
        !circlemenu_hittest_boxedge(at.x - r.getX(), at.y - r.getY(), r.getWidth(),
                                    r.getHeight())) {
        hooks.removeoverlays(*this);
        return;
    }
    if (preferences_getchar("buttonfirst")) {
        hooks.removeoverlays(*this);
        hooks.showinspectorbutton(*this, box);
    } else {
        hooks.showcirclemenu(*this, box);
    }
}

bool PatcherComponent::boxMouseDown(const juce::MouseEvent &e, BoxComponent &box, int hitKind,
                                    int hitIndex, bool textClick) {
    juce::Component::SafePointer<BoxComponent> alive(&box);
    startPress(e);
    lockedPress = locked;
    if (view) object_notify(view, S("startdrag"), nullptr);
    const bool iolet = hitKind == JBOX_HIT_INLET || hitKind == JBOX_HIT_OUTLET;
    const bool offered = locked || e.mods.isCtrlDown() || (interactionBox == &box && !iolet);
    if (offered && !newCord && hitKind != 4) {
        if (jbox_of(box)->b_ignoreclick) return false;
        if (unlockedInteraction(e, box)) {
            if (editingBox) endEditBox();
            return true;
        }
    }
    if (locked) return false; // a locked box the object does not take has nothing to edit
    BoxComponent *target = &box;
    const bool editingThis = editingBox == &box;
    if (editingBox && (hitKind != 4 || !editingThis)) {
        BoxComponent *remade = endEditBox();
        if (editingThis && hitKind != 3) target = remade;
    }
    if (!target || (target == &box && !alive)) return false;
    if (alive)
        boxPressOn(e, *target, hitKind, hitIndex, textClick);
    else
        boxPressOn(pressOn(e, *target), *target, hitKind, hitIndex, textClick);
    return false;
}

// The editing part of a press on a box: what was hit goes into the press record, then an iolet
// starts a cord and a body or handle selects.
void PatcherComponent::boxPressOn(const juce::MouseEvent &e, BoxComponent &box, int hitKind,
                                  int hitIndex, bool textClick) {
    BoxComponent *target = &box;
    if (hitKind == JBOX_HIT_NOTHING && boxPressNothing(e, target, hitKind, hitIndex)) return;
    press.kind = hitKind;
    press.index = hitIndex;
    press.component = pressedBox = target;
    setHover(hitKind, target, hitIndex);
    press.mods = e.mods;
    duplicated = false;
    setDuplicated(false);
    if (hitKind == JBOX_HIT_INLET || hitKind == JBOX_HIT_OUTLET)
        boxPressIolet(e, *target, hitKind, hitIndex);
    else if (hitKind == JBOX_HIT_BODY || hitKind == 4)
        boxPressSelect(e, *target, textClick);
    lastMouse = worldOf(e);
}

// The press again on the box component that took the place of the one pressed (a box whose text
// edit made it anew), at the same canvas point.
juce::MouseEvent PatcherComponent::pressOn(const juce::MouseEvent &e, BoxComponent &c) const {
    const juce::Point<float> at =
        zoomContext->canvasToComponent(pressCanvas.x, pressCanvas.y, c).toFloat();
    return juce::MouseEvent(e.source, at, e.mods, e.pressure, e.orientation, e.rotation, e.tiltX,
                            e.tiltY, &c, &c, e.eventTime, at, e.mouseDownTime,
                            e.getNumberOfClicks(), false);
}

// The object takes an offered press when its box is hit there as in a locked view;
// "unlockedinteraction" then stays set until the release.
bool PatcherComponent::unlockedInteraction(const juce::MouseEvent &e, BoxComponent &box) {
    set_interacting(view, true);
    const juce::Point<double> at = canvasOf(e);
    t_atom_long kind = 0, index = 0;
    jbox_hittest_view(jbox_of(box), view, &kind, &index, at.x, at.y);
    if (kind != JBOX_HIT_NOTHING) return true;
    set_interacting(view, false);
    return false;
}

// A press the box component found nothing under: a cord being made ends or bends there; else the
// box is hit-tested again, and a cord under the point takes the press. Answers whether the
// press ends here.
bool PatcherComponent::boxPressNothing(const juce::MouseEvent &e, BoxComponent *&box, int &hitKind,
                                       int &hitIndex) {
    deleteSizingComponent();
    removeHoverOverlays();
    if (newCord) {
        if (e.mods.isCtrlDown() || box == interactionBox) {
            endCordDrag();
        } else {
            dragCordEnd(worldOf(e));
            if (hover.kind == 2 || hover.kind == 3)
                completeCord(e);
            else
                insertSegment(worldOf(e));
        }
        return true;
    }
    const juce::Point<double> at = canvasOf(e);
    t_atom_long kind = 0, index = 0;
    jbox_hittest_view(jbox_of(*box), view, &kind, &index, at.x, at.y);
    const bool iolet = kind == JBOX_HIT_INLET || kind == JBOX_HIT_OUTLET;
    if (iolet && !getLayer(Layer::patchline).isVisible()) kind = JBOX_HIT_BODY;
    int segment = -1;
    if (kind != JBOX_HIT_INLET && kind != JBOX_HIT_OUTLET)
        if (PatchlineComponent *cord = hitTestPatchlines(e, segment)) {
            patchlinePress(e, *cord, segment);
            return true;
        }
    hitKind = static_cast<int>(kind);
    hitIndex = static_cast<int>(index);
    return false;
}

// An outlet, or an inlet with the left button, starts a cord (segmented at once, a plain one
// when the mouse moves); an inlet with the right button shows the quick reference.
void PatcherComponent::boxPressIolet(const juce::MouseEvent &e, BoxComponent &box, int hitKind,
                                     int hitIndex) {
    const bool right = e.mods.isRightButtonDown();
    if (hitKind == JBOX_HIT_OUTLET || (!right && cordsFromInlets)) {
        boxSelection.deselectAll();
        patchlineSelection.deselectAll();
        const bool segmented = (preferences_getchar("segpatchcords") != 0) != e.mods.isShiftDown();
        setSegmentedCord(segmented);
        if (segmented)
            startCord(box.getBox(), hitIndex, hitKind == JBOX_HIT_OUTLET);
        else
            pendingCordStart = true;
        return;
    }
    if (right)
        patchercomponent_pointerhooks().showquickreference(
            box, e.mods.isAltDown() ? 3 : 0, hitKind == JBOX_HIT_INLET ? hitIndex : 0);
}

void PatcherComponent::boxPressSelect(const juce::MouseEvent &e, BoxComponent &box,
                                      bool textClick) {
    raise(&PatcherComponentListener::boxMouseDown);
    const bool selected = boxSelection.isSelected(&box);
    if (e.mods.isShiftDown()) {
        if (!selected) {
            boxSelection.addToSelection(&box);
            justSelectedByShift = true;
        }
        return;
    }
    if (!selected) {
        boxSelection.deselectAll();
        patchlineSelection.deselectAll();
        boxSelection.addToSelection(&box);
    }
    const bool onClick = preferences_getchar(presentation ? "selecttextonclick_presentation"
                                                          : "selecttextonclick_patching") != 0;
    if ((selected || onClick) && !any_modifier(e.mods) && textClick) editOnRelease = true;
}

bool PatcherComponent::boxMouseDrag(const juce::MouseEvent &e, BoxComponent &) {
    if (isCurrentlyBlockedByAnotherModalComponent()) return false;
    if (interacting(view)) return true;
    if (lockedPress) return false;
    autoScroll(e);
    const juce::Point<int> at = worldOf(e);
    if (at == lastMouse) return false;
    const juce::Point<double> offset = canvasOf(e) - pressCanvas;
    BoxComponent *pressed = pressedBox.getComponent();
    if (pendingCordStart && pressed) {
        pendingCordStart = false;
        startCord(pressed->getBox(), press.index, press.kind == JBOX_HIT_OUTLET);
    }
    if (newCord)
        dragCordEnd(at);
    else if (isDraggingSegment())
        dragSegment(at);
    else if (hasActiveHandle())
        dragCordHandle(at);
    else if (press.kind == JBOX_HIT_BODY)
        boxDragBody(e, offset);
    else if (press.kind == 4) {
        if (!sizing) beginSizingSelection(press.index);
        sizeBoxes(offset.x, offset.y);
        pressMoved = true;
    }
    lastMouse = at;
    if (juce::ComponentPeer *peer = getPeer()) peer->performAnyPendingRepaintsNow();
    return false;
}

// A body drag moves the selection; with alt it first copies it, once the mouse has gone far
// enough, and moves the copies.
void PatcherComponent::boxDragBody(const juce::MouseEvent &e, juce::Point<double> offset) {
    if (press.mods.isAltDown() && !duplicated) {
        const juce::Point<int> d = getLocalPoint(e.eventComponent, e.getPosition()) - pressPoint;
        if (static_cast<int>(std::hypot(d.x, d.y)) < kDuplicateDistance) return;
        duplicated = true;
        setDuplicated(true);
        t_object *controller = controller_of(patcher);
        if (controller && !jpatchercontroller_currenttransaction(controller))
            jpatchercontroller_begintransaction_command(S("dup"), controller);
        lastDuplicate = {};
        auto *c = reinterpret_cast<t_jpatchercontroller *>(controller);
        const int kept = c ? c->c_disableoffset : 0;
        if (c) c->c_disableoffset = 1;
        duplicate();
        if (c) c->c_disableoffset = kept;
    }
    if (!moving) beginMovingSelection(true);
    moveBoxes(offset.x, offset.y);
    pressMoved = true;
}

bool PatcherComponent::boxMouseUp(const juce::MouseEvent &e, BoxComponent &box) {
    stopAutoScroll();
    if (interacting(view)) {
        set_interacting(view, false);
        if (view) object_notify(view, S("enddrag"), nullptr);
        mouseDownOnCanvas = false;
        return true;
    }
    juce::Component::SafePointer<BoxComponent> alive(&box);
    const bool cordAtRelease = newCord != nullptr;
    if (newCord && !segmentedCord) completeCord(e);
    if (!newCord && !cordAtRelease && !lockedPress && alive) boxReleaseClick(e, box);
    bool setPending = false;
    if (press.kind == JBOX_HIT_BODY && e.mods.isRightButtonDown() && !e.mods.isAltDown() &&
        !cordAtRelease) {
        if (rightClickPending) {
            rightClickPending = false;
            mouseDownOnCanvas = false;
            return false;
        }
        setPending = true;
    }
    rubberBandActive = editOnRelease = justSelectedByShift = false;
    duplicated = false;
    setDuplicated(false);
    pendingCordStart = false;
    const bool segmentDragged = isDraggingSegment();
    if (segmentDragged) forgetSegment();
    if (t_object *controller = controller_of(patcher))
        if (jpatchercontroller_currenttransaction(controller))
            jpatchercontroller_endtransaction(controller);
    if (sizing) endSizing();
    if (moving) endMoving();
    if (!cordAtRelease) raise(&PatcherComponentListener::boxMouseUp);
    endPress();
    if (segmentDragged) updateContentBounds();
    if (setPending) rightClickPending = true;
    return false;
}

// A click that neither moved, sized nor copied: shift takes back a box it did not just add;
// a plain click leaves the box alone selected, or starts its text editing when asked. A click
// on an inlet shows its quick reference.
void PatcherComponent::boxReleaseClick(const juce::MouseEvent &e, BoxComponent &box) {
    if (press.kind == JBOX_HIT_INLET && !e.mouseWasDraggedSinceMouseDown() &&
        !e.mods.isRightButtonDown()) {
        patchercomponent_pointerhooks().showquickreference(box, press.mods.isAltDown() ? 3 : 0,
                                                           press.index);
        return;
    }
    if (press.kind != JBOX_HIT_BODY || pressMoved || duplicated) return;
    if (e.mods.isShiftDown()) {
        if (!justSelectedByShift) boxSelection.deselect(&box);
        return;
    }
    if (e.mods.isAltDown() || e.mods.isRightButtonDown()) return;
    boxSelection.deselectAll();
    patchlineSelection.deselectAll();
    auto *text = dynamic_cast<TextfieldComponent *>(box.getTextfieldComponent());
    if (editOnRelease && text && !patchercomponent_keyhooks().debuggerholds() &&
        text->beginTextEditing(nullptr))
        return;
    boxSelection.addToSelection(&box);
}

bool PatcherComponent::boxMouseExit(const juce::MouseEvent &, BoxComponent &) {
    setHover(0, nullptr, 0);
    if (interacting(view) || locked) return true;
    content->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
}
