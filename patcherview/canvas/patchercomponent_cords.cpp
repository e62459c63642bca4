// patcher component, patch cords: a cord that follows the mouse until it is connected through the
// patcher's controller or freed, cord segments, cord handles and the deleter button.
#include "runtime/host/atom.h"
#include "patcherview/patchercomponent.h"

#include <algorithm>
#include <vector>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patchlinedeleter.h"
#include "patcherview/canvas/patchlinehandle.h"
#include "patcherview/patchlinecomponent.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_boxgeometry.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr double kTargetReach = 24.0;      // half the square searched for a target
constexpr double kSegmentedReach = 1.0;    // the same while the cord is laid in segments
constexpr double kSegmentedStraight = 5.0; // straight-line threshold of a segmented cord

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *controller_of(t_object *patcher) {
    return object_attr_getobj(patcher, S("controller"));
}

// Takes the arguments by value because object_method_typed wants a writable array. The answer atom
// is dropped, so a caller learns nothing of a failed message.
void send(t_object *cord, const char *selector, std::vector<t_atom> args) {
    t_atom rv;
    object_method_typed(cord, S(selector), static_cast<t_atom_long>(args.size()), args.data(), &rv);
}

int int_attr(t_object *o, const char *name) {
    return narrow_clamped<int>(object_attr_getlong(o, S(name)));
}

// The host allocates the array, so it is copied into the vector and then freed, also when the call
// reports an error. A failed read gives an empty vector.
std::vector<t_atom> attr_atoms(t_object *o, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<t_atom> v;
    if (object_attr_getvalueof(o, S(name), &ac, &av) == 0 && av) v.assign(av, av + ac);
    if (av) sysmem_freeptr(av);
    return v;
}

void set_attr(t_object *o, const char *name, std::vector<t_atom> v) {
    object_attr_setvalueof(o, S(name), static_cast<t_atom_long>(v.size()), v.data());
}

// The end of a cord that stays put while the other follows the mouse.
struct CordEnd {
    // The default index of -1 stands for no iolet, as it does in the arguments of a new cord.
    t_object *box = nullptr;
    int index = -1;
    bool outlet = false;
};

// A cord being made has a box at one end only. If box1 is set the outlet end is fixed; otherwise
// the inlet end at box2 is.
CordEnd fixed_end(t_object *cord) {
    if (t_object *box1 = object_attr_getobj(cord, S("box1")))
        return {box1, int_attr(cord, "outletnum"), true};
    return {object_attr_getobj(cord, S("box2")), int_attr(cord, "inletnum"), false};
}

// Of the boxes within reach of the point that may take the cord's open end, the nearest; null
// when there is none.
t_object *nearest_candidate(t_object *patcher, t_object *view, const CordEnd &fixed, double x,
                            double y, double reach) {
    // The array belongs to this function once it is filled. Each filter then cuts it down in place
    // and lowers count, and the array is freed at the end.
    t_atom *atoms = nullptr;
    t_atom_long count = 0;
    if (jpatcher_getboxatoms(&atoms, patcher, &count) != 0 || !atoms) return nullptr;
    // With the mouse at (100, 60) and a reach of 24 this is the rectangle x 76, y 36, 48 wide and
    // 48 high.
    const t_rect square{x - reach, y - reach, 2 * reach, 2 * reach};
    jpatcher_filter_intersecting(atoms, &count, S("patching_rect"), patcher, &square);
    t_atom excluded;
    // The fixed box is taken out because it often lies nearest to the mouse at the start of a drag
    // and would win the search.
    atom_setobj(&excluded, fixed.box);
    jpatcher_filter_excluding(atoms, &excluded, patcher, 1, &count);
    if (object_attr_getlong(patcher, S("bglocked"))) {
        t_atom zero = atom_oflong(0);
        jpatcher_filter_byattr(atoms, &count, &zero, S("background"), patcher);
    }
    if (fixed.outlet)
        jpatcher_filter_canreceive(atoms, &count, patcher, fixed.box, fixed.index);
    else
        jpatcher_filter_cansend(atoms, &count, patcher, fixed.box, fixed.index);
    t_object *box = nullptr;
    // With no box left after the filters the search is skipped and box stays null.
    if (count > 0) jpatcher_nearestbox(view, patcher, count, atoms, &box, x, y);
    sysmem_freeptr(atoms);
    return box;
}

} // namespace

