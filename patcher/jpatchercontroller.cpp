// jpatchercontroller: the patcher's controller: the stack of open transactions, the outermost of
// which becomes one undo entry, the undo and redo it answers, and the views told of transactions.
#include "patcher/jpatchercontroller.h"

#include <mutex>
#include <string>

#include "patcher/elementlabels.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Set as the last step of register_class, so until then jpatchercontroller_cast answers null for
// every object and the public calls fail quietly.
t_class *g_class = nullptr;
// Shared by all controllers. While it is null, interface_label answers the empty text.
t_jpatchercontroller_labelfn g_labels = nullptr;

// Transactions are inserted at index 0, so the list works as a stack with the newest one first.
// Callers test the answer for null, which means that none is open.
t_jundo_commandgroup *innermost(t_jpatchercontroller *x) {
    return static_cast<t_jundo_commandgroup *>(linklist_getindex(x->c_transactions, 0));
}

// Where a record goes: the innermost open transaction, or while an undo or redo runs with none
// open, the opposite entry it gathers, which then stands for the outermost transaction.
t_jundo_commandgroup *recording_group(t_jpatchercontroller *x) {
    // An open transaction wins even during a replay: the replayed command fills its own group
    // first, and ending that group hands it to the gathered entry.
    t_jundo_commandgroup *group = innermost(x);
    return group ? group : jundo_gathering(x->c_undo);
}

t_object *patcher_of(t_jpatchercontroller *x) {
    return x->c_patcher ? &x->c_patcher->p_ob : nullptr;
}

// The answer is never null, because the menu opener appends it to a std::string, which must not be
// given a null pointer.
const char *interface_label(const char *kind, t_symbol *name) {
    const char *label = g_labels && name ? g_labels(gensym(kind), name) : nullptr;
    return label ? label : "";
}

void *controller_new(t_jpatcher *patcher) {
    auto *x = static_cast<t_jpatchercontroller *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->c_patcher = patcher;
    x->c_transactions = linklist_new();
    x->c_undo = jundo_new(&x->c_ob);
    if (x->c_transactions && x->c_undo) return x;
    // A half-built controller goes through controller_free like a finished one, which is why that
    // function tests the transaction list before freeing it.
    object_free(x);
    return nullptr;
}

// Frees what the controller owns. The patcher, the view and the drop item are only borrowed
// pointers and are left alone.
void *controller_free(t_jpatchercontroller *x) {
    if (x->c_transactions) object_free(x->c_transactions);
    jundo_free(x->c_undo);
    if (x->c_savebox) object_free(x->c_savebox);
    if (x->c_savetext) object_free(x->c_savetext);
    return nullptr;
}

void *begin_method(t_jpatchercontroller *x, const char *name) {
    return jpatcher_result(jpatchercontroller_begintransaction(&x->c_ob, name));
}

void *end_method(t_jpatchercontroller *x) {
    return jpatcher_result(jpatchercontroller_endtransaction(&x->c_ob));
}

void *cancel_method(t_jpatchercontroller *x) {
    return jpatcher_result(jpatchercontroller_canceltransaction(&x->c_ob));
}

void *canundo(t_jpatchercontroller *x) {
    return jpatcher_result(jundo_topundo(x->c_undo) ? 1 : 0);
}

void *canredo(t_jpatchercontroller *x) {
    return jpatcher_result(jundo_topredo(x->c_undo) ? 1 : 0);
}

void *topundoname(t_jpatchercontroller *x) {
    t_jundo_commandgroup *top = jundo_topundo(x->c_undo);
    return top ? top->g_name : nullptr;
}

void *topredoname(t_jpatchercontroller *x) {
    t_jundo_commandgroup *top = jundo_topredo(x->c_undo);
    return top ? top->g_name : nullptr;
}

// 0 stands for an empty undo stack. jpatcher_isdirty compares this number with the patcher's
// p_dirtyreference, so a different entry on top makes the patcher count as dirty.
t_atom_long topserial(t_jpatchercontroller *x) {
    t_jundo_commandgroup *top = jundo_topundo(x->c_undo);
    return top ? top->g_serialnumber : 0;
}

void *topserialnumber(t_jpatchercontroller *x) {
    return jpatcher_result(topserial(x));
}

// The patcher's dirty test reads the serial number as an attribute.
void *get_topserialnumber(t_jpatchercontroller *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return jpatcher_result(VEK_ERR_GENERIC);
    atom_setlong(*av, topserial(x));
    *ac = 1;
    return jpatcher_result(VEK_ERR_NONE);
}

// The replayed commands' transactions nest in the gathered entry, so the views hear of one
// transaction and the patchers of one change for the whole entry.
void *replay(t_jpatchercontroller *x, t_errcode (*step)(t_jundo *),
             t_jundo_commandgroup *(*top)(t_jundo *)) {
    // Settled before the step runs, since the step changes the stacks that top reads, and used
    // again afterwards so that the begin and end notices stay paired. It is false when there is
    // nothing to replay, and also inside an open transaction, whose opener has already told the
    // views.
    bool told = linklist_getsize(x->c_transactions) == 0 && top(x->c_undo);
    if (told) jpatcher_notifybegintransaction(x->c_view, patcher_of(x));
    t_errcode err = step(x->c_undo);
    // Only a successful step reports the change, but the end notice below goes out even after a
    // failure, because the views have already heard the beginning.
    if (err == VEK_ERR_NONE) jpatcher_notifydirty(x->c_patcher);
    if (told) jpatcher_notifyendtransaction(x->c_view, patcher_of(x));
    return jpatcher_result(err);
}

