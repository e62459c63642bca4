// box component, events: mouse, wheel, keys and focus become messages to the box object in a
// locked view (or while the box has unlocked interaction); in an unlocked view a press is first
// offered to the patcher component's editing.
#include <algorithm>
#include <vector>

#include "graphics/jkeyboard.h"
#include "vek_jbox.h"
#include "patcherview/canvas/boxcomponent_internal.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/zoomable.h"
#include "runtime/host/nativecall.h"
#include "ui/tooltip/trackingtooltipwindow.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

using mouse_fn = void *(*)(t_object *, t_object *, t_pt, t_atom_long, double, double);
using delta_fn = void *(*)(t_object *, t_object *, t_pt, t_atom_long);
using drop_fn = void *(*)(t_object *, t_object *, t_pt, t_atom_long, t_atom *);

// Turns toolkit events into messages to the box object, with the patcher component asked first for
// presses, drags and releases. A press ends in one of three ways: editing keeps it, a contained
// component takes it (forwardTarget), or the object gets "mousedown" (pressSent). Drag and release
// follow the same choice, so those two members must be right when mouseDown returns. Objects may
// delete the component while handling a message, hence the SafePointer checks. Focus steps end an
// unlocked interaction and release held keys.
constexpr int kEscape = 27;
constexpr int kWorkAreaInset = 10; // the pointer is brought back before it reaches a screen edge

// Where a drag by deltas went down and where the pointer was at its last step (screen pixels).
juce::Point<int> g_deltaDown;
juce::Point<int> g_deltaLast;

// The keys some box has received as pressed and not yet as released.
std::vector<juce::KeyPress> &held_keys() {
    // One list serves all boxes, as there is one keyboard.
    static std::vector<juce::KeyPress> keys;
    return keys;
}

t_atom_long modifiers_of(const juce::ModifierKeys &mods) {
    return jkeyboard_convertmodifiers(jkeyboard_withcapslock(mods), 0);
}

t_symbol *S(const char *s) {
    return gensym(s);
}

} // namespace

// Decides whether keys and focus go to the object; an unlocked view qualifies through its
// "unlockedinteraction" attribute.
bool BoxComponent::interactive() const {
    t_object *view = owner.getView();
    return owner.isLocked() || (view && object_attr_getlong(view, S("unlockedinteraction")) != 0);
}

juce::Point<double> BoxComponent::eventToBox(const juce::MouseEvent &e) const {
    // The component starts at the margin, not at the box corner, so the event goes through canvas
    // units: canvas (115, 60) over a box at (100, 50) gives (15, 10).
    const juce::Point<double> canvas = owner.componentToCanvas(e.getPosition(), *this);
    const juce::Rectangle<double> r = getBoxRect();
    return {canvas.x - r.getX(), canvas.y - r.getY()};
}

void *BoxComponent::sendMouseMessage(const juce::MouseEvent &e, t_symbol *selector, double extra1,
                                     double extra2) {
    const juce::Point<double> p = eventToBox(e);
    method m = zgetfn(box, selector);
    // Null stands for both no such method and a null answer; callers that ask a question read
    // either as no.
    if (!m) return nullptr;
    // The cast gives the call its real parameter types, as the point and the doubles are passed by
    // value.
    return method_as<mouse_fn>(m)(box, owner.getView(), t_pt{p.x, p.y}, modifiers_of(e.mods),
                                  extra1, extra2);
}

// The contained component takes the press (unless Ctrl and shift are both held) when it took
// clicks when it was attached; the deepest component under the press gets it.
bool BoxComponent::forwardToContained(const juce::MouseEvent &e, bool wants) {
    if (!contained || (!containedClicks && !containedChildClicks) ||
        (e.mods.isCtrlDown() && e.mods.isShiftDown()))
        return false;
    // Must come before the search below: an unlocked view has switched these clicks off, and the
    // search would skip the contained component.
    contained->setInterceptsMouseClicks(containedClicks, containedChildClicks);
    juce::Component *under = getComponentAt(e.getPosition());
    if (!under || under == this) return false;
    // Stored before the press is passed on, so that drags and the release find the same target.
    forwardTarget = under;
    if (wants) {
        under->toFront(true);
        under->grabKeyboardFocus();
    }
    under->mouseDown(e.getEventRelativeTo(under));
    savedCursor = getMouseCursor();
    setMouseCursor(under->getMouseCursor());
    return true;
}