// The cord begins with one end connected and the other open. It is held in newCord, owned by this
// component, until completeCord hands it to the controller or endCordDrag frees it.
void PatcherComponent::startCord(t_object *box, int index, bool fromOutlet) {
    // An unfinished cord is freed first. This also clears reconnecting and cordTransaction, so
    // dragCordHandle, which sets both before it calls here, first makes sure that no cord is in
    // progress.
    if (newCord) endCordDrag();
    t_atom args[5];
    atom_setobj(args, patcher);
    // Outlet 2 of box B gives patcher, B, 2, null, -1; inlet 2 of B gives patcher, null, -1, B, 2.
    atom_setobj(args + 1, fromOutlet ? box : nullptr);
    atom_setlong(args + 2, fromOutlet ? index : -1);
    atom_setobj(args + 3, fromOutlet ? nullptr : box);
    atom_setlong(args + 4, fromOutlet ? -1 : index);
    newCord = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatchline"), 5, args));
    if (!newCord) return;
    newCordFromOutlet = fromOutlet;
    raise(&PatcherComponentListener::connectionStarted);
    jpatchline_set_straightthresh(newCord, segmentedCord ? kSegmentedStraight : 0.0);
    const juce::Point<int> mouse = world->getMouseXYRelative();
    // The inserted midpoint is the one that follows the mouse. It must exist before dragCordEnd,
    // which moves a midpoint and adds none.
    insertSegment(mouse);
    dragCordEnd(mouse);
    // When the drag began on a handle, that handle goes over to the new cord, so that hit tests
    // and the selection follow the new cord instead of the old one.
    auto *handle = dynamic_cast<PatchlineHandleComponent *>(handleComponent);
    PatchlineComponent *shown = getPatchlineComponent(newCord);
    if (handle && shown) {
        handle->setCord(shown);
        patchlineSelection.selectOnly(shown);
        updatePatchlineHandles();
    }
}

void PatcherComponent::dragCordEnd(juce::Point<int> at) {
    if (!newCord) return;
    const juce::Point<double> canvas = componentToCanvas(at, *world);
    // The moving midpoint is the last one (-1) on a cord from an outlet and the first one (0) on a
    // cord from an inlet. The other cord methods count the same way.
    send(newCord, "setmidpoint",
         {atom_oflong(newCordFromOutlet ? -1 : 0), atom_offloat(canvas.x), atom_offloat(canvas.y)});
    if (reconnecting) send(newCord, "straighten", {atom_oflong(1)});
    findCordTarget(canvas);
}

// The result is left in the hover: kind 2 for an inlet, 3 for an outlet, 0 for no target.
// completeCord connects to whatever the hover holds, so this must run after each move of the
// cord's end.
void PatcherComponent::findCordTarget(juce::Point<double> canvas) {
    if (!newCord) return;
    const CordEnd fixed = fixed_end(newCord);
    t_object *box = nearest_candidate(patcher, view, fixed, canvas.x, canvas.y,
                                      segmentedCord ? kSegmentedReach : kTargetReach);
    t_atom_long index = -1;
    if (box) {
        t_atom a;
        atom_setobj(&a, box);
        jpatcher_nearestiolet(&a, view, fixed.outlet ? 1 : 0, &index, canvas.x, canvas.y);
    }
    // Sorts the two ends into outlet side and inlet side. A cord from inlet 1 of B near outlet 0
    // of A gives out A, n 0, in B, m 1.
    auto *out = reinterpret_cast<t_jbox *>(fixed.outlet ? fixed.box : box);
    auto *in = reinterpret_cast<t_jbox *>(fixed.outlet ? box : fixed.box);
    const t_atom_long n = fixed.outlet ? fixed.index : index;
    const t_atom_long m = fixed.outlet ? index : fixed.index;
    BoxComponent *target = box ? getBoxComponent(box) : nullptr;
    // An answer of -1 is the one taken as permission. The tests before it keep a null box or a
    // missing iolet from reaching jbox_canconnect.
    if (target && index >= 0 && jbox_canconnect(out, n, in, m) == -1)
        setHover(fixed.outlet ? 2 : 3, target, narrow_clamped<int>(index));
    else
        setHover(0, nullptr, 0);
}

