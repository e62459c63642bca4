// jundo: the undo manager of a patcher controller, with its command groups and undo commands;
// undo and redo replay controller messages and gather what they record as the opposite entry.
#include "patcher/jundo.h"

#include <cstddef>
#include <mutex>
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_boxgeometry.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps edit history as two stacks, each a command group whose items are groups in turn. Commands
// and groups answer the same "execute" and "getname" messages, so callers need not tell them
// apart. jundo_push files a finished group; undo and redo pop an entry, replay it on the
// controller while a new group collects the inverse, and file that group on the other stack.
// Insertion and removal both happen at position 0, and the functions that create objects register
// the classes first.
t_class *g_undo = nullptr;
t_class *g_group = nullptr;
t_class *g_command = nullptr;

char *copy_name(const char *name) {
    return name ? sysmem_strdup(name) : nullptr;
}

// Skips null objects and a null array, so jundo_command_new can call it with whatever it was
// given.
void free_atom_objects(t_atom_long argc, const t_atom *argv) {
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (argv[i].a_type == ATOM_OBJ && argv[i].a_value.w_obj) object_free(argv[i].a_value.w_obj);
}

void *command_free(t_jundo_command *x) {
    // The objects go before the array, which holds the only pointers to them. The message is a
    // symbol and is not freed.
    free_atom_objects(x->c_argc, x->c_argv);
    sysmem_freeptr(x->c_argv);
    sysmem_freeptr(x->c_name);
    return nullptr;
}

void *group_free(t_jundo_commandgroup *x) {
    // Freeing the list frees its items, so nested groups come back through this function level by
    // level.
    if (x->g_items) object_free(x->g_items);
    sysmem_freeptr(x->g_name);
    return nullptr;
}

void *command_execute(t_jundo_command *x, t_object *controller) {
    t_atom rv;
    object_method_typed(controller, x->c_message, x->c_argc, x->c_argv, &rv);
    return nullptr;
}

bool sets_rect(t_object *item) {
    // The class test must come first: an item may be a group, which has no c_message to read. A
    // nested group therefore ends a run, whatever it contains.
    return object_class(item) == g_command &&
           reinterpret_cast<t_jundo_command *>(item)->c_message == JSYM("setboxrect");
}

// A run of rectangle commands is one marking pass of the patcher, as a move is: the cords at the
// boxes follow once, after the last box of the run is in place.
void *group_execute(t_jundo_commandgroup *x, t_object *controller) {
    t_jpatchercontroller *c = jpatchercontroller_cast(controller);
    t_object *patcher = c && c->c_patcher ? &c->c_patcher->p_ob : nullptr;
    bool marking = false;
    // A command may add to this very group (a cancelled transaction records its own inverse).
    for (t_object *item : jpatcher_listitems<t_object>(x->g_items)) {
        bool rect = sets_rect(item);
        // For items rect, rect, other, rect the calls are begin, two moves, end, other, begin, one
        // move, end. The pass is closed before the other item executes, so that item meets cords
        // already following their boxes.
        if (rect && !marking) jpatcher_beginmarkmoved(patcher);
        if (!rect && marking) jpatcher_endmarkmoved(patcher);
        marking = rect;
        jundo_execute(item, controller);
    }
    // Closes a run that reaches the end of the group, where no later item would do it.
    if (marking) jpatcher_endmarkmoved(patcher);
    return nullptr;
}

void *command_getname(t_jundo_command *x) {
    return x->c_name;
}

void *group_getname(t_jundo_commandgroup *x) {
    return x->g_name;
}

// Runs on half-built managers too, so either stack may be null. The owner is only referred to and
// stays alive.
void *undo_free(t_jundo *x) {
    if (x->u_undostack) object_free(x->u_undostack);
    if (x->u_redostack) object_free(x->u_redostack);
    return nullptr;
}

t_class *define(const char *name, method mfree, t_atom_long size) {
    t_class *c = class_new(name, nullptr, mfree, size, nullptr, 0);
    if (c) class_register(JSYM("nobox"), c);
    return c;
}

// Both item classes get the same method names, which lets jundo_execute and jundo_getname serve
// either; only the offset of the serial number differs.
void add_item_methods(t_class *c, method execute, method getname, method todictionary,
                      t_ptr_int serialoffset) {
    class_addmethod(c, execute, "execute", ATOM_CCALL, 0);
    class_addmethod(c, getname, "getname", ATOM_CCALL, 0);
    class_addmethod(c, todictionary, "appendtodictionary", ATOM_CCALL, 0);
    class_addattr(c,
                  attr_offset_new("serialnumber", JSYM("long"), 0, nullptr, nullptr, serialoffset));
}

