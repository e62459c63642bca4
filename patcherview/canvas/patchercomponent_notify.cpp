// patcher component, following the document: components made, re-placed, re-ordered, hidden and
// removed as the patcher's box and cord notifications say.
#include "patcherview/patchercomponent.h"

#include "patcher/jpatchline.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/dragtranslation.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchlinecomponent.h"
#include "runtime/host/object.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps the components of a patcher view in step with the patcher's boxes and cords. Notifications
// enter through boxNotify and lineNotify: a new object gets a component, a freed one loses it, and
// other symbols are applied to the component found for the object. Components stand both in a
// table keyed by their object and in a list, and adding and removing must keep the two in
// agreement. A new component is run through the same notification handlers as later changes, so
// both share one path. Work on the content's bounds is put off through a qelem.
t_object *attr_object(t_object *x, const char *name) {
    return object_attr_getobj(x, gensym(name));
}

bool attr_flag(t_object *x, const char *name) {
    return object_attr_getlong(x, gensym(name)) != 0;
}

// A box of this patcher, which the notification may name after it is gone.
bool belongs(t_object *box, t_object *patcher) {
    // Validity is tested first, so that no attribute is read from a box that has been freed.
    return object_valid(box) && attr_object(box, "patcher") == patcher;
}

// A cord belongs by the patcher of its source box.
bool cord_belongs(t_object *cord, t_object *patcher) {
    if (!object_valid(cord)) return false;
    t_object *box1 = attr_object(cord, "box1");
    // A cord without a source box is accepted, as there is no box to tell its patcher by.
    return !box1 || attr_object(box1, "patcher") == patcher;
}

} // namespace

void PatcherComponent::addExistingObjects() {
    // Calls addBox and addCord without the duplicate test of the notify methods, so it expects
    // that none of these objects has a component yet. A second component would take over the table
    // entry while the first stayed in the list.
    for (t_object *b = attr_object(patcher, "firstobject"); b; b = attr_object(b, "nextobject"))
        addBox(b);
    for (t_object *l = attr_object(patcher, "firstline"); l; l = attr_object(l, "nextline"))
        addCord(l);
    // The bounds are brought up to date at once here, without waiting for the qelem that the
    // adding has set.
    updateContentBounds();
    updateBackgroundClicks();
}

void PatcherComponent::boxNotify(t_symbol *what, t_object *box) {
    // gensym gives one pointer for each name, so symbols compare by address and these two need
    // looking up only once.
    static t_symbol *const newobject = gensym("newobject"), *const freed = gensym("free");
    if (what == newobject) {
        // A box that already has a component, for instance from addExistingObjects, is passed
        // over.
        if (belongs(box, patcher) && !getBoxComponent(box)) addBox(box);
    } else if (what == freed) {
        // No test of ownership here: the box may be gone already, and removeBox looks its address
        // up in the table before anything else.
        removeBox(box);
    } else if (BoxComponent *c = getBoxComponent(box)) {
        applyBoxNotification(what, *c);
    }
}

void PatcherComponent::lineNotify(t_symbol *what, t_object *cord) {
    static t_symbol *const newobject = gensym("newobject"), *const freed = gensym("free");
    if (what == newobject) {
        if (cord_belongs(cord, patcher) && !getPatchlineComponent(cord)) addCord(cord);
    } else if (what == freed) {
        removeCord(cord);
    } else if (PatchlineComponent *c = getPatchlineComponent(cord)) {
        applyCordNotification(what, *c);
    }
}

void PatcherComponent::setBoundsPending() {
    // Setting a qelem that is already set adds no second call, so a burst of changes ends in a
    // single bounds update.
    qelem_set(boundsQelem);
}

void PatcherComponent::addBox(t_object *box) {
    // Must be tested before the component is pushed: it catches the step from no boxes to one.
    // removeBox repaints on the way back, after its erase.
    if (boxComponents.empty()) repaint();
    boxSelection.deselectAll();
    patchlineSelection.deselectAll();
    auto *c = new BoxComponent(box, *this);
    boxTable[box] = c;
    boxComponents.push_back(c);
    // Gives the component its first state. "zorder" is what puts it into a layer, so it comes
    // before "hidden" and "presentation", which settle whether it shows and stays selected.
    for (const char *handler : {"canhilite", "zorder", "ignoreclick", "hidden", "presentation"})
        applyBoxNotification(gensym(handler), *c);
    c->updateBounds();
    // Only a box that has a method for it is told of the view.
    if (view && zgetfn(box, gensym("newpatcherview")))
        object_method(box, gensym("newpatcherview"), view);
    setBoundsPending();
}