// Ends the cord at the hovered iolet, or drops it when the hover is on none. Shift connects and at
// once starts another cord from the same fixed end.
void PatcherComponent::completeCord(const juce::MouseEvent &e) {
    if (!newCord) return;
    auto *target = dynamic_cast<BoxComponent *>(hover.component);
    if (!target || (hover.kind != 2 && hover.kind != 3)) {
        endCordDrag();
        return;
    }
    // A moved end dropped back on its old iolet is no change. As reconnecting is still set,
    // endCordDrag cancels the transaction that removed the old line.
    if (reconnecting && handleComponent && target->getBox() == formerBox &&
        hover.index == formerIndex) {
        endCordDrag();
        return;
    }
    const bool fanOut = e.mods.isShiftDown();
    // Both are read now because newCord is null after a successful connection, while the shift
    // case below still needs the fixed end.
    const CordEnd fixed = fixed_end(newCord);
    const bool fromOutlet = newCordFromOutlet;
    if (!fanOut)
        if (PatchlineComponent *shown = getPatchlineComponent(newCord))
            patchlineSelection.selectOnly(shown);
    // Takes away the midpoint that followed the mouse; the iolet becomes the end of the cord, and
    // the point would otherwise stay as a stray bend.
    send(newCord, "removesegment", {atom_oflong(newCordFromOutlet ? -1 : 0)});
    if (t_object *controller = controller_of(patcher)) {
        jpatchercontroller_setpatcherview(controller, view);
        // On success the cord is no longer ours, and clearing newCord keeps endCordDrag from
        // freeing it. It also makes endCordDrag end the transaction rather than cancel it. On an
        // error newCord stays set and the cord is freed there.
        if (jpatchercontroller_completeconnection_args(controller, newCord,
                                                       reinterpret_cast<t_jbox *>(target->getBox()),
                                                       hover.index) == VEK_ERR_NONE)
            newCord = nullptr;
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    endCordDrag();
    if (!fanOut) {
        updatePatchlineHandles();
        return;
    }
    startCord(fixed.box, fixed.index, fromOutlet);
    // Marks the new cord as segmented so that the coming mouse release, which completes plain
    // cords, leaves it following the mouse.
    segmentedCord = true;
}

// The common end of a cord drag, whether it was connected, dropped or never made. It frees a cord
// that is still ours and closes the transaction that dragCordHandle opened.
void PatcherComponent::endCordDrag() {
    const bool existed = newCord != nullptr;
    if (t_object *cord = newCord) {
        // Cleared before the free, so that code run while the cord is freed finds no cord in
        // progress.
        newCord = nullptr;
        object_free(cord);
    }
    raise(&PatcherComponentListener::connectionEnded);
    t_object *controller = controller_of(patcher);
    // Closes the transaction only if it is the one begun for this cord and is still current; one
    // begun elsewhere is left to its owner.
    if (cordTransaction && controller &&
        jpatchercontroller_currenttransaction(controller) == cordTransaction) {
        jpatchercontroller_setpatcherview(controller, view);
        // A cord still in hand during a move means that the move failed, so cancelling undoes the
        // removal of the old line. A finished move, or a copy, is ended normally.
        if (existed && reconnecting)
            jpatchercontroller_canceltransaction(controller);
        else
            jpatchercontroller_endtransaction(controller);
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    cordTransaction = nullptr;
    reconnecting = false;
}

void PatcherComponent::insertSegment(juce::Point<int> at) {
    if (!newCord) return;
    const juce::Point<double> canvas = componentToCanvas(at, *world);
    send(newCord, "insertsegment",
         {atom_oflong(newCordFromOutlet ? -1 : 0), atom_offloat(canvas.x), atom_offloat(canvas.y)});
}

// Takes back the latest bend and keeps the midpoint at the mouse. With four midpoints, a cord from
// an outlet loses index 2, next to the moving index 3; one from an inlet loses index 1, next to
// the moving index 0. With fewer than two there is no bend to remove.
void PatcherComponent::removeCordSegment() {
    if (!newCord) return;
    const t_atom_long midpoints = object_attr_getlong(newCord, S("nummidpoints"));
    if (midpoints < 2) return;
    send(newCord, "removesegment", {atom_oflong(newCordFromOutlet ? midpoints - 2 : 1)});
}

// While a handle is active its cord is the answer wherever the mouse is, with segment -1.
// Otherwise selected cords are tried before the rest, so a selected cord wins where cords cross.
PatchlineComponent *PatcherComponent::hitTestPatchlines(const juce::MouseEvent &e, int &segment) {
    segment = -1;
    if (auto *handle = dynamic_cast<PatchlineHandleComponent *>(handleComponent))
        return handle->getCord();
    if (!getLayer(Layer::patchline).isVisible()) return nullptr;
    const auto hits = [&e, &segment](PatchlineComponent *c) {
        if (!c || !c->isVisible()) return false;
        const juce::Point<int> p = e.getEventRelativeTo(c).getPosition();
        return c->hitTestPoint(p.x, p.y, &segment);
    };
    for (int i = 0; i < patchlineSelection.getNumSelected(); ++i) {
        auto *c = dynamic_cast<PatchlineComponent *>(patchlineSelection.getSelectedItem(i));
        if (hits(c)) return c;
    }
    for (PatchlineComponent *c : patchlineComponents)
        if (hits(c)) return c;
    // Reset because a test that missed may have written to segment.
    segment = -1;
    return nullptr;
}

void PatcherComponent::patchlinePress(const juce::MouseEvent &e, PatchlineComponent &cord,
                                      int segment) {
    press.component = &cord;
    press.kind = 5;
    press.index = segment;
    press.mods = e.mods;
    raise(&PatcherComponentListener::patchlineMouseDown);
    t_object *controller = controller_of(patcher);
    // The controller counts from one less than the hit test: a press on segment 2 removes number
    // 1. Segment 0 has no such number and falls through to plain selection.
    if (e.mods.isCtrlDown() && segment > 0) {
        if (controller) jpatchercontroller_removesegment(controller, cord.getCord(), segment - 1);
        return;
    }
    if (e.mods.isShiftDown()) {
        if (isComponentSelected(cord))
            patchlineSelection.deselect(&cord);
        else
            patchlineSelection.addToSelection(&cord);
        updatePatchlineHandles();
        return;
    }
    // A right press on a cord already selected keeps the whole selection, so that it can apply to
    // all selected cords.
    if (!(e.mods.isRightButtonDown() && isComponentSelected(cord))) {
        boxSelection.deselectAll();
        patchlineSelection.selectOnly(&cord);
        updatePatchlineHandles();
    }
    if (e.mods.isRightButtonDown()) return;
    // With four midpoints, segments 1 to 3 can be dragged, while a press on 0 or 4 just selects
    // the cord.
    if (segment < 1 || segment >= object_attr_getlong(cord.getCord(), S("nummidpoints"))) return;
    segmentCord = &cord;
    segmentIndex = segment;
    firstSegmentStep = true;
    segmentLastMouse = e.getEventRelativeTo(world.get()).getPosition();
    // Opened only when none is running, and remembered, so that forgetSegment ends this one and no
    // other.
    if (controller && !jpatchercontroller_currenttransaction(controller)) {
        jpatchercontroller_begintransaction_label(S("movesegment"), controller);
        segmentTransaction = jpatchercontroller_currenttransaction(controller);
    }
}

void PatcherComponent::dragSegment(juce::Point<int> at) {
    // The cord may have gone during the drag (an undo, a script).
    if (std::find(patchlineComponents.begin(), patchlineComponents.end(), segmentCord) ==
        patchlineComponents.end())
        return;
    holdBounds = true;
    // The step since the last call, not since the press, so segmentLastMouse has to be updated on
    // each call. Both points are converted before subtracting, which leaves a distance in canvas
    // units.
    const juce::Point<double> offset =
        componentToCanvas(at, *world) - componentToCanvas(segmentLastMouse, *world);
    if (t_object *controller = controller_of(patcher))
        jpatchercontroller_movesegment(controller, segmentCord->getCord(), segmentIndex, offset.x,
                                       offset.y, firstSegmentStep ? 1 : 0);
    firstSegmentStep = false;
    segmentLastMouse = at;
}

// Safe to call with no segment held: each field is simply put back to its idle value.
void PatcherComponent::forgetSegment() {
    t_object *controller = controller_of(patcher);
    if (segmentTransaction && controller &&
        jpatchercontroller_currenttransaction(controller) == segmentTransaction)
        jpatchercontroller_endtransaction(controller);
    segmentTransaction = nullptr;
    segmentCord = nullptr;
    segmentIndex = 0;
    firstSegmentStep = false;
}

// Turns the drag of a handle into a cord drag, once: as soon as newCord is set, boxMouseDrag goes
// to dragCordEnd instead. Without alt the old line is removed and remade with an open end; with
// alt it stays and a second cord is started.
void PatcherComponent::dragCordHandle(juce::Point<int> at) {
    auto *handle = dynamic_cast<PatchlineHandleComponent *>(handleComponent);
    if (reconnecting || newCord || !handle || !handle->getCord() ||
        !dynamic_cast<PatchlineComponent *>(hover.component))
        return;
    const bool copy = juce::ModifierKeys::currentModifiers.isAltDown();
    // Set before startCord, since the dragCordEnd inside it straightens the cord only while
    // reconnecting.
    reconnecting = !copy;
    t_object *controller = controller_of(patcher);
    if (controller && !jpatchercontroller_currenttransaction(controller)) {
        jpatchercontroller_begintransaction_label(S(copy ? "dupconnection" : "moveconnection"),
                                                  controller);
        cordTransaction = jpatchercontroller_currenttransaction(controller);
    }
    segmentedCord = false;
    // Kept for completeCord, which compares them with the drop target to notice a cord put back
    // where it was.
    formerBox = handle->getBox();
    formerIndex = handle->getIoletIndex();
    // Everything the new cord takes over is read here, before the old line is removed below.
    t_object *old = handle->getCord()->getCord();
    // End 1 is the inlet end of the cord: dragging it leaves the box1 outlet fixed, and dragging
    // end 0 leaves the box2 inlet fixed.
    const bool fromOutlet = handle->getEnd() == 1;
    t_object *fixedBox = object_attr_getobj(old, S(fromOutlet ? "box1" : "box2"));
    const auto fixedIndex = int_attr(old, fromOutlet ? "outletnum" : "inletnum");
    auto *paint = static_cast<t_symbol *>(object_method(old, S("tracedestination")));
    const std::vector<t_atom> midpoints = attr_atoms(old, "midpoints");
    const std::vector<t_atom> colour = attr_atoms(old, "color");
    const std::vector<t_atom> hidden = attr_atoms(old, "hidden");
    const std::vector<t_atom> watchpoint = attr_atoms(old, "wiretap_info");
    const bool disabled = object_attr_getlong(old, S("disabled")) != 0;
    if (copy) {
        patchlineSelection.deselectAll();
        updatePatchlineHandles();
    } else if (controller) {
        jpatchercontroller_setpatcherview(controller, view);
        jpatchercontroller_removelines(controller, 1, &old);
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    startCord(fixedBox, fixedIndex, fromOutlet);
    if (!newCord) {
        endCordDrag();
        return;
    }
    if (paint) set_attr(newCord, "defpaintmethod", {atom_ofsym(paint)});
    if (!copy) {
        const juce::Point<double> mouse = componentToCanvas(at, *world);
        // The old bends are kept and the mouse point goes on the open side. Midpoints 10 20 30 40
        // with the mouse at (50, 60) become 10 20 30 40 50 60 from an outlet and 50 60 10 20 30 40
        // from an inlet. This replaces the single midpoint that startCord made.
        std::vector<t_atom> points = midpoints;
        const std::vector<t_atom> here{atom_offloat(mouse.x), atom_offloat(mouse.y)};
        points.insert(fromOutlet ? points.end() : points.begin(), here.begin(), here.end());
        set_attr(newCord, "midpoints", points);
        if (colour.size() == 4) set_attr(newCord, "color", colour);
        set_attr(newCord, "hidden", hidden);
        if (watchpoint.size() == 2 &&
            (atom_getlong(&watchpoint[0]) || atom_getlong(&watchpoint[1])))
            set_attr(newCord, "wiretap_info", watchpoint);
        if (disabled) set_attr(newCord, "disabled", {atom_oflong(1)});
    }
    // Needed again because the midpoints were replaced after startCord had placed the end and
    // looked for a target.
    dragCordEnd(at);
}

// Passing null ends a handle's drag. The field is cleared first because updatePatchlineHandles
// keeps the active handle and adds none while there is one.
void PatcherComponent::setActiveHandle(juce::Component *handle) {
    juce::Component *former = handleComponent;
    handleComponent = handle;
    if (handle || !former) return;
    auto *h = dynamic_cast<PatchlineHandleComponent *>(former);
    // A handle whose cord is gone or no longer selected is destroyed here, so former must not be
    // used after this.
    if (!(h && h->getCord() && isComponentSelected(*h->getCord())))
        std::erase_if(cordHandles, [former](const auto &c) { return c.get() == former; });
    updatePatchlineHandles();
}

// The pointers stay owned by cordHandles and may dangle after the next updatePatchlineHandles.
std::vector<juce::Component *> PatcherComponent::getPatchlineHandles() const {
    std::vector<juce::Component *> shown;
    for (const auto &c : cordHandles)
        shown.push_back(c.get());
    return shown;
}

// Brings the handles in line with the selection: one at each end of a lone selected cord, none in
// presentation or with several selected. Handles that still fit are reused.
void PatcherComponent::updatePatchlineHandles() {
    PatchlineComponent *selected = nullptr;
    if (patchlineSelection.getNumSelected() == 1 && !presentation)
        selected = dynamic_cast<PatchlineComponent *>(patchlineSelection.getSelectedItem(0));
    bool ends[2] = {false, false};
    std::erase_if(cordHandles, [&](const std::unique_ptr<juce::Component> &c) {
        auto *h = static_cast<PatchlineHandleComponent *>(c.get());
        // The active handle survives whatever is selected, because handleComponent still points to
        // it during the drag.
        if (h == handleComponent) {
            h->updateBounds();
            return false;
        }
        if (!selected || h->getCord() != selected) return true;
        ends[h->getEnd()] = true;
        h->updateBounds();
        return false;
    });
    if (!selected || handleComponent) return;
    for (int end = 0; end < 2; ++end) {
        // Only a missing end gets a new handle: if the one at end 1 survived the sweep, just end 0
        // is made.
        if (ends[end]) continue;
        auto handle = std::make_unique<PatchlineHandleComponent>(*this, *selected, end);
        getLayer(Layer::overlay).addAndMakeVisible(*handle);
        handle->updateBounds();
        cordHandles.push_back(std::move(handle));
    }
}

void PatcherComponent::showPatchlineDeleter(const juce::MouseEvent &e, PatchlineComponent &cord) {
    // The former deleter goes first, so there is at most one at a time.
    patchlineDeleter.reset();
    const juce::Point<double> pointer =
        componentToCanvas(e.getEventRelativeTo(this).getPosition(), *this);
    auto deleter = std::make_unique<PatchlineDeleterComponent>(*this, cord, pointer);
    addAndMakeVisible(*deleter);
    deleter->updateBounds();
    patchlineDeleter = std::move(deleter);
}

void PatcherComponent::closePatchlineDeleter() {
    patchlineDeleter.reset();
}
