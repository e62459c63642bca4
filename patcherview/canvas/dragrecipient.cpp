// drag recipient: toolkit drag events as messages to the box or patcher under the pointer.
#include "patcherview/canvas/dragrecipient.h"

#include <string>

#include "graphics/jpopupmenu.h"
#include "patcher/jdrag.h"
#include "tools/clue.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jmouse.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Passes the toolkit's drag callbacks on as messages to one target object and describes the
// possible drop in the clue window. Each callback goes through resolve first and does nothing when
// that fails. The question whether a drag is welcome empties the drag's action list before the
// target is asked; the moves and the clue text read that list afterwards.
constexpr t_atom_long kAltKey = 8; // the program's modifier bit of the Alt key

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The menu of a drop's actions has the standard look.
void dragrecipient_stylemenu(t_jpopupmenu *menu, double fontsize) {
    jpopupmenu_setstandardstyle(menu, 0, fontsize);
}

juce::Component *source_of(const juce::DragAndDropTarget::SourceDetails &details) {
    return details.sourceComponent.get();
}

// What the clue calls the target: "patcher" for a patcher, the object's class for an object
// box (or "newobj" while it holds none), else the target's class.
const char *target_word(t_object *target) {
    t_symbol *cls = object_classname(target);
    // Symbols are compared by address, which works because gensym gives the same symbol for the
    // same text.
    if (cls == sym("jpatcher")) return "patcher";
    if (cls == sym("newobj")) {
        t_object *inside = jbox_get_object(target);
        return inside ? object_classname(inside)->s_name : "newobj";
    }
    return cls ? cls->s_name : "";
}

} // namespace

DragRecipient::~DragRecipient() = default;

juce::String DragRecipient::clueHeadline(t_jdrag *drag, t_object *target) {
    // Only the first item's role counts, however many items are dragged. Without a role, a drag
    // over a patcher reads "Drag item to patcher".
    t_symbol *role = jdrag_itemrole(drag, 0);
    return juce::String("Drag ") + (role ? role->s_name : "item") + " to " + target_word(target);
}

juce::String DragRecipient::clueText(t_jdrag *drag, bool alt) {
    const auto &actions = *drag->actions;
    if (actions.empty()) return {};
    // Alt matters only from two actions up: with exactly two it names the second, with three or
    // more it announces the menu, and with one the text is the same as without Alt.
    if (alt && actions.size() > 2)
        return "Multiple actions possible, menu will appear when item dropped";
    if (alt && actions.size() == 2) return juce::String::fromUTF8(actions[1].label.c_str());
    return juce::String::fromUTF8(actions[0].label.c_str());
}

bool DragRecipient::resolve(const SourceDetails &details, t_object *&view, t_jdrag *&drag) {
    // A target once found is kept for good, but a null answer is not, so the next event asks
    // again.
    if (!recipientTarget) recipientTarget = getDragTarget();
    if (!recipientTarget) return false;
    view = getDragView();
    drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    return drag != nullptr;
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails &details) {
    t_object *view = nullptr;
    t_jdrag *drag = nullptr;
    if (!resolve(details, view, drag)) return false;
    if (!zgetfn(recipientTarget, sym("acceptsdrag"))) return false;
    // Actions left from an earlier question would otherwise still be listed when this target
    // answers.
    jdrag_clearactions(drag);
    return object_method(recipientTarget, sym("acceptsdrag"), drag, view) != nullptr;
}

void DragRecipient::itemDragEnter(const SourceDetails &details) {
    t_object *view = nullptr;
    t_jdrag *drag = nullptr;
    if (!resolve(details, view, drag)) return;
    object_method(recipientTarget, sym("dragenter"), drag, view, source_of(details),
                  static_cast<t_atom_long>(details.localPosition.x),
                  static_cast<t_atom_long>(details.localPosition.y));
}

void DragRecipient::itemDragMove(const SourceDetails &details) {
    t_object *view = nullptr;
    t_jdrag *drag = nullptr;
    // With no actions the target hears nothing of the move and the clue stays as it was; enter and
    // exit are sent regardless.
    if (!resolve(details, view, drag) || drag->actions->empty()) return;
    object_method(recipientTarget, sym("dragmove"), drag, view, source_of(details),
                  static_cast<t_atom_long>(details.localPosition.x),
                  static_cast<t_atom_long>(details.localPosition.y));
    // The key is read at each move, so pressing Alt in mid-drag changes the text at the next move.
    const bool alt = (jkeyboard_getcurrentmodifiers() & kAltKey) != 0;
    jclue_set(clueHeadline(drag, recipientTarget).toRawUTF8(), 0, clueText(drag, alt).toRawUTF8());
}

void DragRecipient::itemDragExit(const SourceDetails &details) {
    t_object *view = nullptr;
    t_jdrag *drag = nullptr;
    if (!resolve(details, view, drag)) return;
    object_method(recipientTarget, sym("dragexit"), drag, view, source_of(details));
    jclue_set("", -1, "");
}

void DragRecipient::itemDropped(const SourceDetails &details) {
    t_object *view = nullptr;
    t_jdrag *drag = nullptr;
    if (!resolve(details, view, drag)) return;
    // The drag gets its screen point before "dragdrop" goes out, so the target can already use it
    // there. Without a component set, this step is skipped and only the local point is sent.
    if (recipientComponent) {
        juce::Point<int> screen = recipientComponent->localPointToGlobal(details.localPosition);
        object_method(drag, sym("setglobalcoords"), static_cast<t_atom_long>(screen.x),
                      static_cast<t_atom_long>(screen.y));
    }
    sendDrop(drag, view, source_of(details), details.localPosition.x, details.localPosition.y);
}

void DragRecipient::sendDrop(t_jdrag *drag, t_object *view, juce::Component *source, int x, int y) {
    // Filled only while empty, so a style installed elsewhere stays. The target is used unchecked
    // below: resolve must have succeeded first.
    if (!jdrag_hooks().style) jdrag_hooks().style = dragrecipient_stylemenu;
    object_method(recipientTarget, sym("dragdrop"), drag, view, source, static_cast<t_atom_long>(x),
                  static_cast<t_atom_long>(y));
}