// A box freed on another thread reaches the views only as an identity: its component goes
// without being painted again, so no fade snapshot is taken of it.
void PatcherComponent::removeBox(t_object *box) {
    const auto it = boxTable.find(box);
    if (it != boxTable.end()) {
        BoxComponent *c = it->second;
        // Whatever still points at the component is cleared before the delete below, or it would
        // be left dangling.
        if (interactionBox == c) interactionBox = nullptr;
        if (editingBox == c) editingBox = nullptr;
        if (BoxSizingComponent *grow = getSizingComponent(); grow && grow->getBoxComponent() == c)
            deleteSizingComponent();
        if (object_valid(box)) fadeOut(*c, canvaspreferences_boxfadetime());
        // Deselected while the component is still alive, since the selection holds plain pointers.
        boxSelection.deselect(c);
        boxTable.erase(it);
        std::erase(boxComponents, c);
        delete c;
    }
    // Reached for an unknown box too; the update is then merely superfluous.
    setBoundsPending();
    if (boxComponents.empty()) repaint();
}

void PatcherComponent::addCord(t_object *cord) {
    auto *c = new PatchlineComponent(*this, cord);
    patchlineTable[cord] = c;
    patchlineComponents.push_back(c);
    // Added invisible: the "hidden" handler on the next line shows the cord if this view should,
    // and sets its bounds then.
    getLayer(Layer::patchline).addChildComponent(c);
    applyCordNotification(gensym("hidden"), *c);
    setBoundsPending();
}

void PatcherComponent::removeCord(t_object *cord) {
    const auto it = patchlineTable.find(cord);
    if (it != patchlineTable.end()) {
        PatchlineComponent *c = it->second;
        // Listeners hear of the removal while the component is still whole and in the table, the
        // last one registered first.
        for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
            (*l)->patchlineComponentRemoved(*this, *c);
        fadeOut(*c, canvaspreferences_boxfadetime());
        patchlineSelection.deselect(c);
        // A cord can stand in heldCords several times, once for each change while cords are held;
        // erasing by value takes out all of them.
        std::erase(heldCords, c);
        patchlineTable.erase(it);
        std::erase(patchlineComponents, c);
        delete c;
    }
    setBoundsPending();
}

// The hidden flag counts only while locked, so an unlocked patching view still shows such a box
// for editing. In presentation a box without the presentation flag is hidden, locked or not.
bool PatcherComponent::boxHiddenInView(t_object *box) const {
    return (locked && attr_flag(box, "hidden")) ||
           (presentation && !attr_flag(box, "presentation"));
}

bool PatcherComponent::cordHiddenInView(t_object *cord) const {
    // Presentation shows no cords at all; elsewhere a cord follows the same rule as a box.
    return presentation || (locked && attr_flag(cord, "hidden"));
}

void PatcherComponent::updateBoxVisibility(BoxComponent &c) {
    const bool shown = !boxHiddenInView(c.getBox());
    c.setVisible(shown);
    if (shown) c.repaint();
}

void PatcherComponent::updateCordVisibility(PatchlineComponent &c) {
    const bool shown = !cordHiddenInView(c.getCord());
    c.setVisible(shown);
    if (shown) c.updateBounds();
}

void PatcherComponent::setComponentInterception(BoxComponent &c) {
    // As with hidden, ignoreclick works only while locked; unlocked, the box must stay clickable
    // to be edited. The children follow the box.
    const bool clicks = !(locked && attr_flag(c.getBox(), "ignoreclick"));
    c.setInterceptsMouseClicks(clicks, clicks);
}

