// jundo dictionaries: the undo history written into dictionaries, as "copyjundo" puts it on the
// clipboard. The history keeps its own objects; the dictionaries get copies.
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "patcher/jundo.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"

namespace {

// Writes the history as nested dictionaries while leaving the history itself untouched.
// jundo_appendtodictionary starts from the two stacks, which are groups themselves; a group sends
// "appendtodictionary" to each of its items, so nested groups recurse until they reach commands.
// Object atoms pass through jundo_copyatom, because the arrays written here own their objects and
// would otherwise free those of the history. A null name is replaced before it reaches gensym.
t_symbol *name_symbol(const char *name) {
    return gensym(name ? name : "");
}

// An array under the key that owns the objects among the atoms (empty for no atoms).
void append_array(t_dictionary *d, t_symbol *key, const std::vector<t_atom> &atoms) {
    dictionary_appendatoms(d, key, static_cast<t_atom_long>(atoms.size()), atoms.data());
}

t_dictionary *item_dictionary(t_object *item) {
    t_dictionary *d = dictionary_new();
    // The message picks the command or the group version by the item's class. The caller takes
    // over the dictionary.
    object_method(item, JSYM("appendtodictionary"), d);
    return d;
}

} // namespace

t_atom jundo_copyatom(const t_atom *a) {
    // Numbers, symbols and null objects carry nothing to own, so a plain copy will do.
    if (a->a_type != ATOM_OBJ || !a->a_value.w_obj) return *a;
    t_object *o = a->a_value.w_obj;
    t_symbol *cls = object_classname(o);
    t_atom out;
    if (cls == JSYM("dictionary")) {
        t_dictionary *copy = dictionary_new();
        dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(o), copy);
        atom_setobj(&out, &copy->d_ob);
    } else if (cls == JSYM("string")) {
        atom_setobj(&out, reinterpret_cast<t_object *>(
                              string_new(string_getptr(reinterpret_cast<t_string *>(o)))));
    } else if (cls == JSYM("atomarray")) {
        atom_setobj(&out, reinterpret_cast<t_object *>(
                              atomarray_clone(reinterpret_cast<t_atomarray *>(o))));
    } else {
        // The class name holds the place of an object that is not cloned, so later arguments keep
        // their positions: 1, a jpatcher object, 2 becomes 1, jpatcher, 2.
        atom_setsym(&out, cls);
    }
    return out;
}

void *jundo_command_appendtodictionary(t_jundo_command *x, t_dictionary *d) {
    if (!x || !d) return nullptr;
    t_dictionary *c = dictionary_new();
    dictionary_appendsym(c, JSYM("name"), name_symbol(x->c_name));
    dictionary_appendsym(c, JSYM("message"), x->c_message ? x->c_message : gensym(""));
    std::vector<t_atom> argv;
    // A command without arguments skips the loop and still gets an "argv" entry.
    for (t_atom_long i = 0; i < x->c_argc; ++i)
        argv.push_back(jundo_copyatom(x->c_argv + i));
    append_array(c, JSYM("argv"), argv);
    dictionary_appenddictionary(d, JSYM("command"), c);
    return nullptr;
}

void *jundo_commandgroup_appendtodictionary(t_jundo_commandgroup *x, t_dictionary *d) {
    if (!x || !d) return nullptr;
    t_dictionary *g = dictionary_new();
    dictionary_appendsym(g, JSYM("name"), name_symbol(x->g_name));
    dictionary_appenddictionary(d, JSYM("commandgroup"), g);
    std::vector<t_atom> commands;
    // List order is kept. A group holding a command and a nested group yields two entries, the
    // second with its own "commands".
    for (t_object *item : jpatcher_listitems<t_object>(x->g_items)) {
        t_atom a;
        atom_setobj(&a, &item_dictionary(item)->d_ob);
        commands.push_back(a);
    }
    append_array(d, JSYM("commands"), commands);
    return nullptr;
}

t_errcode jundo_appendtodictionary(t_dictionary *d, t_jundo *x) {
    if (!d || !x) return VEK_ERR_GENERIC;
    t_dictionary *undo = dictionary_new();
    t_dictionary *undostack = dictionary_new();
    t_dictionary *redostack = dictionary_new();
    // Each stack is written like any other group, so its own name appears under "commandgroup".
    jundo_commandgroup_appendtodictionary(x->u_undostack, undostack);
    jundo_commandgroup_appendtodictionary(x->u_redostack, redostack);
    dictionary_appenddictionary(undo, JSYM("undostack"), undostack);
    dictionary_appenddictionary(undo, JSYM("redostack"), redostack);
    // The target dictionary is touched only here, once both stacks are complete.
    return dictionary_appenddictionary(d, JSYM("undo"), undo);
}
