// jpatchercontroller dependencies: the patcher's explicit list of files it depends on (entries of
// name and file type, kept in order) and the controller's undoable edits of it.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jpatcher_services.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// An entry is a dictionary {"name": symbol, "type": long} the list owns.
t_dictionary *entry_at(t_jpatcher *x, t_atom_long i) {
    // The list is made only with the first added entry, so a patcher that never had a dependency
    // gives null here just as a null patcher does.
    return x && x->p_dependencies
               ? static_cast<t_dictionary *>(linklist_getindex(x->p_dependencies, i))
               : nullptr;
}

// Both results must be real pointers, as must the entry. The empty name and the zero type are set
// before the lookups, whose results are not checked.
void read_entry(t_dictionary *e, t_symbol **name, t_fourcc *type) {
    t_atom_long t = 0;
    *name = JSYM("");
    dictionary_getsym(e, JSYM("name"), name);
    dictionary_getlong(e, JSYM("type"), &t);
    *type = static_cast<t_fourcc>(t);
}

// Serves both a fresh entry and one already in the list: deleting both keys first means a
// rewritten entry holds one name and one type, with nothing left of the former pair.
void write_entry(t_dictionary *e, t_symbol *name, t_fourcc type) {
    dictionary_deleteentry(e, JSYM("name"));
    dictionary_deleteentry(e, JSYM("type"));
    dictionary_appendsym(e, JSYM("name"), name);
    dictionary_appendlong(e, JSYM("type"), type);
}

// Null covers both an object that is no controller and a controller without a patcher, so the
// operations below need a single test.
t_jpatcher *patcher_of(t_object *x) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    return c ? c->c_patcher : nullptr;
}

// Takes the type as a number or as text. The text goes through a local copy of the symbol pointer,
// so the caller's atom is not changed, and a type that the conversion does not set stays 0, which
// jpatcher_finddependency takes as any type.
t_fourcc type_of(const t_atom *a) {
    if (a->a_type != ATOM_SYM) return static_cast<t_fourcc>(atom_getlong(a));
    t_symbol *s = atom_getsym(a);
    t_fourcc type = 0;
    fileformat_typefromstring(&s, &type);
    return type;
}

// The message is the selector that undoing sends back to the controller, so it must be a name in
// kDependencyOps and the atoms must be in the order that operation reads them. The name is the
// label given to the command.
void record(t_object *x, const char *name, const char *message, std::vector<t_atom> atoms) {
    jpatchercontroller_record(x, name, gensym(message), static_cast<t_atom_long>(atoms.size()),
                              atoms.data());
}

// Name first, type second is the argument order of "adddependency" and "removedependency", so the
// same pair works as a message to send now and as the arguments of an undo.
std::vector<t_atom> pair(t_symbol *name, t_fourcc type) {
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], name);
    atom_setlong(&atoms[1], type);
    return atoms;
}

// Arguments are a name and a type. Bad arguments are refused before a transaction is opened, so a
// refusal leaves nothing to undo. With type 0 an entry of that name under whatever type counts as
// already there.
void *adddependency(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 2 || !argv || argv[0].a_type != ATOM_SYM || atom_getsym(argv) == JSYM(""))
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_symbol *name = atom_getsym(argv);
    t_fourcc type = type_of(argv + 1);
    // An entry already there stays, and its undo must not take it away.
    if (jpatcher_finddependency(p, name, type) >= 0)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_label(JSYM("adddependency"), x);
    record(x, "Add Dependency", "removedependency", pair(name, type));
    t_errcode err = jpatcher_adddependency(p, name, type);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// Arguments are the old name and type, then the new name and type. The undo is the same message
