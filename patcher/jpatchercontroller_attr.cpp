// jpatchercontroller attributes: "setattr" and "setpatcherattr", attribute changes of boxes,
// cords and the patcher that record the old values for undo; and the copy of the history put
// on the clipboard.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The command atoms: the attribute name, the count of the object's current values, the values
// (objects among them copied, so the command may own them).
std::vector<t_atom> current_values(t_object *o, t_symbol *attr) {
    // A failed read is treated as zero values, so the result still has its two leading atoms: the
    // name and a count of 0.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(o, attr, &ac, &av) != VEK_ERR_NONE) ac = 0;
    // An attribute with 4 values gives 6 atoms here: name, 4, then the four values. Callers that
    // need a target append it after these.
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], attr);
    atom_setlong(&atoms[1], ac);
    for (t_atom_long i = 0; i < ac; ++i)
        atoms.push_back(jundo_copyatom(av + i));
    // The loop above made its own atoms from the array, so the array itself can go now.
    if (av) sysmem_freeptr(av);
    return atoms;
}

// Records a "setattr" command that would put the present values back, so it has to run before the
// attribute is written. The last atom is a reference made from the object, which
// jpatchercontroller_resolve turns back into an object when the command runs. With 4 values the
// command has 7 atoms.
t_errcode save_object(t_object *x, t_object *o, t_symbol *attr) {
    t_dictionary *reference = jpatcher_makereference(o);
    if (!reference) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms = current_values(o, attr);
    atoms.emplace_back();
    atom_setobj(&atoms.back(), &reference->d_ob);
    return jpatchercontroller_record(x, nullptr, JSYM("setattr"),
                                     static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// The value count of a "setattr" or "setpatcherattr" list, or -1 when the list is too short.
t_atom_long value_count(t_atom_long argc, t_atom *argv, t_atom_long after) {
    // The types are tested before the count is read, so a list that starts with anything but a
    // symbol and a long is refused.
    if (argc < 2 || !argv || argv[0].a_type != ATOM_SYM || argv[1].a_type != ATOM_LONG) return -1;
    t_atom_long n = atom_getlong(argv + 1);
    // The parameter after is the least number of atoms that must follow the values. With n = 4 and
    // after = 1, 7 atoms pass and 6 give -1, so the callers can read n values from argv + 2
    // without running past the list.
    return n >= 0 && argc >= 2 + n + after ? n : -1;
}

// Takes name, count, values, then one or more targets, the same layout save_object records. A
// recorded command run through here therefore records the values it replaces in turn.
void *setattr_method(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // The error is stored first so that an early return leaves it in rv; it is overwritten once
    // the work is done.
    atom_setlong(rv, VEK_ERR_GENERIC);
    t_atom_long n = value_count(argc, argv, 1);
    if (n < 0) return jpatcher_result(VEK_ERR_GENERIC);
    t_symbol *attr = atom_getsym(argv);
    jpatchercontroller_begintransaction(x, "setattr");
    // Targets begin after the two leading atoms and the n values: with n = 4 the first one is
    // argv[6].
    for (t_atom_long i = 2 + n; i < argc; ++i) {
        t_object *o = jpatchercontroller_resolve(x, argv + i);
        // A target that can't be resolved is passed over; the others are still changed and the
        // answer is still VEK_ERR_NONE.
        if (!o) continue;
        // The save must come before the write, or the command would hold the new values.
        save_object(x, o, attr);
        object_attr_setvalueof(o, attr, n, argv + 2);
    }
    jpatchercontroller_endtransaction(x);
    atom_setlong(rv, VEK_ERR_NONE);
    return jpatcher_result(VEK_ERR_NONE);
}

// Takes name, count and values but no targets, since the object is the controller's own patcher;
// hence the 0 passed to value_count.
void *setpatcherattr_method(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    atom_setlong(rv, VEK_ERR_GENERIC);
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    t_atom_long n = value_count(argc, argv, 0);
    if (n < 0 || !c || !c->c_patcher) return jpatcher_result(VEK_ERR_GENERIC);
    t_symbol *attr = atom_getsym(argv);
    // The transaction must be open before the save, because jpatchercontroller_savepatcherattr
    // refuses to record without a current one.
    jpatchercontroller_begintransaction_label(JSYM("patcherattrchange"), x);
    jpatchercontroller_savepatcherattr(x, attr);
    object_attr_setvalueof(&c->c_patcher->p_ob, attr, n, argv + 2);
    jpatchercontroller_endtransaction(x);
    atom_setlong(rv, VEK_ERR_NONE);
    return jpatcher_result(VEK_ERR_NONE);
}

// Sends through the controller's message, so the change gets the same checks, transaction and
// saved values as one that arrives as a message. The list is copied because the call takes atoms
// that aren't const.
t_errcode send_list(t_object *x, t_symbol *selector, const std::vector<t_atom> &atoms) {
    t_atom rv;
    std::vector<t_atom> copy = atoms;
    return object_method_typed(x, selector, static_cast<t_atom_long>(copy.size()), copy.data(),
                               &rv);
}

} // namespace

void jpatchercontroller_addattrmethods(t_class *c) {
    class_addmethod(c, as_method(setattr_method), "setattr", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(setpatcherattr_method), "setpatcherattr", ATOM_LISTRESULT, 0);
}

// For callers that change the attribute themselves: they open a transaction, call this, then write
// the new values. A null list saves nothing and still succeeds, and targets that don't resolve are
// skipped.
t_errcode jpatchercontroller_saveattr(t_object *x, t_atom_long count, t_atom *objects,
                                      t_symbol *attr) {
    if (!jpatchercontroller_currenttransaction(x) || !attr) return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; objects && i < count; ++i)
        if (t_object *o = jpatchercontroller_resolve(x, objects + i)) save_object(x, o, attr);
    return VEK_ERR_NONE;
}