void BoxComponent::mouseDown(const juce::MouseEvent &e) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    pressSent = false;
    bool wants = false;
    t_atom_long kind = 0, index = 0;
    const bool locked = owner.isLocked();
    // The object is asked only if the box is unselected and no cord is being made; otherwise the
    // press belongs to editing.
    if (!locked && !getProperties()[componentproperty::selected] && !owner.isMakingCord()) {
        wants = sendMouseMessage(e, S("wantsunlockedinteraction"), 0, 0) != nullptr;
        if (wants) {
            const juce::Point<double> c = owner.componentToCanvas(e.getPosition(), *this);
            jbox_hittest_view(boxcomponent_jbox(box), owner.getView(), &kind, &index, c.x, c.y);
            // A press on an inlet or outlet cancels the interaction and is left to editing, which
            // gets the kind and index found here.
            wants = kind != JBOX_HIT_INLET && kind != JBOX_HIT_OUTLET;
        }
        if (wants) {
            if (contained) contained->setWantsKeyboardFocus(true);
            owner.setInteractionBox(this);
        }
    }
    // A refusal ends the press with pressSent still false, so the object gets no drag or release
    // without a press.
    if (!owner.boxMouseDown(e, *this, static_cast<int>(kind), static_cast<int>(index), true))
        return;
    if (!alive) return;
    // A box that already has the focus gets no focus callback for this press, so the steps are run
    // by hand.
    if (wants && hasKeyboardFocus(true)) focusGainedSteps();
    if (!alive) return;
    // A text field gets the press and the object still gets "mousedown" afterwards; a contained
    // component that takes it ends the handling here.
    if (!locked) {
        if (textfield) {
            textfield->mouseDown(e.getEventRelativeTo(textfield));
        } else if (forwardToContained(e, wants)) {
            return;
        }
    } else if (e.mods.isRightButtonDown() &&
               !(e.mods.isAltDown() && preferences_getchar("helpinlockedpatchers"))) {
        // A non-null answer means the object dealt with the menu; otherwise the right click goes
        // on as an ordinary press.
        if (sendMouseMessage(e, S("boxcontextmenu"), 0, 0)) return;
        if (!alive) return;
    }
    // Set before the message and tested after it, because a release handled while the object is
    // still busy clears it.
    pressSent = true;
    savedCursor = getMouseCursor();
    sendMouseMessage(e, S("mousedown"), 0, 0);
    if (alive && pressSent && dragsByDelta()) {
        // Steps are counted from the press. The pointer is hidden because it will jump during the
        // drag.
        g_deltaDown = g_deltaLast = e.getMouseDownScreenPosition();
        setMouseCursor(juce::MouseCursor::NoCursor);
    }
}

bool BoxComponent::dragsByDelta() const {
    return boxcomponent_jbox(box)->b_mousedragdelta != 0;
}

