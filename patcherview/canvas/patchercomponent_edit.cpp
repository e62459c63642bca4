// patcher component, edit commands: cut, copy, paste, clear, duplicate and the reference command
// act on the text being edited when there is one, else on the selection through the patcher's
// controller; in a locked view they go to the box that has the keyboard focus.
#include "patcherview/patchercomponent.h"

#include <vector>

#include "patcher/jpatchercontroller.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// The placement of a plain paste: in front, scrolled to, selected and kept in the visible area.
constexpr t_atom_long kPastePlacement = 0x53;

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

// The selection's objects as object atoms.
std::vector<t_atom> atoms_of(const SelectedComponentSet &set) {
    std::vector<t_atom> atoms(static_cast<size_t>(set.getNumSelected()));
    for (size_t i = 0; i < atoms.size(); ++i)
        atom_setobj(&atoms[i], set.getSelectedItem(static_cast<int>(i))->getObject());
    return atoms;
}

// Gives null both for a null box and for a box whose text component is missing or of another kind,
// so callers need a single test.
TextfieldComponent *text_of(BoxComponent *box) {
    return box ? dynamic_cast<TextfieldComponent *>(box->getTextfieldComponent()) : nullptr;
}

// The editor of the text being edited, or null.
juce::TextEditor *editing_editor(BoxComponent *box) {
    TextfieldComponent *text = text_of(box);
    return text && text->isEditing() ? reinterpret_cast<juce::TextEditor *>(text->getEditor())
                                     : nullptr;
}

void send(t_object *controller, const char *selector, std::vector<t_atom> atoms) {
    // An empty list sends nothing, which lets cut and deleteSelection call this without checking
    // the selection first.
    if (!controller || atoms.empty()) return;
    t_atom rv;
    object_method_typed(controller, S(selector), static_cast<t_atom_long>(atoms.size()),
                        atoms.data(), &rv);
}

} // namespace

// A locked view without edited text gives the command to the box that has the focus.
bool PatcherComponent::focusedBoxCommand(const char *selector) {
    // False means the caller carries on with its own editing work; true means the command is used
    // up here.
    if (!locked || editing_editor(editingBox)) return false;
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus may sit on a child of the box, such as an editor inside it, so ancestors count as well
    // as the box itself. The first match gets the message and ends the search.
    for (BoxComponent *c : boxComponents)
        if (focused && (focused == c || c->isParentOf(focused))) {
            object_method(c->getBox(), S(selector), view);
            break;
        }
    // True even when no box had the focus: a locked view must not fall through to changing the
    // selection or the patcher.
    return true;
}

void PatcherComponent::cut() {
    if (focusedBoxCommand("bcut")) return;
    // The editor's own cut only deletes: the text goes to the clipboard first.
    if (juce::TextEditor *editor = editing_editor(editingBox)) {
        editor->copy();
        editor->cut();
        return;
    }
    send(controller_of(patcher), "cut", atoms_of(boxSelection));
}

void PatcherComponent::copy(bool compressed) {
    if (focusedBoxCommand("bcopy")) return;
    if (juce::TextEditor *editor = editing_editor(editingBox)) {
        editor->copy();
        return;
    }
    // With nothing selected the controller is not called at all.
    std::vector<t_atom> atoms = atoms_of(boxSelection);
    if (!atoms.empty())
        jpatchercontroller_copyto(controller_of(patcher), static_cast<t_atom_long>(atoms.size()),
                                  atoms.data(), compressed);
}

void PatcherComponent::paste(bool atPoint) {
    if (focusedBoxCommand("bpaste")) return;
    if (juce::TextEditor *editor = editing_editor(editingBox)) {
        editor->paste();
        return;
    }
    patchlineSelection.deselectAll();
    t_object *controller = controller_of(patcher);
    // The controller knows this view only for the length of the paste. Each way through the paste
    // below reaches the call that sets it back to null, so an early return added in between would
    // leave the view set.
    jpatchercontroller_setpatcherview(controller, view);
    if (atPoint) {
        // The press point is kept in this component's pixels, while the controller is given canvas
        // coordinates.
        const juce::Point<double> at = componentToCanvas(pressPoint, *this);
        jpatchercontroller_pasteat(controller, {at.x, at.y});
    } else {
        jpatchercontroller_paste_flags(controller, kPastePlacement);
    }
    jpatchercontroller_setpatcherview(controller, nullptr);
}

void PatcherComponent::clear() {
    if (focusedBoxCommand("bclear")) return;
    // Text being edited takes precedence: only its content is deleted and the selected boxes and
    // cords stay.
    if (editing_editor(editingBox)) {
        text_of(editingBox)->deleteInEditor();
        return;
    }
    deleteSelection();
}

void PatcherComponent::deleteSelection() {
    t_object *controller = controller_of(patcher);
    // A transaction is opened only when boxes and cords are both selected, because only then are
    // two separate removals sent that belong to one delete. The same flag closes it at the end.
    const bool both = boxSelection.getNumSelected() > 0 && patchlineSelection.getNumSelected() > 0;
    if (both) jpatchercontroller_begintransaction_label(S("delete"), controller);
    // Removing boxes takes their cords along: the cords go by what is left of them.
    std::vector<t_atom> cords = atoms_of(patchlineSelection);
    // The cord pointers are collected before any box is removed, since the selection can change
    // during the removal.
    std::vector<t_object *> cordObjects;
    for (const t_atom &a : cords)
        cordObjects.push_back(static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a))));
    send(controller, "removeobjects", atoms_of(boxSelection));
    std::vector<t_atom> remaining;
    // A cord that no longer has a component went with its box. With three cords selected and two
    // of them gone this way, one is sent to removelines; with none left, nothing is sent.
    for (t_object *cord : cordObjects)
        if (getPatchlineComponent(cord)) {
            remaining.emplace_back();
            atom_setobj(&remaining.back(), cord);
        }
    send(controller, "removelines", remaining);
    if (both) jpatchercontroller_endtransaction(controller);
}