t_errcode jpatchercontroller_savepatcherattr(t_object *x, t_symbol *attr) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !c->c_patcher || !attr || !jpatchercontroller_currenttransaction(x))
        return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms = current_values(&c->c_patcher->p_ob, attr);
    return jpatchercontroller_record(x, nullptr, JSYM("setpatcherattr"),
                                     static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// Packs the arguments into the list setattr_method reads. Two values and three targets make 2 + 2
// + 3 = 7 atoms, with the count atom telling where values end and targets begin.
t_errcode jpatchercontroller_setattr_objects(t_atom_long count, t_object *x, t_atom_long ntargets,
                                             t_atom *targets, t_symbol *attr, t_atom *values) {
    // At least one target is required because setattr_method would refuse the list without one. A
    // count of 0 is allowed, and values may then be null.
    if (!attr || count < 0 || ntargets < 1 || !targets || (count > 0 && !values))
        return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], attr);
    atom_setlong(&atoms[1], count);
    atoms.insert(atoms.end(), values, values + count);
    atoms.insert(atoms.end(), targets, targets + ntargets);
    return send_list(x, JSYM("setattr"), atoms);
}

t_errcode jpatchercontroller_setpatcherattr_values(t_object *x, t_symbol *attr, t_atom_long count,
                                                   t_atom *values) {
    if (!attr || count < 0 || (count > 0 && !values)) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], attr);
    atom_setlong(&atoms[1], count);
    atoms.insert(atoms.end(), values, values + count);
    return send_list(x, JSYM("setpatcherattr"), atoms);
}

// Hands the dictionary to a short-lived clipboard object. The class is looked up first, so an
// absent clipboard ends in a posted error and an error code; d itself isn't freed here.
t_errcode jpatchercontroller_toclipboard(t_dictionary *d) {
    t_object *clipboard =
        class_findbyname(JSYM("nobox"), JSYM("clipboard"))
            ? static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("clipboard")))
            : nullptr;
    if (!clipboard) {
        error("copyjundo: no clipboard");
        return VEK_ERR_GENERIC;
    }
    object_method(clipboard, JSYM("fromdictionary"), d);
    object_free(clipboard);
    return VEK_ERR_NONE;
}