// Whole-pixel steps of the pointer; it goes back to the middle of the screen's work area before
// it reaches an edge, so the object can take steps without end.
void BoxComponent::sendDragDelta(const juce::MouseEvent &e) {
    const juce::Point<int> now = e.getScreenPosition();
    const juce::Point<int> delta = now - g_deltaLast;
    g_deltaLast = now;
    // The event caused by putting the pointer back ends here too, since g_deltaLast already holds
    // the new place.
    if (delta.isOrigin()) return;
    if (method m = zgetfn(box, S("mousedragdelta")))
        method_as<delta_fn>(m)(box, owner.getView(), t_pt{double(delta.x), double(delta.y)},
                               modifiers_of(e.mods));
    // The display is that of the press, so the pointer is kept on the screen where the drag began.
    const juce::Displays::Display *display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(g_deltaDown);
    if (!display) return;
    juce::Rectangle<int> area = display->userArea;
    area = {area.getX() + kWorkAreaInset, area.getY() + kWorkAreaInset,
            std::max(0, area.getWidth() - 2 * kWorkAreaInset),
            std::max(0, area.getHeight() - 2 * kWorkAreaInset)};
    // With a work area of 1920 by 1040 at (0, 0), the inner area runs from (10, 10) to (1910,
    // 1030). A pointer at (1915, 500) lies outside and goes to (960, 520).
    if (area.contains(now)) return;
    // Updated before the pointer moves, or the jump would be counted as a step.
    g_deltaLast = {area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2};
    juce::Desktop::setMousePosition(g_deltaLast);
}

void BoxComponent::mouseDrag(const juce::MouseEvent &e) {
    // A target deleted since the press reads as null, and the drag is then handled as the box's
    // own.
    if (juce::Component *target = forwardTarget.getComponent()) {
        target->mouseDrag(e.getEventRelativeTo(target));
        setMouseCursor(target->getMouseCursor());
        return;
    }
    // The patcher component sees the drag even if the object got no press, because moving a box
    // needs it.
    if (!owner.boxMouseDrag(e, *this) || !pressSent) return;
    if (dragsByDelta())
        sendDragDelta(e);
    else
        sendMouseMessage(e, S("mousedrag"), 0, 0);
}

void BoxComponent::mouseUp(const juce::MouseEvent &e) {
    if (juce::Component *target = forwardTarget.getComponent()) {
        target->mouseUp(e.getEventRelativeTo(target));
        // A null answer ends the forwarding at this release. Otherwise the target stays until the
        // focus leaves, and the release goes on to the steps below.
        if (!object_method(box, S("unlockedinteraction_continuousfocus"))) {
            forwardTarget = nullptr;
            // Undoes the switch made when the press was forwarded, so the next click in the
            // unlocked view reaches the box again.
            if (!owner.isLocked() && contained) contained->setInterceptsMouseClicks(false, false);
            setMouseCursor(savedCursor);
            owner.boxMouseUp(e, *this);
            return;
        }
    }
    juce::Component::SafePointer<BoxComponent> alive(this);
    if (!owner.boxMouseUp(e, *this) || !alive || !pressSent) return;
    if (dragsByDelta()) {
        // The pointer returns to where it was pressed and the object is told that same place,
        // since the real position means nothing after the jumps.
        juce::Desktop::setMousePosition(g_deltaDown);
        setMouseCursor(savedCursor);
        sendMouseMessage(e.withNewPosition(e.getMouseDownPosition()), S("mouseup"), 0, 0);
    } else {
        sendMouseMessage(e, S("mouseup"), 0, 0);
    }
    if (alive) pressSent = false;
}

void BoxComponent::mouseEnter(const juce::MouseEvent &e) {
    patchercomponent_pointerhooks().showclue(*this);
    if (owner.boxMouseEnter(e, *this)) sendMouseMessage(e, S("mouseenter"), 0, 0);
}

void BoxComponent::mouseMove(const juce::MouseEvent &e) {
    if (owner.boxMouseMove(e, *this)) sendMouseMessage(e, S("mousemove"), 0, 0);
}

void BoxComponent::mouseExit(const juce::MouseEvent &e) {
    patchercomponent_pointerhooks().clearclue();
    if (owner.boxMouseExit(e, *this)) sendMouseMessage(e, S("mouseleave"), 0, 0);
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    // In an unlocked view a double click reaches the object only with Ctrl or during its
    // interaction.
    if (owner.isLocked() || e.mods.isCtrlDown() || owner.getInteractionBox() == this)
        sendMouseMessage(e, S("mousedoubleclick"), 0, 0);
}

void BoxComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) {
    // Without a taker the wheel goes to the toolkit's default, which hands it to the parent.
    if (owner.isLocked() && zgetfn(box, S("mousewheel")))
        sendMouseMessage(e, S("mousewheel"), w.deltaX, w.deltaY);
    else
        juce::Component::mouseWheelMove(e, w);
}

void BoxComponent::sendKey(t_symbol *selector, const juce::KeyPress &key) {
    object_method(box, selector, owner.getView(), jkeyboard_translatekeycode(key.getKeyCode()),
                  jkeyboard_convertmodifiers(key.getModifiers(), 0),
                  jkeyboard_keypress_tochar(key));
}

// Returning false lets the key travel on to the parents. Escape gives the focus back to the
// patcher component only for objects without a "key" method.
bool BoxComponent::keyPressed(const juce::KeyPress &key) {
    if (!interactive()) return false;
    auto &keys = held_keys();
    // Auto-repeat sends the same key many times; storing it once gives one "keyup". It is stored
    // even if the object then declines the key.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    if (method m = zgetfn(box, S("key"))) {
        if (m(box, owner.getView(), jkeyboard_translatekeycode(key.getKeyCode()),
              jkeyboard_convertmodifiers(key.getModifiers(), 0), jkeyboard_keypress_tochar(key)))
            return true;
    } else if (key.getKeyCode() == kEscape) {
        owner.grabKeyboardFocus();
    }
    return false;
}

// Each held key is released once: by the key going up, or by the focus leaving.
void BoxComponent::releaseKeys(bool onlyReleased) {
    auto &keys = held_keys();
    for (size_t i = keys.size(); i-- > 0;) {
        // Sending "keyup" can move the focus and empty the list from within. With two keys held,
        // the first message may release the other, so the index is checked against the size again.
        if (i >= keys.size() || (onlyReleased && keys[i].isCurrentlyDown())) continue;
        // Copied and erased before the message, so a nested call can't release the same key twice.
        const juce::KeyPress key = keys[i];
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        sendKey(S("keyup"), key);
    }
}

bool BoxComponent::keyStateChanged(bool) {
    releaseKeys(true);
    return false;
}

void BoxComponent::focusLost(FocusChangeType) {
    // Keys still down are released as well, because their going up will be reported elsewhere.
    releaseKeys(false);
}

void BoxComponent::focusOfChildComponentChanged(FocusChangeType) {
    if (hasKeyboardFocus(true))
        focusGainedSteps();
    else
        focusLostSteps();
}

void BoxComponent::focusGainedSteps() {
    // No message here, but the editing frame depends on the focus and has to be redrawn.
    if (!interactive()) {
        repaint();
        return;
    }
    object_method(box, S("focusgained"), owner.getView());
    // Remembers that the object was told, so "focuslost" is sent as its counterpart.
    focused = true;
}

void BoxComponent::focusLostSteps() {
    juce::Component::SafePointer<BoxComponent> alive(this);
    // Losing the focus is what ends a forwarded interaction: clicks, target, view attribute and
    // interaction box are all reset.
    if (forwardTarget) {
        if (!owner.isLocked() && contained) contained->setInterceptsMouseClicks(false, false);
        forwardTarget = nullptr;
        if (t_object *view = owner.getView())
            object_attr_setlong(view, S("unlockedinteraction"), 0);
        owner.setInteractionBox(nullptr);
    }
    if (!alive) return;
    repaint();
    if (focused) {
        // Cleared before the message, so a nested loss of focus doesn't send it again.
        focused = false;
        object_method(box, S("focuslost"), owner.getView());
    }
}

void BoxComponent::MouseTracker::tellListeners(const char *selector) {
    auto *patcher = reinterpret_cast<t_jpatcher *>(owner.getPatcherComponent().getPatcher());
    t_linklist *listeners = patcher->p_boxlisteners;
    if (!listeners) return;
    for (t_atom_long i = 0, n = linklist_getsize(listeners); i < n; ++i)
        if (auto *l = static_cast<t_object *>(linklist_getindex(listeners, i)))
            object_method(l, S(selector), owner.getBox());
}

