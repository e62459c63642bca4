// jpatchercontroller typing: what a box's text edit keeps before it starts (the box's removal
// record and its old text) and "entertext", which enters the new text as one undoable step.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_eventcontext.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"

namespace {

// Turns the end of a text edit into one undo step, although what the edit does is known only
// afterwards. Before the edit, two groups are kept on the controller: one to bring the whole box
// back, one to put back its rectangles and text. Entering the text then shows whether new boxes
// were made, and the matching group joins the "typing" transaction while the other is freed. The
// "entertext" message serves both a finished edit and the replay of its undo record, which carries
// the text as a third atom.
constexpr t_atom_long kPlaceTyped = 0;

// A group filled by the recorders while it stands as the innermost transaction for a moment.
template <typename Fill>
t_jundo_commandgroup *kept_group(t_jpatchercontroller *c, const char *name, Fill fill) {
    t_jundo_commandgroup *group = jundo_commandgroup_new(name);
    if (!group) return nullptr;
    // The recorders add to the innermost transaction, which is index 0 of this list, so the group
    // takes that place while fill runs.
    linklist_insertindex(c->c_transactions, group, 0);
    fill();
    // Chucking takes the group off the list without freeing it; from here the caller owns it.
    linklist_chuckindex(c->c_transactions, 0);
    return group;
}

const char *text_of(t_jbox *b) {
    const char *text =
        b->b_textfield ? static_cast<const char *>(object_method(b->b_textfield, JSYM("getptr")))
                       : nullptr;
    return text ? text : "";
}

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
void drop(t_jundo_commandgroup *&group) {
    if (group) object_free(group);
    group = nullptr;
}

// The box's removal record and its old rectangles and text, kept until the text is entered.
void keep_box(t_object *x, t_jpatchercontroller *c, t_jbox *b) {
    // Groups left from an earlier edit are freed first, so the controller holds records for one
    // box at a time.
    drop(c->c_savebox);
    drop(c->c_savetext);
    c->c_savebox = kept_group(c, "savebox", [&] { jpatchercontroller_saveremoval(x, {b}); });
    c->c_savetext = kept_group(c, "savetext", [&] {
        jpatchercontroller_saverects(x, JSYM("patching_rect"), {b});
        jpatchercontroller_saverects(x, JSYM("presentation_rect"), {b});
        t_dictionary *reference = jpatcher_makereference(&b->b_ob);
        t_string *text = string_new(text_of(b));
        // Without a reference or a string the text is not recorded, but the rectangles already in
        // the group stay.
        if (!reference || !text) {
            if (reference) object_free(reference);
            if (text) object_free(text);
            return;
        }
        // Same layout as the message entertext reads: the box, the fix flag (0, as the old
        // rectangles are recorded beside it) and the text.
        t_atom atoms[3];
        atom_setobj(atoms, &reference->d_ob);
        atom_setlong(atoms + 1, 0);
        atom_setobj(atoms + 2, &text->ob);
        jpatchercontroller_record(x, nullptr, JSYM("entertext"), 3, atoms);
    });
}

// Hands a kept group to the open transaction.
void commit(t_object *x, t_jundo_commandgroup *&group) {
    if (group) jpatchercontroller_recorditem(x, &group->g_ob);
    // The group now belongs to the undo record; clearing the field keeps the later drop from
    // freeing it.
    group = nullptr;
}

void fix_width_for_view(t_object *x, t_jbox *b) {
    std::vector<t_atom> atoms(2);
    if (t_object *view = jpatchercontroller_placeview(x))
        atom_setobj(&atoms[0], view);
    else
        atom_setsym(&atoms[0], JSYM("patching_rect"));
    atom_setobj(&atoms[1], &b->b_ob);
    jpatchercontroller_send(x, JSYM("fixwidth"), atoms);
}

bool is_string(const t_atom *a) {
    return a->a_type == ATOM_OBJ && atom_getobj(a) &&
           object_classname(static_cast<t_object *>(atom_getobj(a))) == JSYM("string");
}

void *entertext(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !c->c_patcher || argc < 2 || !argv)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_jbox *> box = jpatchercontroller_boxes(x, 1, argv);
    if (box.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_jbox *b = box[0];
    bool fix = atom_getlong(argv + 1) != 0;
    // When the message arrives with no edit announced through jpatchercontroller_savebox, the old
    // state is kept now, before "settext" changes it.
    if (!c->c_savebox || !c->c_savetext) keep_box(x, c, b);
    jpatchercontroller_begintransaction_label(JSYM("typing"), x);
    t_jpatcher *p = c->c_patcher;
    // Starts collecting new objects, so that the count after "enter" tells whether the text made
    // any boxes.
    jpatcher_beginnewobjects(p);
    // Only a message that carries its text sets it; otherwise the box already holds what was
    // typed.
    if (argc > 2 && is_string(argv + 2))
        object_method(&b->b_ob, JSYM("settext"),
                      string_getptr(static_cast<t_string *>(atom_getobj(argv + 2))));
    if (zgetfn(&b->b_ob, JSYM("enter"))) object_method(&b->b_ob, JSYM("enter"));
    t_atom_long made = 0;
    if (jpatcher_getnewobjects(p, &made, nullptr) == VEK_ERR_NONE && made > 0) {
        // New boxes were made, so undo needs the old box back whole. The placement then adds the
        // removal of the new ones to the same transaction.
        commit(x, c->c_savebox);
        jpatchercontroller_place(fix ? kPlaceFixWidth : kPlaceTyped, x,
                                 jpatchercontroller_currenttransaction(x),
                                 jpatchercontroller_placeview(x));
    } else {
        // The same box lives on, so its old text and rectangles are enough. They are handed over
        // before the width changes.
        commit(x, c->c_savetext);
        if (fix) fix_width_for_view(x, b);
    }
    // The collection is closed only now, because jpatchercontroller_place reads the new boxes from
    // it.
    jpatcher_endnewobjects(p);
    jpatchercontroller_endtransaction(x);
    // One of the two was handed over and is null by now; this frees the other.
    drop(c->c_savebox);
    drop(c->c_savetext);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

} // namespace

// Must be called before the box's text changes, since it reads the text and rectangles as they are
// at that moment.
t_errcode jpatchercontroller_savebox(t_object *x, t_jbox *b) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !b) return VEK_ERR_GENERIC;
    keep_box(x, c, b);
    return VEK_ERR_NONE;
}

t_errcode jpatchercontroller_entertext_box(t_jbox *b, t_object *x, t_atom_long fix) {
    if (!b) return VEK_ERR_GENERIC;
    // The context stays pushed while the message runs, so code called from it can tell that the
    // edit comes from text entry. When it cannot be made, nothing is sent.
    if (t_eventcontext *context =
            eventcontext_new(EVENTCONTEXT_UI, EVENTCONTEXT_VARIANT_ENTERTEXT, &b->b_ob))
        context->previous = eventcontext_push(context);
    else
        return VEK_ERR_OUT_OF_MEM;
    std::vector<t_atom> atoms(2);
    atom_setobj(&atoms[0], &b->b_ob);
    atom_setlong(&atoms[1], fix);
    t_errcode err = jpatchercontroller_send(x, JSYM("entertext"), atoms);
    // Balances the push whatever the message answered; the error is passed on afterwards.
    eventcontext_pop();
    return err;
}

void jpatchercontroller_addtextmethods(t_class *c) {
    class_addmethod(c, as_method(entertext), "entertext", ATOM_LISTRESULT, 0);
}