void PatcherComponent::applyBoxNotification(t_symbol *what, BoxComponent &c) {
    t_object *box = c.getBox();
    const auto is = [what](const char *name) { return what == gensym(name); };
    static t_symbol *const patchingRect = gensym("patching_rect");
    static t_symbol *const presentationRect = gensym("presentation_rect");
    static t_symbol *const screenRectChanged = gensym("boxscreenrectchanged");
    if (what == patchingRect || what == presentationRect) {
        // During a move, a box that carries the sizingBox property is left to the drag
        // translation, which is also told whether the box lacks a boxscreenrectchanged method.
        if (moving && c.getProperties()[componentproperty::sizingBox])
            dragtranslation_follow(c, !zgetfn(box, screenRectChanged));
        else
            c.updateBounds();
        setBoundsPending();
    } else if (is("hidden")) {
        updateBoxVisibility(c);
        setBoundsPending();
    } else if (is("canhilite")) {
        // Unlocked, any box may take the focus; locked, only one with canhilite.
        const bool focus = !locked || attr_flag(box, "canhilite");
        c.setWantsKeyboardFocus(focus);
        c.setMouseClickGrabsKeyboardFocus(focus);
    } else if (is("background") || is("zorder")) {
        // A change of background may move the box to another layer, so both symbols need a full
        // placing.
        placeInZOrder(c);
    } else if (is("ignoreclick")) {
        setComponentInterception(c);
    } else if (is("redraw")) {
        c.repaintInset(0.0);
    } else if (is("redrawcontents") || is("color") || is("annotation") || is("inletoutlet")) {
        c.repaint();
    } else if (is("presentation")) {
        c.presentationChanged();
        if (!c.isVisible()) boxSelection.deselect(&c);
    } else if (is("opaque")) {
        c.setOpaque(attr_flag(box, "opaque"));
    } else if (is("useimagebuffer")) {
        dragtranslation_setbuffered(c, attr_flag(box, "useimagebuffer"));
    } else if (is("grabfocus")) {
        // The text field, if there is one, takes the focus in place of the box. Nothing is done
        // when the focus is already inside the target or the target is not on screen.
        juce::Component *target = c.getTextfieldComponent() ? c.getTextfieldComponent() : &c;
        if (!target->hasKeyboardFocus(true) && target->isShowing()) target->grabKeyboardFocus();
    }
}

void PatcherComponent::applyCordNotification(t_symbol *what, PatchlineComponent &c) {
    static t_symbol *const linechanged = gensym("linechanged");
    if (what == linechanged) {
        // While cords are held, the change is only noted and the cord is not recomputed.
        if (holdCords)
            heldCords.push_back(&c);
        else
            c.cordChanged();
        setBoundsPending();
        return;
    }
    const auto is = [what](const char *name) { return what == gensym(name); };
    if (is("color")) {
        c.repaint();
    } else if (is("hidden")) {
        updateCordVisibility(c);
        setBoundsPending();
    } else if (is("addwiretap") || is("removewiretap")) {
        c.updateBadge();
    } else if (is("watchpoint_gotmessage")) {
        c.updateBadge();
        c.showWatchpointMessage();
    } else if (is("pulsate")) {
        c.updatePulse(jpatchline_get_pulsate(c.getCord()) != 0);
    }
}

// The next box in the patcher's order with the same background state is the one to stay
// behind; a foreground box skips the background boxes after it.
void PatcherComponent::placeInZOrder(BoxComponent &c) {
    t_object *box = c.getBox();
    const bool background = attr_flag(box, "background");
    PatcherLayerComponent &layer = getLayer(background ? Layer::backgroundBox : Layer::box);
    t_object *next = attr_object(box, "nextobject");
    // For a background box only the direct successor counts; if that is a foreground box, this one
    // goes to the front of the background layer.
    if (background && next && !attr_flag(next, "background")) next = nullptr;
    // In the order f1, b1, f2, with only b1 in the background, f1 skips b1 and is placed behind
    // f2.
    while (!background && next && attr_flag(next, "background"))
        next = attr_object(next, "nextobject");
    if (c.getParentComponent() != &layer) {
        layer.addChildComponent(c);
        if (!layer.isShowing()) boxSelection.deselect(&c);
    }
    BoxComponent *reference = next ? getBoxComponent(next) : nullptr;
    // The successor may have no component yet. When addExistingObjects walks the patcher in order
    // this is the normal case: each box goes to the front, which gives the right stacking.
    if (reference && reference->getParentComponent() == &layer)
        c.toBehind(reference);
    else
        c.toFront(false);
    // This only ever shows the box; hiding is left to updateBoxVisibility.
    if (!boxHiddenInView(box)) c.setVisible(true);
}