void register_classes() {
    g_command = define("jundo_command", as_method(command_free), sizeof(t_jundo_command));
    g_group = define("jundo_commandgroup", as_method(group_free), sizeof(t_jundo_commandgroup));
    g_undo = define("jundo", as_method(undo_free), sizeof(t_jundo));
    // A class that could not be created stays null, and its constructor function then returns
    // null.
    if (g_command)
        add_item_methods(g_command, as_method(command_execute), as_method(command_getname),
                         as_method(jundo_command_appendtodictionary),
                         offsetof(t_jundo_command, c_serialnumber));
    if (g_group)
        add_item_methods(g_group, as_method(group_execute), as_method(group_getname),
                         as_method(jundo_commandgroup_appendtodictionary),
                         offsetof(t_jundo_commandgroup, g_serialnumber));
}

// Entries are cast to groups because jundo_push and run_gathering file nothing else on the stacks.
t_jundo_commandgroup *take_entry(t_jundo_commandgroup *stack) {
    t_object *entry = nullptr;
    return jundo_commandgroup_pop(&entry, stack) == VEK_ERR_NONE
               ? reinterpret_cast<t_jundo_commandgroup *>(entry)
               : nullptr;
}

t_jundo_commandgroup *opposite_of(t_jundo_commandgroup *entry) {
    t_jundo_commandgroup *r = jundo_commandgroup_new(entry->g_name);
    // The inverse inherits the serial number, so an edit keeps its number however often it is
    // undone and redone.
    if (r) r->g_serialnumber = entry->g_serialnumber;
    return r;
}

// Runs the entry while the gathering group stands in for *stack, then puts the stack back with
// the gathered group on top.
void run_gathering(t_jundo *x, t_jundo_commandgroup *entry, t_jundo_commandgroup **stack) {
    t_jundo_commandgroup *gathered = opposite_of(entry);
    t_jundo_commandgroup *real = *stack;
    // From here a jundo_push aimed at this stack lands inside the gathering group, which is how
    // separate transactions closed during the replay end up as one entry. If the group could not
    // be made, the real stack stays in place and receives them directly.
    if (gathered) *stack = gathered;
    x->u_gathering = gathered;
    jundo_execute(&entry->g_ob, x->u_owner);
    x->u_gathering = nullptr;
    // The entry was taken off its stack, so this function owns it, and its commands are spent.
    object_free(entry);
    *stack = real;
    // Filed even if the replay recorded nothing, so the other stack still gains one entry.
    if (gathered) jundo_commandgroup_append(&gathered->g_ob, real);
}

} // namespace

void jundo_initclass() {
    static std::once_flag once;
    std::call_once(once, register_classes);
}

t_jundo *jundo_new(t_object *owner) {
    jundo_initclass();
    auto *x = g_undo ? static_cast<t_jundo *>(object_alloc(g_undo)) : nullptr;
    if (!x) return nullptr;
    x->u_owner = owner;
    x->u_undostack = jundo_commandgroup_new("undostack");
    x->u_redostack = jundo_commandgroup_new("redostack");
    x->u_nextserial = 1;
    // With one stack missing the manager is given up; undo_free releases the one that was made.
    if (x->u_undostack && x->u_redostack) return x;
    object_free(x);
    return nullptr;
}

void jundo_free(t_jundo *x) {
    if (x) object_free(x);
}

t_jundo_command *jundo_command_new(const char *name, t_symbol *message, t_atom_long argc,
                                   const t_atom *argv) {
    jundo_initclass();
    auto *x = g_command ? static_cast<t_jundo_command *>(object_alloc(g_command)) : nullptr;
    if (!x) {
        // The objects in the atoms are consumed on failure as well, so a caller must not free them
        // on either path.
        free_atom_objects(argc, argv);
        return nullptr;
    }
    x->c_name = copy_name(name);
    x->c_message = message;
    if (argc > 0 && argv) {
        x->c_argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * argc));
        // The atoms are copied but the objects they point to are not: ownership moves to the
        // command, while the argv array itself remains the caller's.
        sysmem_copyptr(argv, x->c_argv, sizeof(t_atom) * argc);
        x->c_argc = argc;
    }
    return x;
}

t_jundo_commandgroup *jundo_commandgroup_new(const char *name) {
    jundo_initclass();
    auto *x = g_group ? static_cast<t_jundo_commandgroup *>(object_alloc(g_group)) : nullptr;
    if (!x) return nullptr;
    x->g_name = copy_name(name);
    x->g_items = linklist_new();
    if (x->g_items) return x;
    object_free(x);
    return nullptr;
}

