// patcher view, the messages that edit a box's text: starting and ending the editing, the
// highlighted range and the caret, inserting text, and opening the reference of the selection;
// and what an edit asks of the patcher's controller (its undo record, entering the text) and of
// the view's selection, filled into the text field component's hooks.
#include "patcherview/view/patcherview_internal.h"

#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_object.h"

namespace {

// The box of the patcher that is the object or holds it.
t_object *box_of(t_patcherview *x, t_object *o) {
    // The loop condition also tests the object, so a null one gives null without walking the
    // boxes.
    for (t_object *box = jpatcher_get_firstobject(x->patcher); o && box;
         box = jbox_get_nextobject(box))
        if (box == o || jbox_get_object(box) == o) return box;
    return nullptr;
}

// Null for a missing component and also for a box whose text component is of another type, so
// callers need only one test.
TextfieldComponent *textfield_of(BoxComponent *c) {
    return c ? dynamic_cast<TextfieldComponent *>(c->getTextfieldComponent()) : nullptr;
}

void *begineditbox_method(t_patcherview *x, t_object *o) {
    // Editing doesn't begin while the debuggerholds hook answers true.
    if (!x->patcherComponent || patchercomponent_keyhooks().debuggerholds()) return nullptr;
    // The sender may name either the box or the object inside it, since box_of resolves both. An
    // object from another patcher finds no box and the message does nothing.
    t_object *box = box_of(x, o);
    if (TextfieldComponent *field =
            textfield_of(box ? x->patcherComponent->getBoxComponent(box) : nullptr))
        field->beginTextEditing(nullptr);
    return nullptr;
}

void *endeditbox_method(t_patcherview *x) {
    if (x->patcherComponent) x->patcherComponent->endEditBox();
    return nullptr;
}

// Goes through the component's editing box, so the highlight and caret messages are ignored while
// no box is being edited.
TextfieldComponent *edited(t_patcherview *x) {
    return x->patcherComponent ? textfield_of(x->patcherComponent->getEditingBox()) : nullptr;
}

// A count below 0 highlights to the end.
void *seteditboxhighlightedregion_method(t_patcherview *x, t_atom_long start, t_atom_long count) {
    if (TextfieldComponent *field = edited(x))
        field->setEditHighlight(static_cast<int>(start), static_cast<int>(count));
    return nullptr;
}

void *seteditboxcaretposition_method(t_patcherview *x, t_atom_long position) {
    TextfieldComponent *field = edited(x);
    // The field can be present without an editor, so the editor is tested separately before the
    // caret moves.
    if (field && field->getEditor())
        field->getEditor()->setCaretPosition(static_cast<int>(position));
    return nullptr;
}

// Here the argument is handed to getBoxComponent as it is, without box_of, so it must be the box
// and not the object it holds. Null text is ignored.
void *insertboxtext_method(t_patcherview *x, t_object *box, const char *text) {
    BoxComponent *c =
        x->patcherComponent && box ? x->patcherComponent->getBoxComponent(box) : nullptr;
    if (c && text) x->patcherComponent->insertBoxText(*c, text);
    return nullptr;
}

void *triggerreference_method(t_patcherview *x) {
    if (x->patcherComponent) x->patcherComponent->openReference();
    return nullptr;
}

// Uses the patcher of the box rather than that of a view, so the hooks reach the controller that
// belongs to the box.
t_object *controller_of(t_object *box) {
    t_object *patcher = jbox_get_patcher(box);
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

void record_text(t_object *, t_object *box) {
    if (t_object *controller = controller_of(box))
        jpatchercontroller_savebox(controller, reinterpret_cast<t_jbox *>(box));
}

void enter_text(t_object *view, t_object *box, bool fix) {
    t_object *controller = controller_of(box);
    if (!controller) return;
    // The controller knows the view only for the duration of the text entry. It is cleared right
    // after, so an early return added between the two calls would leave the view set.
    jpatchercontroller_setpatcherview(controller, view);
    jpatchercontroller_entertext_box(reinterpret_cast<t_jbox *>(box), controller, fix ? 1 : 0);
    jpatchercontroller_setpatcherview(controller, nullptr);
}

void select_only(t_object *view, t_object *box) {
    // The cast is unchecked: the hook's caller must pass a patcher view or null.
    auto *x = reinterpret_cast<t_patcherview *>(view);
    BoxComponent *c =
        x && x->patcherComponent ? x->patcherComponent->getBoxComponent(box) : nullptr;
    if (c) x->patcherComponent->getBoxSelection().selectOnly(c);
}

} // namespace

// The installed functions keep no state and take view and box as arguments. Without this call the
// hooks would not lead to the controller or the selection.
void patcherview_installtextentry() {
    TextfieldEditHooks &hooks = textfieldcomponent_hooks();
    hooks.recordtext = record_text;
    hooks.entertext = enter_text;
    hooks.selectonly = select_only;
}

// The messages use ATOM_CCALL, so their arguments arrive as plain C values and the functions'
// parameter lists must match what senders pass.
void patcherview_addeditmessages(t_class *c) {
    class_addmethod(c, as_method(begineditbox_method), "begineditbox", ATOM_CCALL, 0);
    class_addmethod(c, as_method(endeditbox_method), "endeditbox", ATOM_CCALL, 0);
    class_addmethod(c, as_method(seteditboxhighlightedregion_method), "seteditboxhighlightedregion",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(seteditboxcaretposition_method), "seteditboxcaretposition",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(insertboxtext_method), "insertboxtext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(triggerreference_method), "triggerreference", ATOM_CCALL, 0);
}