void PatcherComponent::duplicate() {
    if (locked) return;
    // Editing is finished first so the duplicate is made from the committed text. That may replace
    // the box, so the box returned by endEditBox is selected, not the old pointer.
    if (editingBox)
        if (BoxComponent *edited = endEditBox()) boxSelection.addToSelection(edited);
    if (boxSelection.getNumSelected() == 0) return;
    // The rectangle around the selected boxes as they stand before duplicating; the first box
    // starts it and the later ones widen it.
    juce::Rectangle<double> span;
    for (int i = 0; i < boxSelection.getNumSelected(); ++i) {
        const auto *box = dynamic_cast<BoxComponent *>(boxSelection.getSelectedItem(i));
        if (box) span = span.isEmpty() ? box->getBoxRect() : span.getUnion(box->getBoxRect());
    }
    t_object *controller = controller_of(patcher);
    auto *c = reinterpret_cast<t_jpatchercontroller *>(controller);
    jpatchercontroller_setpatcherview(controller, view);
    const int keptFlag = c->c_disableoffset;
    // The step between the last duplicated selection and this one is reused as the placement
    // offset. If the last span began at 100, 50 and this one begins at 130, 90, the offset is 30,
    // 40. A recorded span without width or height leaves the offset alone.
    if (lastDuplicate.getWidth() != 0 || lastDuplicate.getHeight() != 0) {
        reinterpret_cast<t_jpatcher *>(patcher)->p_placementoffset = {
            span.getX() - lastDuplicate.getX(), span.getY() - lastDuplicate.getY()};
        c->c_disableoffset = 1;
    }
    patchlineSelection.deselectAll();
    std::vector<t_atom> atoms = atoms_of(boxSelection);
    jpatchercontroller_duplicate(controller, static_cast<t_atom_long>(atoms.size()), atoms.data());
    jpatchercontroller_setpatcherview(controller, nullptr);
    // The controller's own setting comes back after the call, so the change made above lasts for
    // this one duplicate.
    c->c_disableoffset = keptFlag;
    // This stores where the originals were, not the copies: the next duplicate measures its offset
    // from here.
    lastDuplicate = span;
}

void PatcherComponent::openReference() {
    // Selected boxes win over edited text; the text is looked at only when no box is selected.
    if (boxSelection.getNumSelected() > 0) {
        t_symbol *page = nullptr; // the first box's class: its page opens once, not per box
        for (const t_atom &a : atoms_of(boxSelection)) {
            t_object *box = static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a)));
            // The object held by the box is asked when there is one, else the box itself. Validity
            // is tested before the box is used and again on the object that gets the message.
            t_object *held = object_valid(box) ? jnewobj_getobject(box) : nullptr;
            if (t_object *o = held ? held : box; object_valid(o))
                object_method(o, S("reference"));
            else
                object_warn(nullptr, "method %s called on invalid object", "reference");
            // The box is tested again because the reference message has run in between.
            if (!page && object_valid(box))
                page = jbox_gethelpname(reinterpret_cast<t_jbox *>(box));
        }
        if (page && page->s_name[0]) patchercomponent_keyhooks().openrefpage(page);
        return;
    }
    TextfieldComponent *text = text_of(editingBox);
    if (!text || !text->isEditing()) return;
    const char *name = nullptr;
    if (t_object *field = object_attr_getobj(editingBox->getBox(), S("textfield")))
        name = static_cast<const char *>(object_method(field, S("getptr")));
    if (name && *name) {
        // Only the first word names the page: for the text "metro 500" it is "metro". Text without
        // a space is used whole.
        const juce::String first =
            juce::String::fromUTF8(name).upToFirstOccurrenceOf(" ", false, false);
        patchercomponent_keyhooks().openrefpage(S(first.toRawUTF8()));
    }
}

void PatcherComponent::setEditingBox(BoxComponent *box) {
    // The box that loses the editing state is repainted; setting the same box again skips this but
    // still notifies the view.
    if (editingBox && editingBox != box) editingBox->repaint();
    editingBox = box;
    if (view) object_notify(view, S("attr_modified"), object_attr_get(view, S("editbox")));
}

// Ends the editing and returns the component that now stands for the box, or null when there was
// no text component or the id no longer resolves. Callers must use the result and not their
// earlier box pointer.
BoxComponent *PatcherComponent::endEditBox() {
    TextfieldComponent *text = text_of(editingBox);
    if (!text) return nullptr;
    // The new text may make a new box in its place; it keeps the box's id.
    t_atom id;
    atom_setsym(&id, reinterpret_cast<t_jbox *>(editingBox->getBox())->b_id);
    text->endTextEditing();
    t_object *box = jpatchercontroller_resolve(controller_of(patcher), &id);
    return box ? getBoxComponent(box) : nullptr;
}

void PatcherComponent::insertBoxText(BoxComponent &box, const char *text) {
    if (patchercomponent_keyhooks().debuggerholds()) return;
    TextfieldComponent *field = text_of(&box);
    // The editor is used only after editing has begun successfully; null or empty text still
    // leaves the box open for editing.
    if (!field || !field->beginTextEditing(nullptr)) return;
    if (text && *text) field->getEditor()->insertTextAtCaret(juce::String::fromUTF8(text));
}