void jundo_commandgroup_append(t_object *item, t_jundo_commandgroup *group) {
    // With no group to receive it the item is neither kept nor freed, and stays with the caller.
    if (item && group) linklist_insertindex(group->g_items, item, 0);
}

t_errcode jundo_commandgroup_pop(t_object **item, t_jundo_commandgroup *group) {
    if (!item || !group || linklist_getsize(group->g_items) == 0) return VEK_ERR_GENERIC;
    *item = static_cast<t_object *>(linklist_getindex(group->g_items, 0));
    // Chucking unlinks the item without freeing it, which is what hands it to the caller.
    linklist_chuckindex(group->g_items, 0);
    return VEK_ERR_NONE;
}

t_atom_long jundo_commandgroup_size(t_jundo_commandgroup *group) {
    return group ? linklist_getsize(group->g_items) : 0;
}

t_object *jundo_commandgroup_top(t_jundo_commandgroup *group) {
    return group ? static_cast<t_object *>(linklist_getindex(group->g_items, 0)) : nullptr;
}

const char *jundo_getname(t_object *item) {
    // The text belongs to the item and is valid only as long as the item lives.
    return item ? static_cast<const char *>(object_method(item, JSYM("getname"))) : nullptr;
}

void jundo_execute(t_object *item, t_object *controller) {
    if (item) object_method(item, JSYM("execute"), controller);
}

t_errcode jundo_push(t_jundo *x, t_atom_long target, t_jundo_commandgroup *group) {
    // The group is consumed even when refused, so callers never free it after a push.
    if (!x || !group || (target != 0 && target != 1)) {
        if (group) object_free(group);
        return VEK_ERR_GENERIC;
    }
    if (target == 1) {
        jundo_commandgroup_append(&group->g_ob, x->u_redostack);
        return VEK_ERR_NONE;
    }
    // A new edit makes the undone entries meaningless, so they are freed. During a redo they must
    // survive: with two edits undone, redoing the first leaves the second still to come. The
    // serial number is also left alone then, as run_gathering has already copied it to the
    // enclosing group.
    if (!x->u_redoing) {
        linklist_clear(x->u_redostack->g_items);
        group->g_serialnumber = x->u_nextserial++;
    }
    jundo_commandgroup_append(&group->g_ob, x->u_undostack);
    return VEK_ERR_NONE;
}

t_errcode jundo_undo(t_jundo *x) {
    // A replayed command that asks for undo or redo is refused, since one stack is swapped out at
    // that moment.
    if (!x || x->u_undoing || x->u_redoing) return VEK_ERR_GENERIC;
    t_jundo_commandgroup *entry = take_entry(x->u_undostack);
    if (!entry) return VEK_ERR_GENERIC;
    // Set before the replay, so that transactions closed by the commands are directed to the redo
    // side, and reset once the real stack is back.
    x->u_pushtarget = 1;
    x->u_undoing = 1;
    run_gathering(x, entry, &x->u_redostack);
    x->u_undoing = 0;
    x->u_pushtarget = 0;
    return VEK_ERR_NONE;
}

t_errcode jundo_redo(t_jundo *x) {
    if (!x || x->u_undoing || x->u_redoing) return VEK_ERR_GENERIC;
    t_jundo_commandgroup *entry = take_entry(x->u_redostack);
    if (!entry) return VEK_ERR_GENERIC;
    // The push target stays 0, because the inverse of a redo belongs on the undo stack; this flag
    // is what keeps jundo_push from clearing the remaining redo entries.
    x->u_redoing = 1;
    run_gathering(x, entry, &x->u_undostack);
    x->u_redoing = 0;
    return VEK_ERR_NONE;
}

t_jundo_commandgroup *jundo_gathering(t_jundo *x) {
    return x ? x->u_gathering : nullptr;
}

// During a redo u_undostack is the gathering group, so the answer comes from there and not from
// the real stack.
t_jundo_commandgroup *jundo_topundo(t_jundo *x) {
    return x ? reinterpret_cast<t_jundo_commandgroup *>(jundo_commandgroup_top(x->u_undostack))
             : nullptr;
}

t_jundo_commandgroup *jundo_topredo(t_jundo *x) {
    return x ? reinterpret_cast<t_jundo_commandgroup *>(jundo_commandgroup_top(x->u_redostack))
             : nullptr;
}