void *undo_method(t_jpatchercontroller *x) {
    // The step and the top function must belong to the same direction, or replay would test one
    // stack and run the other.
    return replay(x, jundo_undo, jundo_topundo);
}

void *redo_method(t_jpatchercontroller *x) {
    return replay(x, jundo_redo, jundo_topredo);
}

// The dictionary is a temporary of this function: it is freed whether or not the history could be
// written into it and copied to the clipboard.
void *copyjundo(t_jpatchercontroller *x) {
    t_dictionary *d = dictionary_new();
    t_errcode err = jundo_appendtodictionary(d, x->c_undo);
    if (err == VEK_ERR_NONE) err = jpatchercontroller_toclipboard(d);
    object_free(d);
    return jpatcher_result(err);
}

void *getdropitem_method(t_jpatchercontroller *x) {
    return x->c_dropitem;
}

void add_methods(t_class *c) {
    class_addmethod(c, as_method(begin_method), "begintransaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(end_method), "endtransaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(cancel_method), "canceltransaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(canundo), "canundo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(canredo), "canredo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(topundoname), "topundoname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(topredoname), "topredoname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(topserialnumber), "topserialnumber", ATOM_CCALL, 0);
    class_addmethod(c, as_method(undo_method), "undo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(redo_method), "redo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(copyjundo), "copyjundo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getdropitem_method), "getdropitem", ATOM_CCALL, 0);
    // The same number as the "topserialnumber" method, offered as an attribute. It has no setter
    // and is marked opaque to setting, and the getter works it out at each read.
    class_addattr(c, attr_offset_new("topserialnumber", JSYM("long"),
                                     ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                     as_method(get_topserialnumber), nullptr, 0));
}

// The undo classes come first because controller_new makes an undo manager. g_class is assigned
// last, so a controller is recognised only once its class has all its methods. If class_new fails,
// g_class stays null.
void register_class() {
    jundo_initclass();
    t_class *c =
        class_new("jpatchercontroller", as_method(controller_new), as_method(controller_free),
                  static_cast<t_atom_long>(sizeof(t_jpatchercontroller)), nullptr, ATOM_CCALL, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_jpatchercontroller, c_obex));
    add_methods(c);
    jpatchercontroller_addeditmethods(c);
    jpatchercontroller_addattrmethods(c);
    class_register(JSYM("nobox"), c);
    g_class = c;
}

} // namespace

// The gate through which the calls below reach a controller's fields. It wants exactly this class,
// so null, a foreign object or a call before registration gives null, and the caller turns that
// into an error or an empty answer.
t_jpatchercontroller *jpatchercontroller_cast(t_object *x) {
    return x && g_class && object_class(x) == g_class ? reinterpret_cast<t_jpatchercontroller *>(x)
                                                      : nullptr;
}

void jpatchercontroller_initclass() {
    // Threads that arrive together wait until the first has finished registering. A failed
    // class_new still counts as the one run, since register_class returns normally, so it is not
    // tried again.
    static std::once_flag once;
    std::call_once(once, register_class);
}

t_errcode jpatchercontroller_begintransaction(t_object *o, const char *name) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    t_jundo_commandgroup *group = x ? jundo_commandgroup_new(name) : nullptr;
    if (!group) return VEK_ERR_GENERIC;
    // Asked before the insertion, which would make the list non-empty. A gathering undo manager
    // means that a replay is under way and the views already count as told.
    bool first = linklist_getsize(x->c_transactions) == 0 && !jundo_gathering(x->c_undo);
    linklist_insertindex(x->c_transactions, group, 0);
    if (first) jpatcher_notifybegintransaction(x->c_view, patcher_of(x));
    return VEK_ERR_NONE;
}

t_errcode jpatchercontroller_begintransaction_label(t_symbol *id, t_object *x) {
    // Stays the empty name if the lookup leaves it untouched, so its result needs no test.
    const char *label = "";
    elementlabel_lookup(JSYM("transactions"), id, &label);
    return jpatchercontroller_begintransaction(x, label);
}

t_errcode jpatchercontroller_begintransaction_command(t_symbol *command, t_object *x) {
    return jpatchercontroller_begintransaction(x, interface_label("command", command));
}

// With no label function set, both labels are empty and the name is a single space. The joined
// text lives only for this call, so the new group cannot rely on the pointer afterwards.
t_errcode jpatchercontroller_begintransaction_menu(t_symbol *menu, t_object *x, t_symbol *command) {
    std::string name = interface_label("menu", menu);
    name += ' ';
    name += interface_label("command", command);
    return jpatchercontroller_begintransaction(x, name.c_str());
}

