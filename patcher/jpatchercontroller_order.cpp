// jpatchercontroller order and flags: the z-order of boxes, the background, and the attributes
// "hidden", "ignoreclick" and "presentation" set for a selection, each undoable.
#include <algorithm>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Answers controller messages that change the stacking of boxes in a patcher or set one attribute
// on a group of them. Each handler resolves its atoms to boxes, opens a transaction, records what
// undo needs, makes the change and closes the transaction. The record has to come before the
// change, because it reads the list order as it stands. Stacking is the order of the patcher's
// p_boxes list, where a box's successor is the box in front of it. Undo of a stacking change comes
// back as a "setzorder" message with pairs of a box and its successor.
t_jbox *next_of(t_jbox *b) {
    void *next = nullptr;
    linklist_next(b->b_patcher->p_boxes, b, &next);
    return static_cast<t_jbox *>(next);
}

// The box the second atom of a pair names, or null for "none" (whatever does not resolve).
t_jbox *pair_target(t_object *x, const t_atom *a) {
    std::vector<t_jbox *> b = jpatchercontroller_boxes(x, 1, a);
    return b.empty() ? nullptr : b[0];
}

// A "Set z-order" group holding "setzorder" with each box's id and the id of the box in front.
void save_order(t_object *x, const std::vector<t_jbox *> &boxes) {
    std::vector<t_atom> atoms;
    for (t_jbox *b : boxes) {
        // The successor is read from the live list, so this must run before the boxes move. With
        // the list A, B, C, saving B and C writes B with C, then C with the mark for no successor.
        t_jbox *next = next_of(b);
        atoms.resize(atoms.size() + 2);
        atom_setsym(&atoms[atoms.size() - 2], b->b_id);
        atom_setsym(&atoms.back(), next ? next->b_id : JSYM(""));
    }
    t_jundo_commandgroup *group = jundo_commandgroup_new("Set z-order");
    t_jundo_command *command = jundo_command_new(
        nullptr, JSYM("setzorder"), static_cast<t_atom_long>(atoms.size()), atoms.data());
    // When either object cannot be made, the other is freed and nothing is recorded; the callers
    // still go on with the reordering.
    if (!group || !command) {
        if (group) object_free(group);
        if (command) object_free(command);
        return;
    }
    jundo_commandgroup_append(&command->c_ob, group);
    jpatchercontroller_recorditem(x, &group->g_ob);
}

// Passes over the pairs until one changes nothing; a pair that cannot hold (its boxes in
// different sections of the list) stops the passes after one per pair.
void order_pairs(const std::vector<std::pair<t_jbox *, t_jbox *>> &pairs) {
    // Moving one box can break a pair set earlier, hence the repeated passes, at most one more
    // than there are pairs. Take the list C, B, A and the pairs A-B and B-C, with each box put
    // right before its target: the first pass gives B, C, A, the second A, B, C, and the third
    // changes nothing and returns.
    for (size_t pass = 0; pass <= pairs.size(); ++pass) {
        bool changed = false;
        for (const auto &[a, b] : pairs) {
            // A null b means the end of the list, so a box that is already last matches here too.
            // A box paired with itself is skipped, as it cannot stand before itself.
            if (next_of(a) == b || a == b) continue;
            object_method(&a->b_ob, JSYM("orderbefore"), b);
            changed = true;
        }
        if (!changed) return;
    }
}

