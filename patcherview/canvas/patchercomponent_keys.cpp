// patcher component, keys: navigation, nudging, deleting, help, typing into a box and single-key
// object placement in an unlocked view, the view's key delegate, and the broadcast of every key
// down and up to the runtime's key objects, exactly one key-up for each key-down.
#include "patcherview/patchercomponent.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "graphics/jkeyboard.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_boxgeometry.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// These do-nothing functions fill the hook table at first, so the hooks can be called without a
// null test before real ones are set.
t_atom_long no_key(t_atom_long, t_atom_long, t_atom_long, t_atom_long) {
    return 0;
}

bool never() {
    return false;
}

void no_page(t_symbol *) {}

t_symbol *S(const char *s) {
    return gensym(s);
}

// Sends a message the receiver may not have.
void tell(t_object *x, const char *selector) {
    if (x && zgetfn(x, S(selector))) object_method(x, S(selector));
}

// The keys broadcast as down and not yet as up, across every patcher component.
std::vector<PatcherComponent::KeyRecord> &held_keys() {
    // One list serves all patcher components, so a key pressed in one can be released through
    // another and still get its key-up.
    static std::vector<PatcherComponent::KeyRecord> keys;
    return keys;
}

// A key-up is sent from the record made at key-down, so it repeats the same character and
// modifiers even if shift was let go before the letter.
void broadcast(bool up, const PatcherComponent::KeyRecord &r) {
    auto &hooks = patchercomponent_keyhooks();
    (up ? hooks.keyup : hooks.keydown)(jkeyboard_keypress_tochar(r.key), r.physicalKey,
                                       jkeyboard_convertmodifiers(r.key.getModifiers(), 0),
                                       jkeyboard_translatekeycode(r.key.getKeyCode()));
}

// The delegate's own method for the selector; the do-nothing method counts as none.
bool call_delegate(t_object *view, const PatcherComponent::KeyRecord &r, const char *selector) {
    t_object *delegate = view ? object_attr_getobj(view, S("keydelegate")) : nullptr;
    method m = delegate ? zgetfn(delegate, S(selector)) : nullptr;
    if (!m || m == as_method(method_false) || m == as_method(nullfn)) return false;
    const t_atom_long mods = jkeyboard_convertmodifiers(r.key.getModifiers(), r.autoRepeat ? 1 : 0);
    return m(delegate, view, jkeyboard_translatekeycode(r.key.getKeyCode()), mods,
             jkeyboard_keypress_tochar(r.key)) != nullptr;
}

bool is_arrow(int code) {
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey ||
           code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
}

// Expects an arrow key; callers test with is_arrow first, because any other code would come out as
// 4, the same as the right arrow.
int direction_of(int code) {
    if (code == juce::KeyPress::upKey) return 1;
    if (code == juce::KeyPress::downKey) return 2;
    return code == juce::KeyPress::leftKey ? 3 : 4;
}

// The stored command of the application for the character, or null.
t_atomarray *lookup_command(t_object *app, char c) {
    const char text[2] = {c, '\0'};
    t_atom args[2];
    atom_setsym(args, S("patcher"));
    atom_setsym(args + 1, S(text));
    t_atom rv;
    // The result starts as a symbol, so a method that leaves it untouched reads as no command
    // instead of an uninitialised atom.
    atom_setsym(&rv, S(""));
    object_method_typed(app, S("lookupcommand"), 2, args, &rv);
    return rv.a_type == ATOM_OBJ ? static_cast<t_atomarray *>(atom_getobj(&rv)) : nullptr;
}

} // namespace

PatcherKeyHooks &patchercomponent_keyhooks() {
    // The table is returned by reference and shared, so an assignment to a member takes effect for
    // every later caller.
    static PatcherKeyHooks hooks{no_key, no_key, never, no_page};
    return hooks;
}

PatcherComponent::KeyRecord PatcherComponent::keyRecordOf(const juce::KeyPress &key) const {
    KeyRecord record{key, false, key.getKeyCode()};
    // A press is a repeat only if its key code is already in the held list and the key is still
    // down; a key absent from the list is a first press.
    for (const KeyRecord &held : held_keys())
        if (held.key.getKeyCode() == key.getKeyCode())
            record.autoRepeat = juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode());
    return record;
}

