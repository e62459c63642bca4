// class prototypes: the dictionary of default attribute values each class keeps, filling box
// dictionaries with defaults, and attribute values stored in and taken from dictionaries.
#include "storage/formats/prototype.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/host/dictionary.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sysmem.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Fills a box's dictionary with the attribute defaults it lacks, and moves attribute values
// between objects and dictionaries. dictionary_defaultsprototype gathers the entries of a
// prototype, drops the keys the target already holds, and passes the rest to store_default,
// preferring a stored default to the prototype's own value. The prototype hangs on the class and
// is made under a lock on first request. Two per-thread vectors are lent out through Scratch
// during a fill. Pasting is separate: it picks one dictionary value for an attribute by name, or
// else by how well it fits the current value.
struct Syms {
    t_symbol *prototype = gensym("prototype");
    t_symbol *readonly = gensym("readonly");
    t_symbol *patcher = gensym("#P");
    t_symbol *defaults = gensym("defaults");
    t_symbol *createoverridenprototype = gensym("createoverridenprototype");
    t_symbol *object_clone = gensym("object_clone");
    t_symbol *attr_offset_array = gensym("attr_offset_array");
    t_symbol *style = gensym("style");
    t_symbol *onoff = gensym("onoff");
    t_symbol *rgba = gensym("rgba");
};

// The symbols are looked up on the first call and shared afterwards, so gensym does not run while
// the program is still loading its static data.
const Syms &syms() {
    static const Syms s;
    return s;
}

// Guards the making of a class's prototype, so two first calls cannot both make one.
std::mutex g_prototypelock;

// Holds a value array that an attribute or dictionary getter allocates through the two members'
// addresses, and frees it on every return path. Copying is deleted because two holders would free
// the same block.
struct Atoms {
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    Atoms() = default;
    Atoms(const Atoms &) = delete;
    Atoms &operator=(const Atoms &) = delete;
    ~Atoms() { sysmem_freeptr(atoms); }
};

// The stored default of the class's attribute from the first source that has one.
bool stored_default(t_class *c, t_symbol *key, t_object *patcherdefaults, t_object *global,
                    t_atom *out) {
    // The patcher's defaults come before the global ones. When neither has the key the answer is
    // false, and the caller falls back to the prototype's value.
    if (patcherdefaults &&
        defaults_hooks().defaults_getattrvalue(c->c_sym, key, out, patcherdefaults) == 0)
        return true;
    return global && defaults_hooks().defaults_getattrvalue(c->c_sym, key, out, global) == 0;
}

// A key of a prototype with the value its entry holds.
struct Default {
    t_symbol *key;
    t_atom value;
};

