// the patcher's references and sets: reference dictionaries that name a box or cord across its
// removal and recreation, the collection of new boxes, the cords between or touching boxes, the
// subset writers of the file form, and the bagging and restoring of cords.
#include <unordered_set>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/dictionary.h"
#include "runtime/host/inout.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_post.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The vector is a snapshot of the cord list, so a loop may free cords while it walks. After such a
// loop the snapshot holds dead pointers and a new one must be taken.
std::vector<t_jpatchline *> lines_of(t_jpatcher *x) {
    return jpatcher_listitems<t_jpatchline>(x->p_lines);
}

// The box an object stands for: the box itself, or the box holding it ("#B" in its extras).
t_jbox *box_of(t_object *o) {
    t_object *b = nullptr;
    if (object_obex_lookup(o, JSYM("#B"), &b) != VEK_ERR_NONE || !b || !object_valid(b))
        return nullptr;
    return reinterpret_cast<t_jbox *>(b);
}

// A cord has no id here, so it is named by its two boxes' ids and its outlet and inlet numbers.
// Without both boxes and both ids there is nothing to find it by later, and the answer is null.
// The keys must match those read in resolve_line.
t_dictionary *line_reference(t_jpatchline *l) {
    if (!l->box1 || !l->box2 || !l->box1->b_id || !l->box2->b_id) return nullptr;
    t_dictionary *d = dictionary_newreadonly();
    if (!d) return nullptr;
    dictionary_appendsym(d, JSYM("type"), JSYM("jpatchline"));
    dictionary_appendsym(d, JSYM("box1"), l->box1->b_id);
    dictionary_appendlong(d, JSYM("outletnum"), l->outletnum);
    dictionary_appendsym(d, JSYM("box2"), l->box2->b_id);
    dictionary_appendlong(d, JSYM("inletnum"), l->inletnum);
    return d;
}

// The id is looked up when the reference is resolved, so a box recreated under the same id is
// found although its address has changed.
t_object *resolve_box(t_jpatcher *x, t_dictionary *d) {
    t_symbol *id = nullptr;
    if (dictionary_getsym(d, JSYM("id"), &id) != VEK_ERR_NONE) return nullptr;
    t_jbox *b = jpatcher_boxbyid(x, id);
    if (!b) return nullptr;
    // jpatcher_makereference writes "isfirstin" only for the object inside a box, so the default
    // of 0 stands for a reference to the box itself.
    t_atom_long firstin = 0;
    dictionary_getlong(d, JSYM("isfirstin"), &firstin);
    return firstin && b->b_firstin ? b->b_firstin : &b->b_ob;
}

// All four keys are required. The answer is whichever cord joins those two iolets now, which after
// a removal and recreation is a different object from the one first referred to.
t_object *resolve_line(t_jpatcher *x, t_dictionary *d) {
    t_symbol *id1 = nullptr, *id2 = nullptr;
    t_atom_long out = 0, in = 0;
    if (dictionary_getsym(d, JSYM("box1"), &id1) != VEK_ERR_NONE ||
        dictionary_getsym(d, JSYM("box2"), &id2) != VEK_ERR_NONE ||
        dictionary_getlong(d, JSYM("outletnum"), &out) != VEK_ERR_NONE ||
        dictionary_getlong(d, JSYM("inletnum"), &in) != VEK_ERR_NONE)
        return nullptr;
    t_jbox *b1 = jpatcher_boxbyid(x, id1), *b2 = jpatcher_boxbyid(x, id2);
    return b1 && b2 ? jpatcher_findline(x, b1, out, b2, in) : nullptr;
}

// The atoms as a new block of object atoms (null for none); the caller frees it.
t_atom *object_atoms(const std::vector<t_object *> &objects) {
    if (objects.empty()) return nullptr;
    auto *atoms = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * objects.size()));
    for (size_t i = 0; atoms && i < objects.size(); ++i)
        atom_setobj(atoms + i, objects[i]);
    return atoms;
}