// with the pairs exchanged: changing (a, T1) to (b, T2) records "setdependency b T2 a T1", which
// in turn records its own reverse when it runs.
void *setdependency(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc <= 3 || !argv || argv[0].a_type != ATOM_SYM || argv[2].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_symbol *oldname = atom_getsym(argv), *newname = atom_getsym(argv + 2);
    t_fourcc oldtype = type_of(argv + 1), newtype = type_of(argv + 3);
    // The entry is looked up once and later rewritten at this index, so it keeps its position in
    // the list.
    t_atom_long at = jpatcher_finddependency(p, oldname, oldtype);
    if (at < 0) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_label(JSYM("setdependency"), x);
    std::vector<t_atom> swapped = pair(newname, newtype);
    std::vector<t_atom> old = pair(oldname, oldtype);
    swapped.insert(swapped.end(), old.begin(), old.end());
    record(x, "Set Dependency", "setdependency", swapped);
    t_errcode err = jpatcher_setdependency(p, at, newname, newtype);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

void *removedependency(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc <= 1 || !argv || argv[0].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_symbol *name = atom_getsym(argv);
    t_fourcc type = type_of(argv + 1);
    // Without this check, undoing the removal of an entry that was not there would add it.
    if (jpatcher_finddependency(p, name, type) < 0)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_label(JSYM("removedependency"), x);
    record(x, "Add Dependency", "adddependency", pair(name, type));
    t_errcode err = jpatcher_removedependency(name, type, p);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// "restoredependencies" with the list as it is now.
void save_list(t_object *x, t_jpatcher *p) {
    // An empty list gives a dictionary without a "dependencies" key. That still restores properly,
    // because jpatcher_dependencies_fromdictionary clears the list before it looks for the key.
    t_dictionary *d = dictionary_new();
    if (!d) return;
    jpatcher_dependencies_todictionary(p, d);
    std::vector<t_atom> atoms(1);
    atom_setobj(&atoms[0], &d->d_ob);
    record(x, "Restore Dependencies", "restoredependencies", atoms);
}

// Is its own reverse: the present list is saved before it is replaced, so undoing a restore brings
// back what the restore removed. The saving has to come first, since reading the dictionary starts
// by clearing the list.
void *restoredependencies(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 1 || !argv || !atomisdictionary(argv))
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_label(JSYM("restoredependencies"), x);
    save_list(x, p);
    t_errcode err =
        jpatcher_dependencies_fromdictionary(p, static_cast<t_dictionary *>(atom_getobj(argv)));
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// These names are also the selectors given to record() above and sent by the functions at the end,
// so renaming one means changing it in those places too.
const std::pair<const char *, t_jpatchercontroller_op> kDependencyOps[] = {
    {"adddependency", adddependency},
    {"setdependency", setdependency},
    {"removedependency", removedependency},
    {"restoredependencies", restoredependencies},
};

} // namespace

t_atom_long jpatcher_getdependencycount(t_jpatcher *x) {
    return x && x->p_dependencies ? linklist_getsize(x->p_dependencies) : 0;
}

// On failure neither the type nor the name is written, so a caller must look at the result before
// using them.
t_errcode jpatcher_getdependency(t_jpatcher *x, t_atom_long index, t_fourcc *type,
                                 t_symbol **name) {
    t_dictionary *e = index >= 0 ? entry_at(x, index) : nullptr;
    if (!e || !type || !name) return VEK_ERR_GENERIC;
    read_entry(e, name, type);
    return VEK_ERR_NONE;
}

t_errcode jpatcher_setdependency(t_jpatcher *x, t_atom_long index, t_symbol *name, t_fourcc type) {
    t_dictionary *e = index >= 0 ? entry_at(x, index) : nullptr;
    if (!e || !name) return VEK_ERR_GENERIC;
    write_entry(e, name, type);
    return VEK_ERR_NONE;
}

// Gives the first match, or -1. Names are compared as symbol pointers, which works because symbols
// are unique per text. A type of 0 matches by name alone: with (a, T1) at 0 and (a, T2) at 1,
// asking for (a, T2) gives 1 and (a, 0) gives 0. An entry stored with type 0 is found only by
// asking for 0.
t_atom_long jpatcher_finddependency(t_jpatcher *x, t_symbol *name, t_fourcc type) {
    for (t_atom_long i = 0; i < jpatcher_getdependencycount(x); ++i) {
        t_symbol *n = nullptr;
        t_fourcc t = 0;
        read_entry(entry_at(x, i), &n, &t);
        if (n == name && (type == 0 || t == type)) return i;
    }
    return -1;
}

// Refuses a pair that is already found, so adding a name with type 0 fails if the name is listed
// under some other type.
t_errcode jpatcher_adddependency(t_jpatcher *x, t_symbol *name, t_fourcc type) {
    if (!x || !name || jpatcher_finddependency(x, name, type) >= 0) return VEK_ERR_GENERIC;
    if (!x->p_dependencies) x->p_dependencies = linklist_new();
    t_dictionary *e = dictionary_new();
    if (!x->p_dependencies || !e) {
        if (e) object_free(e);
        return VEK_ERR_OUT_OF_MEM;
    }
    // The entry is filled in before it joins the list, so the update that follows finds it
    // complete.
    write_entry(e, name, type);
    linklist_append(x->p_dependencies, e);
    jpatcher_updatedependencies(x);
    return VEK_ERR_NONE;
}

t_errcode jpatcher_removedependency(t_symbol *name, t_fourcc type, t_jpatcher *x) {
    // A null patcher or a missing list counts as no entries and gives -1, so past the next test
    // the list is known to exist.
    t_atom_long at = jpatcher_finddependency(x, name, type);
    if (at < 0) return VEK_ERR_GENERIC;
    linklist_deleteindex(x->p_dependencies, at);
    jpatcher_updatedependencies(x);
    return VEK_ERR_NONE;
}

// Empties the list but keeps it for later additions.
void jpatcher_cleardependencies(t_jpatcher *x) {
    if (x && x->p_dependencies) linklist_clear(x->p_dependencies);
}

// The saved form differs from the one in memory: types are written as text, not as numbers. An
// empty list writes no key at all and still succeeds.
t_errcode jpatcher_dependencies_todictionary(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_GENERIC;
    t_atom_long n = jpatcher_getdependencycount(x);
    if (n == 0) return VEK_ERR_NONE;
    std::vector<t_atom> entries;
    for (t_atom_long i = 0; i < n; ++i) {
        t_symbol *name = nullptr, *text = nullptr;
        t_fourcc type = 0;
        read_entry(entry_at(x, i), &name, &type);
        fileformat_typetosym(type, &text);
        t_dictionary *e = dictionary_new();
        if (!e) continue;
        dictionary_appendsym(e, JSYM("name"), name);
        dictionary_appendsym(e, JSYM("type"), text ? text : JSYM(""));
        entries.emplace_back();
        atom_setobj(&entries.back(), &e->d_ob);
    }
    t_atomarray *array = atomarray_new(static_cast<t_atom_long>(entries.size()), entries.data());
    if (!array) return VEK_ERR_OUT_OF_MEM;
    atomarray_flags(array, 1);
    return dictionary_appendatomarray(d, JSYM("dependencies"), array);
}

t_errcode jpatcher_dependencies_fromdictionary(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_GENERIC;
    // The old entries go first, so a dictionary without the key means an empty list, not an
    // unchanged one.
    jpatcher_cleardependencies(x);
    t_atom_long n = 0;
    t_atom *entries = nullptr;
    if (dictionary_getatoms(d, JSYM("dependencies"), &n, &entries) != VEK_ERR_NONE)
        return VEK_ERR_NONE;
    for (t_atom_long i = 0; i < n; ++i) {
        if (!atomisdictionary(entries + i)) continue;
        auto *e = static_cast<t_dictionary *>(atom_getobj(entries + i));
        t_symbol *name = nullptr, *text = JSYM("");
        if (dictionary_getsym(e, JSYM("name"), &name) != VEK_ERR_NONE || !name) continue;
        dictionary_getsym(e, JSYM("type"), &text);
        t_fourcc type = 0;
        if (text && text != JSYM("")) fileformat_typefromstring(&text, &type);
        // The result is ignored on purpose of the loop: an entry that is refused as a duplicate is
        // passed over and the rest are still read. After (a, T1), a second "a" without a type is
        // such a duplicate, since 0 matches T1.
        jpatcher_adddependency(x, name, type);
    }
    return VEK_ERR_NONE;
}

// Sent as a message and not done directly on the patcher, so that the addition gets its
// transaction and its undo.
t_errcode jpatchercontroller_adddependency_simple(t_object *x, t_symbol *name, t_fourcc type) {
    std::vector<t_atom> atoms = pair(name, type);
    return jpatchercontroller_send(x, JSYM("adddependency"), atoms);
}

// The index is turned into a name and type here, because the message and its undo identify an
// entry by that pair and not by position.
t_errcode jpatchercontroller_removedependency_at(t_object *x, t_atom_long index) {
    t_symbol *name = nullptr;
    t_fourcc type = 0;
    if (jpatcher_getdependency(patcher_of(x), index, &type, &name) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    return jpatchercontroller_send(x, JSYM("removedependency"), pair(name, type));
}

// Saves the whole list as one command before emptying it, so a single undo brings back all the
// entries in their order.
t_errcode jpatchercontroller_cleardependencies(t_object *x) {
    t_jpatcher *p = patcher_of(x);
    if (!p) return VEK_ERR_GENERIC;
    jpatchercontroller_begintransaction_label(JSYM("cleardependencies"), x);
    save_list(x, p);
    jpatcher_cleardependencies(p);
    return jpatchercontroller_endtransaction(x);
}

void jpatchercontroller_adddependencymethods(t_class *c) {
    for (const auto &[name, op] : kDependencyOps)
        class_addmethod(c, as_method(op), name, ATOM_LISTRESULT, 0);
}