bool PatcherComponent::keyPressed(const KeyRecord &record) {
    const juce::KeyPress &key = record.key;
    // While a cord is being dragged every key is swallowed before editing, delegate and broadcast;
    // only escape has an effect, ending the drag.
    if (newCord) {
        if (key.getKeyCode() == juce::KeyPress::escapeKey) endCordDrag();
        return true;
    }
    bool handled = false;
    // A mouse button held down skips the editing keys, but the delegate and the broadcast below
    // still get the key.
    if (!locked && !content->isMouseButtonDown(true)) {
        // Command combinations leave here, so they reach neither the delegate nor the broadcast in
        // this method.
        if (key.getModifiers().isCommandDown()) return navigateKey(key);
        if (key.getKeyCode() == juce::KeyPress::tabKey) {
            boxSelection.deselectAll();
            patchlineSelection.deselectAll();
            if (isShowing()) grabKeyboardFocus();
            return true;
        }
        handled = editKeyPressed(record);
    }
    // The delegate is asked only about keys that editing did not use.
    if (!handled) handled = call_delegate(view, record, "key");
    // The broadcast happens whether or not the key was handled, so the key objects also see keys
    // that edited the patcher.
    broadcastKey(record);
    if (handled) {
        repaint();
        // Pending repaints are carried out at once, so each press of a repeating key shows its
        // result before the next arrives.
        if (auto *peer = getPeer()) peer->performAnyPendingRepaintsNow();
    } else if (key.getKeyCode() == juce::KeyPress::escapeKey) {
        tell(view, "finddoneclicked");
    }
    return handled;
}

// ctrl with an arrow selects the neighbouring box; ctrl with another key is not for the canvas.
bool PatcherComponent::navigateKey(const juce::KeyPress &key) {
    if (!is_arrow(key.getKeyCode())) return false;
    t_object *next = nullptr;
    // The step starts from the first selected box; with nothing selected the patcher's first
    // object is chosen, whatever the direction.
    if (boxSelection.getNumSelected() > 0)
        jpatcher_neighborbox(view, patcher, boxSelection.getSelectedItem(0)->getObject(),
                             direction_of(key.getKeyCode()), &next);
    else
        next = object_attr_getobj(patcher, S("firstobject"));
    if (BoxComponent *c = next ? getBoxComponent(next) : nullptr) {
        boxSelection.selectOnly(c);
        scrollViewToShow(c->getBoxRect(), true);
    }
    // The arrow counts as used even when there is no neighbour to select.
    return true;
}

bool PatcherComponent::editKeyPressed(const KeyRecord &record) {
    const juce::KeyPress &key = record.key;
    const int code = key.getKeyCode();
    const bool holds = patchercomponent_keyhooks().debuggerholds();
    bool handled = false;
    // Arrow keys do not nudge while a move is already in progress, because nudgeKey begins and
    // ends a move of its own.
    if (is_arrow(code) && boxSelection.getNumSelected() > 0 && !moving) handled = nudgeKey(key);
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) &&
        (boxSelection.getNumSelected() > 0 || patchlineSelection.getNumSelected() > 0)) {
        // When the hook reports a hold nothing is deleted, yet the key still counts as handled, so
        // it does not go on to be typed into the box.
        if (!holds) deleteSelection();
        handled = true;
    }
    if (code == juce::KeyPress::F1Key) {
        if (!handled && boxSelection.getNumSelected() == 1)
            tell(view, "help");
        else
            // A message with arguments: sent typed, so the method reads an empty list.
            if (t_object *vek = S("vek")->s_thing)
                object_method_typed(vek, S("docintro"), 0, nullptr, nullptr);
        handled = true;
    }
    // Typing into the selected box comes before placing a new object, so a letter that could do
    // both edits the box.
    if (!handled) handled = typeIntoBox(key);
    // Repeats are left out, so holding a key down places one object and not a row of them.
    if (!handled && !record.autoRepeat) handled = placeObjectKey(key);
    return handled;
}

bool PatcherComponent::nudgeKey(const juce::KeyPress &key) {
    double grid[2] = {1.0, 1.0};
    const bool snap = view && object_attr_getlong(view, S("gridsnap"));
    // Shift reverses the view's snap setting. With snap on and no shift, or snap off with shift,
    // the step is the grid size; otherwise it stays 1. With a grid of 15 by 15 and snap on, the
    // left arrow gives dx -15 and dy 0, and shift with it gives dx -1.
    if (snap != key.getModifiers().isShiftDown())
        object_attr_getdouble_array(patcher, S("gridsize"), 2, grid);
    const int code = key.getKeyCode();
    const double dx = code == juce::KeyPress::leftKey    ? -grid[0]
                      : code == juce::KeyPress::rightKey ? grid[0]
                                                         : 0.0;
    const double dy = code == juce::KeyPress::upKey     ? -grid[1]
                      : code == juce::KeyPress::downKey ? grid[1]
                                                        : 0.0;
    // Each key press is a complete move of its own, begun and ended here, so no move is left open
    // between presses.
    beginMovingSelection(false);
    moveBoxes(dx, dy);
    endMoving();
    return true;
}