// Shared by the two public queries: with both set, a cord needs its two ends among the named
// boxes, otherwise one end is enough. With A and B named and cords A-B and B-C, both set gives
// A-B, and both clear gives A-B and B-C.
t_errcode lines_where(t_jpatcher *x, t_atom_long *count, t_atom_long argc, t_atom *argv,
                      t_atom **out, bool both) {
    if (!x || !count || !out) return VEK_ERR_GENERIC;
    std::unordered_set<t_jbox *> named;
    // A null argv names no box, atoms that resolve to no box are skipped, and the set absorbs
    // duplicates.
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (t_jbox *b = jpatcher_atomtobox(x, argv + i)) named.insert(b);
    std::vector<t_object *> found;
    for (t_jpatchline *l : lines_of(x)) {
        bool a = named.count(l->box1) > 0, b = named.count(l->box2) > 0;
        if (both ? a && b : a || b) found.push_back(&l->ob);
    }
    *out = object_atoms(found);
    *count = *out ? static_cast<t_atom_long>(found.size()) : 0;
    // Finding no cord is still a success, with *out null and *count 0, so callers have to accept a
    // null block.
    return VEK_ERR_NONE;
}

// Gathers the cords touching b and turns them into dictionaries that restorelines can later take.
// A box without cords yields n = 0, which jpatcher_linestodictionaries refuses, so the result is
// an error and the outputs stay untouched. On success the caller owns the block and releases it
// with jpatcher_freedictionaries.
void *baglines(t_jpatcher *x, t_jbox *b, t_atom_long *count, t_atom **dictionaries) {
    t_atom a;
    atom_setobj(&a, b);
    t_atom_long n = 0;
    t_atom *lines = nullptr;
    t_errcode err = jpatcher_getlinestouching(x, &n, 1, &a, &lines);
    t_atom *made = nullptr;
    if (err == VEK_ERR_NONE) err = jpatcher_linestodictionaries(n, x, lines, &made);
    // This frees the block of atoms, not the cords they point to, and it must happen on the error
    // path too.
    if (lines) sysmem_freeptr(lines);
    if (err != VEK_ERR_NONE) return jpatcher_result(err);
    if (count) *count = n;
    if (dictionaries)
        *dictionaries = made;
    else
        jpatcher_freedictionaries(n, made);
    return jpatcher_result(VEK_ERR_NONE);
}

// Sends each dictionary to the patcher as "newpatchline". The single results are not looked at, so
// one cord that cannot be made does not stop the rest. The block is not freed here.
void *restorelines(t_jpatcher *x, t_atom_long count, t_atom *dictionaries) {
    if (!x || count <= 0 || !dictionaries) return jpatcher_result(VEK_ERR_GENERIC);
    for (t_atom_long i = 0; i < count; ++i) {
        t_atom rv;
        object_method_typed(&x->p_ob, JSYM("newpatchline"), 1, dictionaries + i, &rv);
    }
    return jpatcher_result(VEK_ERR_NONE);
}

// The box takes its chains from its object again, as after a change of the object's iolets;
// an iolet still linked but about to go is left out.
void retake_chains(t_jbox *b, const void *gone) {
    // A box that is its own object already has the right chains; only a separate object's chains
    // are copied to the box.
    if (b->b_firstin && b->b_firstin != &b->b_ob) {
        t_inlet *in = inlet_nth(b->b_firstin, 1);
        // The box keeps just the start of each chain, so when the leaving iolet is first, the box
        // starts at the one after it.
        b->b_ob.o_inlet = in && in == gone ? in->i_next : in;
        t_outlet *out = b->b_firstin->o_outlet;
        b->b_ob.o_outlet = out && out == gone ? out->o_next : out;
    }
    jbox_layoutiolets(b);
}