// A vector of this thread's that keeps its room from call to call; a call made while another
// holds it (from a clone's method) works on a vector of its own.
template <typename T> struct Scratch {
    std::vector<T> &kept;
    std::vector<T> v;
    explicit Scratch(std::vector<T> &k) : kept(k) {
        // The swap leaves kept empty, so a nested Scratch on the same thread starts with an empty
        // vector instead of overwriting this one. Clearing drops the old elements but not their
        // room.
        v.swap(kept);
        v.clear();
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    // A nested Scratch ends first and leaves its vector in kept; this swap puts the outer one
    // back, and the nested one is destroyed with v.
    ~Scratch() { v.swap(kept); }
};
thread_local std::vector<Default> t_defaults;
thread_local std::vector<t_symbol *> t_held;

// Callback for the walk over the prototype's entries. An object value is noted by pointer only, so
// it still belongs to the prototype until store_default clones it.
void *collect_default(t_dictionary_entry *e, std::vector<Default> *out) {
    Default found{dictionary_entry_getkey(e), {}};
    dictionary_entry_getvalue(e, &found.value);
    if (found.key) out->push_back(found);
    return nullptr;
}

// The prototype's own value of key: its atom, or its object (an atom array).
bool prototype_value(t_dictionary *prototype, t_symbol *key, t_atom *out) {
    if (dictionary_getatom(prototype, key, out) == VEK_ERR_NONE) return true;
    t_object *o = nullptr;
    if (dictionary_getobject(prototype, key, &o) != VEK_ERR_NONE) return false;
    atom_setobj(out, o);
    return true;
}

// Plain atoms are appended as they are. An object is cloned first, because the source keeps its
// own and d frees whatever it holds.
void store_default(t_dictionary *d, t_symbol *key, const t_atom &value) {
    SysmemCarveResume ofdictionary; // the copy is d's, freed with it
    if (value.a_type != ATOM_OBJ) {
        dictionary_appendatom(d, key, &value);
        return;
    }
    t_object *o = value.a_value.w_obj;
    t_object *clone = nullptr;
    if (atomisatomarray(&value)) // most defaults: colours and rectangles
        clone = reinterpret_cast<t_object *>(atomarray_clone(reinterpret_cast<t_atomarray *>(o)));
    else if (o)
        clone = static_cast<t_object *>(object_method(o, syms().object_clone));
    if (!clone)
        cpost("dictionary_copyunique_defaults_cb: non-clonable entity for key %s; class is %s\n",
              key->s_name, o ? object_classname(o)->s_name : "<NULL>");
    dictionary_appendobject(d, key, clone);
}

bool is_number(const t_atom &a) {
    return a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT;
}

// The caller must have compared the counts, since current is indexed up to value's count. Integers
// and floats count as one kind: (1, 0.5) matches (2.0, 3), but (1, a symbol) does not.
bool same_kinds(const Atoms &value, const Atoms &current) {
    for (t_atom_long i = 0; i < value.count; ++i) {
        const t_atom &a = value.atoms[i];
        const t_atom &b = current.atoms[i];
        if (a.a_type != b.a_type && !(is_number(a) && is_number(b))) return false;
    }
    return true;
}

// The counts must agree before any other test. An onoff attribute then takes one integer of at
// most 1, and an rgba attribute takes four numbers, the first a float and none above 1, so the
// integers 255 0 0 1 are refused. Other styles compare the kinds of the atoms.
bool fits(t_symbol *style, const Atoms &value, const Atoms &current) {
    if (value.count != current.count) return false;
    if (style == syms().onoff && value.count == 1)
        return value.atoms[0].a_type == ATOM_LONG && atom_getlong(value.atoms) <= 1;
    if (style == syms().rgba && value.count == 4) {
        if (value.atoms[0].a_type != ATOM_FLOAT) return false;
        for (t_atom_long i = 0; i < 4; ++i)
            if (atom_getfloat(value.atoms + i) > 1) return false;
        return true;
    }
    return same_kinds(value, current);
}

} // namespace

t_dictionary *dictionary_prototypefromclass(t_class *c) {
    if (!c) return nullptr;
    // The lock covers both the lookup and the store, so a second caller waits and then finds the
    // first one's dictionary.
    std::lock_guard<std::mutex> guard(g_prototypelock);
    if (auto *found = static_cast<t_dictionary *>(class_extra_lookup(c, syms().prototype)))
        return found;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    object_method(d, syms().readonly, t_ptr_int{1});
    // From a successful store on, the class holds the dictionary; after a failed one it is still
    // ours and is freed here.
    if (class_extra_storeflags(c, syms().prototype, reinterpret_cast<t_object *>(d), 0) != 0) {
        object_free(d);
        return nullptr;
    }
    return d;
}

t_errcode dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname,
                                     t_object *obj) {
    if (!d || !key || !obj) return VEK_ERR_GENERIC;
    t_object *attr = object_attr_get(obj, attrname);
    if (!attr) return VEK_ERR_GENERIC;
    Atoms value;
    t_errcode err = object_attr_getvalueof(obj, attrname, &value.count, &value.atoms);
    // An attribute with no values stores nothing and passes on the getter's result, which may be
    // success.
    if (err != VEK_ERR_NONE || value.count <= 0) return err;
    // A single value is stored bare unless the attribute is an array by class; an array attribute
    // that now holds one value stays an atom array.
    if (value.count == 1 && object_classname(attr) != syms().attr_offset_array)
        return value.atoms[0].a_type == ATOM_OBJ
                   ? dictionary_appendobject_flags(d, key, value.atoms[0].a_value.w_obj, 1)
                   : dictionary_appendatom(d, key, value.atoms);
    t_atomarray *array = atomarray_new(value.count, value.atoms);
    if (!array) return VEK_ERR_OUT_OF_MEM;
    return dictionary_appendatomarray(d, key, array);
}