// In a locked view a box whose hint follows the mouse arms the shared tooltip window: the window
// stops tracking by itself and shows the box's tip wherever the mouse goes over the box.
bool BoxComponent::MouseTracker::tracksHint() const {
    return owner.getPatcherComponent().isLocked() &&
           boxcomponent_jbox(owner.getBox())->b_hinttrack != 0;
}

void BoxComponent::MouseTracker::armTooltip(bool arm) {
    TrackingTooltipWindow *window = tooltip_window();
    // Boxes without a tracked hint leave the shared window as it is.
    if (!window || !tracksHint()) return;
    window->hideTip();
    window->setSuppressed(arm);
}

void BoxComponent::MouseTracker::mouseEnter(const juce::MouseEvent &) {
    armTooltip(true);
    tellListeners("boxmouseenter");
}

void BoxComponent::MouseTracker::mouseMove(const juce::MouseEvent &) {
    TrackingTooltipWindow *window = tooltip_window();
    if (window && owner.getPatcherComponent().isLocked()) {
        if (tracksHint()) {
            // Repeated on each move, as the lock or the flag may have changed since the mouse
            // entered.
            window->setSuppressed(true);
            tooltip_showfor(&owner);
        } else if (window->isSuppressed()) {
            // The window is still suppressed from a tracked box, so the tip left over from it is
            // taken down.
            window->hideTip();
        }
    }
    tellListeners("boxmousemove");
}

void BoxComponent::MouseTracker::mouseExit(const juce::MouseEvent &) {
    armTooltip(false);
    tellListeners("boxmouseleave");
}

void BoxComponent::MouseTracker::mouseDrag(const juce::MouseEvent &) {
    if (tracksHint()) tooltip_showfor(&owner);
}

namespace {

// One symbol atom per file, in order.
std::vector<t_atom> file_atoms(const juce::StringArray &files) {
    std::vector<t_atom> atoms(static_cast<size_t>(files.size()));
    for (int i = 0; i < files.size(); ++i)
        atom_setsym(&atoms[static_cast<size_t>(i)], gensym(files[i].toRawUTF8()));
    return atoms;
}

} // namespace

// The object decides from the list of files; without a "candropfiles" method the drag is refused.
// The atoms live only for the call.
bool BoxComponent::isInterestedInFileDrag(const juce::StringArray &files) {
    method m = zgetfn(box, S("candropfiles"));
    if (files.isEmpty() || !m) return false;
    std::vector<t_atom> atoms = file_atoms(files);
    return m(box, owner.getView(), static_cast<t_atom_long>(atoms.size()), atoms.data()) != nullptr;
}

void BoxComponent::fileDragEnter(const juce::StringArray &, int, int) {
    // Read by the first paint pass, which draws the coloured frame.
    highlighted = true;
    repaint();
    if (method m = zgetfn(box, S("filedragenter"))) m(box);
}

void BoxComponent::fileDragMove(const juce::StringArray &, int, int) {
    if (method m = zgetfn(box, S("filedragmove"))) m(box);
}

void BoxComponent::fileDragExit(const juce::StringArray &) {
    highlighted = false;
    repaint();
    if (method m = zgetfn(box, S("filedragexit"))) m(box);
}

void BoxComponent::filesDropped(const juce::StringArray &files, int x, int y) {
    method m = zgetfn(box, S("dropfiles"));
    if (m && !files.isEmpty()) {
        std::vector<t_atom> atoms = file_atoms(files);
        method_as<drop_fn>(m)(box, owner.getView(), t_pt{double(x), double(y)},
                              static_cast<t_atom_long>(atoms.size()), atoms.data());
    }
    // A drop ends the hover just as leaving does, so the object gets "filedragexit" after
    // "dropfiles", even for an empty list.
    fileDragExit(files);
}