bool PatcherComponent::typeIntoBox(const juce::KeyPress &key) {
    // Typing needs exactly one selected box and no selected cord, so it is clear where the text
    // goes.
    if (boxSelection.getNumSelected() != 1 || patchlineSelection.getNumSelected() != 0 ||
        key.getKeyCode() == juce::KeyPress::escapeKey)
        return false;
    const bool automatic = preferences_getlong(presentation ? "autoboxedit_presentation"
                                                            : "autoboxedit_patching") != 0;
    // With automatic editing switched off for the current mode, only return opens the text.
    if (!automatic && key.getKeyCode() != juce::KeyPress::returnKey) return false;
    const juce::ModifierKeys mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || patchercomponent_keyhooks().debuggerholds())
        return false;
    auto *box = dynamic_cast<BoxComponent *>(boxSelection.getSelectedItem(0));
    auto *text = box ? dynamic_cast<TextfieldComponent *>(box->getTextfieldComponent()) : nullptr;
    // The key itself is handed over to the text component. If editing does not begin, the
    // selection is kept and the key remains free for placeObjectKey.
    if (!text || !text->beginTextEditing(&key)) return false;
    boxSelection.deselectAll();
    return true;
}

// A key the application binds to a command places that command's object under the mouse.
bool PatcherComponent::placeObjectKey(const juce::KeyPress &key) {
    t_object *app = S("vek")->s_thing;
    const auto c = static_cast<juce::juce_wchar>(jkeyboard_keypress_tochar(key));
    // The range 1 to 127 makes the casts to char and the character functions below valid, and
    // leaves out keys that have no character.
    if (!app || c <= 0 || c > 127 || !zgetfn(app, S("lookupcommand"))) return false;
    const auto ch = static_cast<char>(c);
    // The lower-case binding is tried first whatever was typed, and the upper-case one only for
    // letters. N looks up n and then N, while 3 is looked up as 3 alone.
    t_atomarray *command = lookup_command(app, static_cast<char>(std::tolower(ch)));
    if (!command && std::isalpha(ch))
        command = lookup_command(app, static_cast<char>(std::toupper(ch)));
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    // At least three atoms are needed, because the third must be the symbol of the message sent to
    // the view.
    if (!command || atomarray_getatoms(command, &n, &atoms) != VEK_ERR_NONE || n < 3 ||
        atoms[2].a_type != ATOM_SYM || !view)
        return false;
    juce::Point<double> at = componentToCanvas(getMouseXYRelative(), *this);
    if (object_attr_getlong(view, S("gridsnap"))) {
        double grid[2] = {0, 0};
        object_attr_getdouble_array(patcher, S("gridsize"), 2, grid);
        // Rounds to the nearest grid line: with a grid of 15, an x of 52 gives 3.47, then 3, then
        // 45. A grid value of 0 leaves that axis as it is and avoids a division by zero.
        if (grid[0] > 0) at.x = std::round(at.x / grid[0]) * grid[0];
        if (grid[1] > 0) at.y = std::round(at.y / grid[1]) * grid[1];
    }
    std::vector<t_atom> args(atoms, atoms + n);
    // The second and third atoms are dropped and the canvas point is added at the end, so a
    // command a b c d sends the message c with the arguments a d x y.
    args.erase(args.begin() + 1, args.begin() + 3);
    args.emplace_back();
    atom_setfloat(&args.back(), at.x);
    args.emplace_back();
    atom_setfloat(&args.back(), at.y);
    t_atom rv;
    object_method_typed(view, atom_getsym(atoms + 2), static_cast<t_atom_long>(args.size()),
                        args.data(), &rv);
    return true;
}

void PatcherComponent::broadcastKey(const KeyRecord &record) {
    if (patchercomponent_keyhooks().debuggerholds()) return;
    auto &keys = held_keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].key.getKeyCode() != record.key.getKeyCode()) continue;
        // A repeat of a key already in the list sends nothing, as its key-down has gone out
        // before.
        if (record.autoRepeat) return;
        // The record is copied because the erase destroys it. A fresh press of a key still listed
        // first sends the missing key-up, which keeps downs and ups paired.
        const KeyRecord old = keys[i];
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        broadcast(true, old);
        break;
    }
    // A patcher component inside another one neither broadcasts nor records the key-down.
    if (findParentComponentOfClass<PatcherComponent>()) return;
    broadcast(false, record);
    keys.push_back(record);
}

bool PatcherComponent::keyStateChanged(bool) {
    auto &keys = held_keys();
    // Walks backwards so that an erase does not skip an entry. The index is tested again in the
    // loop because a broadcast may change the list.
    for (size_t i = keys.size(); i-- > 0;) {
        if (i >= keys.size() || keys[i].key.isCurrentlyDown()) continue;
        const KeyRecord r = keys[i];
        // The record leaves the list before the key-up goes out, so a nested call cannot send the
        // same key-up twice.
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        broadcast(true, r);
        call_delegate(view, r, "keyup");
    }
    // False lets other components see the key change as well.
    return false;
}