void *setzorder(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // The atoms come in pairs, so an odd count is refused before anything is opened or recorded.
    if (argc % 2 != 0 || !jpatchercontroller_cast(x))
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<std::pair<t_jbox *, t_jbox *>> pairs;
    std::vector<t_jbox *> named;
    for (t_atom_long i = 0; i + 1 < argc; i += 2) {
        std::vector<t_jbox *> a = jpatchercontroller_boxes(x, 1, argv + i);
        // A pair whose first box is gone is dropped, while an unresolved second atom stays in as a
        // null target.
        if (a.empty()) continue;
        pairs.emplace_back(a[0], pair_target(x, argv + i + 1));
        named.push_back(a[0]);
    }
    jpatchercontroller_begintransaction_label(JSYM("changezorder"), x);
    // Recording the present order of the same boxes makes the message its own inverse: replaying
    // the record runs this handler again.
    if (!named.empty()) save_order(x, named);
    order_pairs(pairs);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// Ties a message name to the id of the transaction it opens; the two differ for some messages,
// such as "bringtofront" and "bfront".
struct Reorder {
    const char *selector;
    const char *command;
};

constexpr Reorder kReorders[] = {
    {"bringtofront", "bfront"},   {"sendtoback", "back"},     {"bringforward", "forward"},
    {"sendbackward", "backward"}, {"includebg", "includebg"}, {"excludebg", "excludebg"},
};

const char *command_of(t_symbol *s) {
    for (const Reorder &r : kReorders)
        if (s == gensym(r.selector)) return r.command;
    return nullptr;
}

void *reorder(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    const char *command = command_of(s);
    if (!c || !c->c_patcher || !command) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_jbox *> boxes = jpatchercontroller_boxes(x, argc, argv);
    // Atoms that resolve to no box are not an error, and no transaction is opened for them.
    if (boxes.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    std::vector<t_atom> atoms =
        jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes));
    auto n = static_cast<t_atom_long>(atoms.size());
    jpatchercontroller_begintransaction_command(gensym(command), x);
    // Undone in the opposite order: the background first, then the places in the list.
    save_order(x, boxes);
    // These two messages change the "background" attribute as well as the place in the list, so
    // its old values are recorded too.
    if (s == JSYM("includebg") || s == JSYM("excludebg"))
        jpatchercontroller_saveattr(x, n, atoms.data(), JSYM("background"));
    t_atom ignored;
    // The patcher does the reordering under the same selector; its result is not looked at, and
    // the handler answers no error.
    object_method_typed(&c->c_patcher->p_ob, s, n, atoms.data(), &ignored);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// One message as an attribute and the value to give it; the messages come in pairs that set the
// same attribute to 1 and 0.
struct Flag {
    const char *selector;
    const char *attr;
    t_atom_long value;
};

constexpr Flag kFlags[] = {
    {"hide", "hidden", 1},
    {"show", "hidden", 0},
    {"ignoreclick", "ignoreclick", 1},
    {"respondtoclick", "ignoreclick", 0},
    {"addtopresentation", "presentation", 1},
    {"removefrompresentation", "presentation", 0},
};

void *set_flag(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    const Flag *flag = nullptr;
    for (const Flag &f : kFlags)
        if (s == gensym(f.selector)) flag = &f;
    if (!flag || !jpatchercontroller_cast(x)) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_atom> atoms = jpatchercontroller_objectatoms(
        jpatchercontroller_boxobjects(jpatchercontroller_boxes(x, argc, argv)));
    if (atoms.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    // The message's own selector serves as the transaction id here, with no table in between as in
    // reorder.
    jpatchercontroller_begintransaction_command(s, x);
    t_atom value;
    atom_setlong(&value, flag->value);
    t_errcode err = jpatchercontroller_setattr_objects(1, x, static_cast<t_atom_long>(atoms.size()),
                                                       atoms.data(), gensym(flag->attr), &value);
    jpatchercontroller_endtransaction(x);
    // The transaction is closed before the answer even when setting the attribute failed, and that
    // error is what the caller gets.
    return jpatchercontroller_answer(rv, err);
}

} // namespace

// The tables drive both registration and lookup, so a new row is enough to add a message handled
// by reorder or set_flag.
void jpatchercontroller_addordermethods(t_class *c) {
    class_addmethod(c, as_method(setzorder), "setzorder", ATOM_LISTRESULT, 0);
    for (const Reorder &r : kReorders)
        class_addmethod(c, as_method(reorder), r.selector, ATOM_LISTRESULT, 0);
    for (const Flag &f : kFlags)
        class_addmethod(c, as_method(set_flag), f.selector, ATOM_LISTRESULT, 0);
}