t_errcode dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname,
                                  t_object *obj) {
    if (!obj) return VEK_ERR_GENERIC;
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    if (!d || dictionary_getatoms(d, key, &count, &atoms) != VEK_ERR_NONE) {
        // The prototype is only looked up here, not made, so a class that has none yet gives an
        // error.
        auto *prototype =
            static_cast<t_dictionary *>(class_extra_lookup(object_class(obj), syms().prototype));
        if (!prototype) return VEK_ERR_GENERIC;
        t_errcode err = dictionary_getatoms(prototype, key, &count, &atoms);
        if (err != VEK_ERR_NONE) return err;
    }
    return object_attr_setvalueof(obj, attrname, count, atoms);
}

t_errcode dictionary_defaultsprototype(t_dictionary *d, t_class *c) {
    if (!d || !c) return VEK_ERR_NONE;
    t_object *patcher = syms().patcher->s_thing;
    t_object *patcherdefaults = nullptr;
    if (patcher) object_obex_lookup(patcher, syms().defaults, &patcherdefaults);
    t_dictionary *overridden =
        patcherdefaults ? static_cast<t_dictionary *>(
                              object_method(patcherdefaults, syms().createoverridenprototype, c))
                        : nullptr;
    t_dictionary *prototype = overridden ? overridden : dictionary_prototypefromclass(c);
    // One walk over each dictionary's entries instead of lookups of each key: the prototype's
    // entries, then the keys d holds (prototype keys are unique: storing one hides no later one).
    Scratch<Default> found(t_defaults);
    Scratch<t_symbol *> held(t_held);
    // When d is itself the prototype there is nothing to add, and walking it while appending to it
    // is avoided.
    if (prototype && prototype != d)
        dictionary_funall(prototype, as_method(collect_default), &found.v);
    // The keys are taken once, before anything is stored. The prototype's keys are unique, so this
    // list stays good through the loop.
    if (!found.v.empty()) dictionary_appendkeys(d, held.v);
    t_object *global = found.v.empty() ? nullptr : defaults_hooks().defaults_getobject();
    auto is_held = [&held](t_symbol *key) {
        return std::find(held.v.begin(), held.v.end(), key) != held.v.end();
    };
    // Makes room once for the entries about to be added: with 10 defaults of which d holds 4, it
    // reserves 6.
    dictionary_reserve(d, static_cast<t_atom_long>(std::count_if(
                              found.v.begin(), found.v.end(),
                              [&is_held](const Default &e) { return !is_held(e.key); })));
    for (Default &e : found.v) {
        if (is_held(e.key)) continue;
        t_atom stored;
        // Order of preference: the patcher's stored default, the global one, then the prototype's
        // entry. A string entry is fetched again through prototype_value, and is left out if that
        // fails.
        if (stored_default(c, e.key, patcherdefaults, global, &stored))
            store_default(d, e.key, stored);
        else if (!(e.value.a_type == ATOM_OBJ && atomisstring(&e.value)) ||
                 prototype_value(prototype, e.key, &e.value))
            store_default(d, e.key, e.value); // a string entry is read as its symbol
    }
    // The overridden prototype was made for this call. It is freed only after the loop, because
    // the collected values may point at objects inside it.
    if (overridden) object_free(overridden);
    return VEK_ERR_NONE;
}

t_errcode attr_pastefromdictionary(t_dictionary *d, t_object *x, t_symbol *name) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!d || !x || !name || dictionary_getkeys(d, &count, &keys) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    Atoms current;
    object_attr_getvalueof(x, name, &current.count, &current.atoms);
    t_symbol *style = object_attr_getsym(object_attr_get(x, name), syms().style);
    t_errcode result = VEK_ERR_GENERIC;
    // If d has a key with the attribute's own name, only that key is tried, and its value goes to
    // the setter without the fit test. Otherwise the first fitting value in key order is used.
    bool named = false;
    for (t_atom_long i = 0; i < count && !named; ++i)
        named = keys[i] == name;
    for (t_atom_long i = 0; i < count; ++i) {
        if (named && keys[i] != name) continue;
        Atoms value;
        if (dictionary_copyatoms(d, keys[i], &value.count, &value.atoms) != VEK_ERR_NONE) continue;
        if (!named && !fits(style, value, current)) continue;
        // The search ends with the first value handed to the setter, even when the setter reports
        // an error; that error is the result.
        result = object_attr_setvalueof(x, name, value.count, value.atoms);
        break;
    }
    dictionary_freekeys(d, count, keys);
    return result;
}