// A null iolet matches nothing, not even a cord whose own end is null; without that test such
// cords would be freed.
bool ends_at(t_jpatchline *l, const void *iolet) {
    return iolet && (static_cast<const void *>(l->outlet) == iolet || l->inlet == iolet);
}

// Called by the runtime (remove 0) just before it unlinks and frees an inlet or outlet of the
// box's object, or by code that wants the iolet freed here (remove 1).
void *freelinesconnectedto(t_jpatcher *x, t_jbox *b, t_ptr_int remove, void *iolet) {
    if (!x || !b) return jpatcher_result(VEK_ERR_GENERIC);
    // The cords go before the iolet does, because they are recognised by the iolet's address and
    // must not be left pointing at freed memory.
    for (t_jpatchline *l : lines_of(x))
        if (ends_at(l, iolet)) object_free(&l->ob);
    if (remove && iolet) {
        if (inlet_isinlet(static_cast<t_object *>(iolet)))
            inlet_delete(static_cast<t_inlet *>(iolet));
        else if (outlet_isoutlet(static_cast<t_object *>(iolet)))
            outlet_delete(static_cast<t_outlet *>(iolet));
        // The iolet is now freed and out of the chain, so the steps below get null and have
        // nothing to leave out. With remove 0 it is still linked, and they need its address.
        iolet = nullptr;
    }
    retake_chains(b, iolet);
    // Takes a fresh list, since the earlier snapshot still holds the cords just freed. The update
    // follows retake_chains so that it works from the box's new iolets.
    for (t_jpatchline *l : lines_of(x))
        if (l->box1 == b || l->box2 == b) jpatcher_updateline_without(&l->ob, b, x, iolet);
    jpatcher_boxnotify(b, JSYM("inletoutlet"), x);
    jbox_redraw(b);
    return jpatcher_result(VEK_ERR_NONE);
}

} // namespace

// Symbols are unique per string, so comparing pointers compares names. This is the test to make
// before casting an object to t_jpatchline.
bool jpatchline_is(t_object *o) {
    return o && object_classname(o) == JSYM("jpatchline");
}

// The reference holds ids and numbers, not pointers, so it outlives the object it names. A box
// without an id has no reference and gives null. The caller owns the dictionary.
t_dictionary *jpatcher_makereference(t_object *o) {
    if (!o || !object_valid(o)) return nullptr;
    if (jpatchline_is(o)) return line_reference(reinterpret_cast<t_jpatchline *>(o));
    t_jbox *b = box_of(o);
    if (!b || !b->b_id || b->b_id == JSYM("")) return nullptr;
    t_dictionary *d = dictionary_newreadonly();
    if (!d) return nullptr;
    dictionary_appendsym(d, JSYM("type"), JSYM("jbox"));
    dictionary_appendsym(d, JSYM("id"), b->b_id);
    // Marks that o was the object in the box, so that resolving gives that object back and not the
    // box around it.
    if (&b->b_ob != o) dictionary_appendlong(d, JSYM("isfirstin"), 1);
    return d;
}

// A value that is not a dictionary is returned as it came, so callers can mix live objects and
// references in one list. A dictionary of an unknown or missing type gives null.
t_object *jpatcher_resolvereference(t_object *value, t_jpatcher *x) {
    if (!value || !x || object_classname(value) != JSYM("dictionary")) return value;
    auto *d = reinterpret_cast<t_dictionary *>(value);
    t_symbol *type = nullptr;
    if (dictionary_getsym(d, JSYM("type"), &type) != VEK_ERR_NONE) return nullptr;
    if (type == JSYM("jbox")) return resolve_box(x, d);
    if (type == JSYM("jpatchline")) return resolve_line(x, d);
    return nullptr;
}