t_errcode jpatchercontroller_endtransaction(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    t_jundo_commandgroup *group = x ? innermost(x) : nullptr;
    if (!group) return VEK_ERR_GENERIC;
    // Chucking takes the group off the list without freeing it. It must come before
    // recording_group below, which would otherwise find this same group and append it to itself.
    linklist_chuckindex(x->c_transactions, 0);
    if (jundo_commandgroup_size(group) == 0) {
        object_free(group);
        return VEK_ERR_NONE;
    }
    // With A open and B opened inside it, ending B puts B into A as one item; ending A then finds
    // no parent and A is pushed as one undo entry. During a replay the parent is the gathered
    // entry, so nothing is pushed here.
    if (t_jundo_commandgroup *parent = recording_group(x)) {
        jundo_commandgroup_append(&group->g_ob, parent);
        return VEK_ERR_NONE;
    }
    // The undo manager's push target chooses the stack. The patcher hears "dirty" before the views
    // hear of the end, the same order as in replay.
    jundo_push(x->c_undo, x->c_undo->u_pushtarget, group);
    jpatcher_notifydirty(x->c_patcher);
    jpatcher_notifyendtransaction(x->c_view, patcher_of(x));
    return VEK_ERR_NONE;
}

// Works because each recorded command restores an older state. The group stays on the list while
// they run: taken off first, their inverses would land in the parent transaction and outlive the
// cancelled one.
t_errcode jpatchercontroller_canceltransaction(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    t_jundo_commandgroup *group = x ? innermost(x) : nullptr;
    if (!group) return VEK_ERR_GENERIC;
    // The commands record their own inverses into this group while it is still open; they go
    // with it.
    jundo_execute(&group->g_ob, o);
    // Found by its pointer and not by index 0, so this does not depend on what the commands just
    // run did to the list. Chucking does not free it, so that follows.
    linklist_chuckobject(x->c_transactions, group);
    object_free(group);
    return VEK_ERR_NONE;
}

// Borrowed: the pointer is good only until the transaction is ended or cancelled. It is null
// during a replay with no transaction open, although recording still works then.
t_object *jpatchercontroller_currenttransaction(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    return x ? reinterpret_cast<t_object *>(innermost(x)) : nullptr;
}

// Takes the item in every case. After an error it has been freed, so the caller must not touch or
// free it again.
t_errcode jpatchercontroller_recorditem(t_object *o, t_object *item) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    t_jundo_commandgroup *group = x ? recording_group(x) : nullptr;
    if (!group || !item) {
        if (item) object_free(item);
        return VEK_ERR_GENERIC;
    }
    jundo_commandgroup_append(item, group);
    return VEK_ERR_NONE;
}

// The command is built before anyone checks for an open transaction, so a refusal frees it in
// recorditem together with the objects its atoms carry.
t_errcode jpatchercontroller_record(t_object *x, const char *name, t_symbol *message,
                                    t_atom_long argc, const t_atom *argv) {
    t_jundo_command *command = jundo_command_new(name, message, argc, argv);
    return command ? jpatchercontroller_recorditem(x, &command->c_ob) : VEK_ERR_GENERIC;
}

t_jundo *jpatchercontroller_getundo(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    return x ? x->c_undo : nullptr;
}

// True only while records go straight into the gathered entry. It turns false as soon as a
// replayed command opens a transaction of its own.
bool jpatchercontroller_gathersdirectly(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    return x && linklist_getsize(x->c_transactions) == 0 && jundo_gathering(x->c_undo);
}

t_atom_long jpatchercontroller_replaying(t_object *o) {
    t_jundo *u = jpatchercontroller_getundo(o);
    return u && (u->u_undoing || u->u_redoing) ? 1 : 0;
}

// A symbol is looked up as a box. An object atom may hold the object itself or a reference to it,
// which is resolved against this controller's patcher; other atom types and a null object give
// null.
t_object *jpatchercontroller_resolve(t_object *o, const t_atom *a) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    if (!x || !a || !x->c_patcher) return nullptr;
    if (a->a_type == ATOM_SYM)
        return reinterpret_cast<t_object *>(jpatcher_atomtobox(x->c_patcher, a));
    if (a->a_type != ATOM_OBJ || !a->a_value.w_obj) return nullptr;
    return jpatcher_resolvereference(a->a_value.w_obj, x->c_patcher);
}

// The controller does not own the view, so it must be replaced or set to null here before the view
// goes away.
void jpatchercontroller_setpatcherview(t_object *o, t_object *view) {
    if (t_jpatchercontroller *x = jpatchercontroller_cast(o)) x->c_view = view;
}

// Borrowed in the same way: neither replacing the item nor freeing the controller frees the old
// one.
void jpatchercontroller_setdropitem(t_object *o, t_object *item) {
    if (t_jpatchercontroller *x = jpatchercontroller_cast(o)) x->c_dropitem = item;
}

t_object *jpatchercontroller_getdropitem(t_object *o) {
    t_jpatchercontroller *x = jpatchercontroller_cast(o);
    return x ? x->c_dropitem : nullptr;
}

void jpatchercontroller_setlabelfunction(t_jpatchercontroller_labelfn fn) {
    g_labels = fn;
}