// Adds one entry of the form {key: {the object's own dictionary}} to the target. The count rises
// only when an entry has been stored, so the atoms below it are all filled.
void jpatcher_appendobjtoatomarray(t_object *o, t_jpatcher_atomtarget *target) {
    if (!o || !target || !target->atoms || !target->key) return;
    if (target->count >= target->capacity) {
        error("jpatcher_appendobjtoatomarray: overflow");
        return;
    }
    // Private to the writer until it is saved: filled without locks.
    t_dictionary *outer = dictionary_newreadonly();
    t_dictionary *inner = dictionary_newreadonly();
    // Once appended, inner belongs to outer. Until then each has to be freed separately, as the
    // failure branch does.
    bool held = outer && inner && dictionary_appenddictionary(outer, target->key, inner) == 0;
    if (!held) {
        if (outer) object_free(outer);
        if (inner) object_free(inner);
        return;
    }
    object_method(o, JSYM("appendtodictionary"), inner);
    atom_setobj(target->atoms + target->count++, outer);
}

// A collection already open is kept, so a nested begin adds to the same list, and the first end
// closes it for both.
void jpatcher_beginnewobjects(t_jpatcher *x) {
    if (x && !x->p_newobjects) x->p_newobjects = linklist_new();
}

void jpatcher_addnewobject(t_jbox *b, t_jpatcher *x) {
    if (!b || !x || !x->p_newobjects) return;
    void *last = nullptr;
    // Only the last entry is compared, which drops a box reported twice in a row: A, A, B is kept
    // as A, B, but A, B, A stays as it is.
    if (linklist_last(x->p_newobjects, &last) == VEK_ERR_NONE && last == b) return;
    linklist_append(x->p_newobjects, b);
}

// Having no open collection and having an empty one are both errors, and count and atoms are then
// left unwritten, so callers should preset them. The block returned through atoms is the caller's
// to free; the collection itself stays open until jpatcher_endnewobjects.
t_errcode jpatcher_getnewobjects(t_jpatcher *x, t_atom_long *count, t_atom **atoms) {
    if (!x || !x->p_newobjects || linklist_getsize(x->p_newobjects) == 0) return VEK_ERR_GENERIC;
    std::vector<t_object *> boxes = jpatcher_listitems<t_object>(x->p_newobjects);
    t_atom *made = object_atoms(boxes);
    if (!made) return VEK_ERR_OUT_OF_MEM;
    if (count) *count = static_cast<t_atom_long>(boxes.size());
    if (atoms)
        *atoms = made;
    else
        sysmem_freeptr(made);
    return VEK_ERR_NONE;
}

void jpatcher_endnewobjects(t_jpatcher *x) {
    if (!x || !x->p_newobjects) return;
    // The boxes live on in the patcher, so just the list is given up. Clearing the pointer is what
    // stops jpatcher_addnewobject from recording.
    linklist_chuck(x->p_newobjects);
    x->p_newobjects = nullptr;
}

// Given a single box, this finds only cords that run from the box to itself.
t_errcode jpatcher_getlinesbetween(t_jpatcher *x, t_atom_long *count, t_atom_long argc,
                                   t_atom *argv, t_atom **lines) {
    return lines_where(x, count, argc, argv, lines, true);
}

// A cord with both ends among the named boxes is still listed once, as the cords are walked and
// not the boxes.
t_errcode jpatcher_getlinestouching(t_jpatcher *x, t_atom_long *count, t_atom_long argc,
                                    t_atom *argv, t_atom **lines) {
    return lines_where(x, count, argc, argv, lines, false);
}

// The result has one atom for each input atom, in the same order, so entry i always belongs to
// atoms[i]. Input that is not a cord, or that fails to allocate, leaves a null object in its place
// and the call still succeeds.
t_errcode jpatcher_linestodictionaries(t_atom_long count, t_jpatcher *x, t_atom *atoms,
                                       t_atom **dictionaries) {
    if (count <= 0 || !atoms || !dictionaries) return VEK_ERR_GENERIC;
    auto *made = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * count));
    if (!made) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long i = 0; i < count; ++i) {
        // Set before anything can fail, so that skipped entries are readable atoms for
        // jpatcher_freedictionaries and not raw memory.
        atom_setobj(made + i, nullptr);
        t_object *l =
            atoms[i].a_type == ATOM_OBJ
                ? jpatcher_resolvereference(static_cast<t_object *>(atom_getobj(atoms + i)), x)
                : nullptr;
        if (!jpatchline_is(l)) continue;
        t_dictionary *entry = dictionary_new();
        t_dictionary *inner = dictionary_new();
        if (entry && inner) {
            object_method(l, JSYM("appendtodictionary"), inner);
            dictionary_appenddictionary(entry, JSYM("patchline"), inner);
            atom_setobj(made + i, entry);
            continue;
        }
        // Either allocation may have succeeded alone, so each is checked by itself.
        if (entry) object_free(entry);
        if (inner) object_free(inner);
    }
    *dictionaries = made;
    return VEK_ERR_NONE;
}

// Null entries left by jpatcher_linestodictionaries are passed over. The inner dictionaries go
// with the entries that hold them.
void jpatcher_freedictionaries(t_atom_long count, t_atom *dictionaries) {
    for (t_atom_long i = 0; dictionaries && i < count; ++i)
        if (auto *o = static_cast<t_object *>(atom_getobj(dictionaries + i))) object_free(o);
    if (dictionaries) sysmem_freeptr(dictionaries);
}

t_errcode jpatcher_appendboxsubset(t_jpatcher *x, t_dictionary *d, t_atom_long argc, t_atom *argv) {
    if (!x || !d) return VEK_ERR_GENERIC;
    // A mark pass of its own: the bit is the selection bit the writer tests while it runs.
    if (!jpatcher_box_opentemp(x)) return VEK_ERR_GENERIC;
    jpatcher_box_marktemp(argc, argv, x);
    t_atom_long kept = x->p_selectionbit;
    // The writer picks boxes by the selection bit. Pointing that bit at the temporary mark makes
    // it write the marked boxes while the user's own selection is not touched.
    x->p_selectionbit = x->p_tempmask;
    t_errcode err = jpatcher_appendboxes(x, d, 1);
    // An exit added between the swap and this line must restore the bit too, or later selection
    // tests would read the temporary mark.
    x->p_selectionbit = kept;
    jpatcher_box_cleartemp(x);
    jpatcher_box_poptemp(x);
    return err;
}

// Accepts cords and references to cords alike. Duplicates are written once, and atoms that resolve
// to no cord are ignored.
t_errcode jpatcher_appendlinesubset(t_jpatcher *x, t_dictionary *d, t_atom_long argc,
                                    t_atom *argv) {
    if (!x || !d) return VEK_ERR_GENERIC;
    // Cords carry no selected flag of their own: the named cords are written in list order.
    std::unordered_set<t_object *> named;
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        if (argv[i].a_type != ATOM_OBJ) continue;
        t_object *l = jpatcher_resolvereference(static_cast<t_object *>(atom_getobj(argv + i)), x);
        if (jpatchline_is(l)) named.insert(l);
    }
    std::vector<t_object *> lines;
    // Walking the patcher's list, not argv, gives the list order and leaves out cords that belong
    // to another patcher.
    for (t_jpatchline *l : lines_of(x))
        if (named.count(&l->ob)) lines.push_back(&l->ob);
    return jpatcher_appendlinelist(d, lines);
}

// These methods are reached by name, so the strings and the parameter order are what callers
// depend on.
void jpatcher_addrefmethods(t_class *c) {
    class_addmethod(c, as_method(baglines), "baglines", ATOM_CCALL, 0);
    class_addmethod(c, as_method(restorelines), "restorelines", ATOM_CCALL, 0);
    class_addmethod(c, as_method(freelinesconnectedto), "freelinesconnectedto", ATOM_CCALL, 0);
}
