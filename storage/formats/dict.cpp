// older dictionaries: a linklist of key-and-atom entries searched from the front (dict_*), and
// an object holding a vector of atoms (dictarray_*).
#include "vek_dict.h"

#include <cstring>

#include "runtime/host/liveobjects.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sysmem.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// One entry of a dict; it owns an object value.
struct DictEntry {
    // The header has to stay the first member, since object pointers are cast to this struct and
    // back.
    t_object ob;
    t_symbol *key;
    t_atom value;
};

// A dictarray; it owns the objects among its atoms.
struct DictArray {
    t_object ob;
    t_atom *atoms;
    // This is the length of the vector, unset slots included, not the number of atoms stored.
    t_atom_long count;
};

// The live-object check skips an object that has already been freed elsewhere. The atom keeps its
// stale pointer, so the caller must overwrite or discard it.
void free_objectatom(t_atom *a) {
    if (a->a_type == ATOM_OBJ && a->a_value.w_obj && liveobject_contains(a->a_value.w_obj))
        freeobject(a->a_value.w_obj);
}

void dictentry_free(DictEntry *x) {
    free_objectatom(&x->value);
}

void dictarray_free(DictArray *x) {
    // The objects go before the vector, because their pointers are read out of it.
    for (t_atom_long i = 0; i < x->count; ++i)
        free_objectatom(x->atoms + i);
    sysmem_freeptr(x->atoms);
}

// Both classes have no name and are never registered: only this file makes their objects.
t_class *entry_class() {
    // The class is made on the first call and reused for later entries.
    static t_class *c = class_new("", nullptr, as_method(dictentry_free),
                                  static_cast<t_atom_long>(sizeof(DictEntry)), nullptr, 0);
    return c;
}

t_class *array_class() {
    // One class pointer must serve the whole run, because is_object_of recognises a dictarray by
    // comparing it.
    static t_class *c = class_new("", nullptr, as_method(dictarray_free),
                                  static_cast<t_atom_long>(sizeof(DictArray)), nullptr, 0);
    return c;
}

// The order of the tests matters: the type says whether w_obj may be read, and object_class is
// asked only about an object known to be live.
bool is_object_of(const t_atom *a, t_class *c) {
    return a && a->a_type == ATOM_OBJ && a->a_value.w_obj &&
           liveobject_contains(a->a_value.w_obj) && object_class(a->a_value.w_obj) == c;
}

DictArray *array_of(const t_atom *a) {
    return is_object_of(a, array_class()) ? reinterpret_cast<DictArray *>(a->a_value.w_obj)
                                          : nullptr;
}

// Keys are compared as symbol pointers, not as text, which is why the functions taking a C string
// pass it through gensym first.
t_atom_long entry_haskey(void *item, void *key) {
    return static_cast<DictEntry *>(item)->key == static_cast<t_symbol *>(key);
}

// The first entry's value under key, or null.
t_atom *dict_find(t_linklist *dict, t_symbol *key) {
    // The result points into the entry itself, so it is valid only as long as that entry exists.
    if (!dict || !key) return nullptr;
    void *found = nullptr;
    linklist_findfirst(dict, &found, entry_haskey, key);
    return found ? &static_cast<DictEntry *>(found)->value : nullptr;
}

t_atom *dict_findname(t_linklist *dict, const char *key) {
    return key ? dict_find(dict, gensym(key)) : nullptr;
}

// Makes room for index in the vector; false for a negative index or growth past the limit.
bool array_reserve(DictArray *x, t_atom_long index) {
    // The limit is checked before the byte count is computed, so the multiplication below works on
    // a bounded index.
    if (index < 0 || index >= DICTARRAY_MAX_ATOMS) return false;
    if (index < x->count) return true;
    // The vector grows to exactly index + 1 atoms: index 9 on a vector of 4 gives 10 atoms, of
    // which the last 6 are zeroed.
    auto bytes = static_cast<t_ptr_size>(index + 1) * sizeof(t_atom);
    auto *grown = static_cast<t_atom *>(sysmem_growptr(x->atoms, bytes));
    if (!grown) return false;
    // Zeroed slots hold a null object pointer, so free_objectatom can later be run on a slot that
    // was skipped over and never set.
    std::memset(grown + x->count, 0, static_cast<size_t>(index + 1 - x->count) * sizeof(t_atom));
    x->atoms = grown;
    x->count = index + 1;
    return true;
}

// The atom is copied as it is, so an object in it belongs to the array from here on. On failure it
// stays with the caller.
t_errcode array_store(t_atom *a, t_atom_long index, const t_atom *value) {
    DictArray *x = array_of(a);
    if (!x || !value || !array_reserve(x, index)) return VEK_ERR_GENERIC;
    // The slot address is taken after array_reserve, which may have moved the vector.
    t_atom *slot = x->atoms + index;
    // Storing the object that the slot already holds must not free it, or the slot would end up
    // with a dead pointer.
    bool same = slot->a_type == ATOM_OBJ && value->a_type == ATOM_OBJ &&
                slot->a_value.w_obj == value->a_value.w_obj;
    if (!same) free_objectatom(slot);
    *slot = *value;
    return VEK_ERR_NONE;
}

// The atom at index of a dictarray, or null out of range.
t_atom *array_at(t_atom *a, t_atom_long index) {
    DictArray *x = array_of(a);
    return x && index >= 0 && index < x->count ? x->atoms + index : nullptr;
}

// A missing atom and an atom of the wrong type give different errors, and out is left untouched in
// both cases. A float loses its fraction toward zero: 2.9 reads as 2 and -2.9 as -2.
t_errcode atom_readlong(const t_atom *v, t_atom_long *out) {
    if (!v) return VEK_ERR_GENERIC;
    if (v->a_type == ATOM_LONG)
        *out = v->a_value.w_long;
    else if (v->a_type == ATOM_FLOAT)
        *out = static_cast<t_atom_long>(v->a_value.w_float);
    else
        return VEK_ERR_INVALID_PTR;
    return VEK_ERR_NONE;
}

t_errcode atom_readsym(const t_atom *v, t_symbol **out) {
    if (!v) return VEK_ERR_GENERIC;
    if (v->a_type != ATOM_SYM) return VEK_ERR_INVALID_PTR;
    *out = v->a_value.w_sym;
    return VEK_ERR_NONE;
}

} // namespace

// The atom put in out and the returned pointer refer to the same list. Without a list, out is not
// written.
t_linklist *dict_new(t_atom *out) {
    t_linklist *dict = linklist_new();
    if (dict && out) atom_setobj(out, dict);
    return dict;
}

// No search is made for an existing key: a second append under the same key adds another entry,
// which stays hidden behind the first in lookups. The entry takes over an object value.
t_atom_long dict_appendatom2(t_linklist *dict, t_symbol *key, const t_atom *value) {
    if (!dict || !key || !value) return -1;
    auto *entry = static_cast<DictEntry *>(object_alloc(entry_class()));
    if (!entry) return -1;
    entry->key = key;
    entry->value = *value;
    return linklist_append(dict, entry);
}

t_atom_long dict_appendatom(t_linklist *dict, const char *key, const t_atom *value) {
    return key ? dict_appendatom2(dict, gensym(key), value) : -1;
}

t_atom_long dict_appendlong(t_linklist *dict, const char *key, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    return dict_appendatom(dict, key, &a);
}

t_atom_long dict_appendfloat(t_linklist *dict, const char *key, double value) {
    t_atom a;
    atom_setfloat(&a, value);
    return dict_appendatom(dict, key, &a);
}

t_atom_long dict_appendsym(t_linklist *dict, const char *key, t_symbol *value) {
    t_atom a;
    atom_setsym(&a, value);
    return dict_appendatom(dict, key, &a);
}

// The copy shares any object with the entry, which still owns it, so the caller must not free it.
t_errcode dict_getatom2(t_linklist *dict, t_symbol *key, t_atom *out) {
    const t_atom *v = dict_find(dict, key);
    if (!v || !out) return VEK_ERR_GENERIC;
    *out = *v;
    return VEK_ERR_NONE;
}

t_errcode dict_getatom(t_linklist *dict, const char *key, t_atom *out) {
    return key ? dict_getatom2(dict, gensym(key), out) : VEK_ERR_GENERIC;
}

t_errcode dict_getlong(t_linklist *dict, const char *key, t_atom_long *out) {
    return out ? atom_readlong(dict_findname(dict, key), out) : VEK_ERR_GENERIC;
}

t_errcode dict_getfloat(t_linklist *dict, const char *key, double *out) {
    const t_atom *v = dict_findname(dict, key);
    if (!v || !out) return VEK_ERR_GENERIC;
    if (v->a_type == ATOM_FLOAT)
        *out = v->a_value.w_float;
    else if (v->a_type == ATOM_LONG)
        *out = v->a_value.w_long;
    else
        return VEK_ERR_INVALID_PTR;
    return VEK_ERR_NONE;
}

t_errcode dict_getsym(t_linklist *dict, const char *key, t_symbol **out) {
    return out ? atom_readsym(dict_findname(dict, key), out) : VEK_ERR_GENERIC;
}

t_atom_long dict_entryisarray(t_linklist *dict, t_symbol *key) {
    return array_of(dict_find(dict, key)) ? 1 : 0;
}

// A nested dictionary is recognised by the class name of its list, which is looked up only once
// the object is known to be live.
t_atom_long dict_entryisdict(t_linklist *dict, t_symbol *key) {
    const t_atom *v = dict_find(dict, key);
    return v && v->a_type == ATOM_OBJ && v->a_value.w_obj &&
                   liveobject_contains(v->a_value.w_obj) &&
                   object_classname_compare(v->a_value.w_obj, gensym("linklist"))
               ? 1
               : 0;
}

t_atom_long dict_getentrycount(t_linklist *dict) {
    return dict ? linklist_getsize(dict) : 0;
}

// Objects among the atoms of src pass to the new array. Without src the slots stay zeroed, and a
// count of 0 gives an array with no vector reserved.
t_object *dictarray_new(t_atom_long count, const t_atom *src, t_atom *out) {
    if (count < 0 || count > DICTARRAY_MAX_ATOMS) return nullptr;
    auto *x = static_cast<DictArray *>(object_alloc(array_class()));
    if (!x) return nullptr;
    // array_reserve takes an index, not a count, hence the subtraction. It also reads the atoms
    // and count fields, so they must come out of object_alloc zeroed.
    if (count > 0 && !array_reserve(x, count - 1)) {
        object_free(x);
        return nullptr;
    }
    if (count > 0 && src) std::memcpy(x->atoms, src, static_cast<size_t>(count) * sizeof(t_atom));
    if (out) atom_setobj(out, x);
    return &x->ob;
}

// Like the other setters, this grows the array when the index lies past its end.
t_errcode dictarray_setsym(t_atom *a, t_atom_long index, t_symbol *s) {
    t_atom v;
    atom_setsym(&v, s);
    return array_store(a, index, &v);
}

t_errcode dictarray_setlong(t_atom *a, t_atom_long index, t_atom_long value) {
    t_atom v;
    atom_setlong(&v, value);
    return array_store(a, index, &v);
}

t_errcode dictarray_setatom(t_atom *a, t_atom_long index, const t_atom *value) {
    return array_store(a, index, value);
}

t_errcode dictarray_getsym(t_atom *a, t_atom_long index, t_symbol **out) {
    return out ? atom_readsym(array_at(a, index), out) : VEK_ERR_GENERIC;
}

t_errcode dictarray_getlong(t_atom *a, t_atom_long index, t_atom_long *out) {
    return out ? atom_readlong(array_at(a, index), out) : VEK_ERR_GENERIC;
}

// A result of 0 covers both an index out of range and a slot that was never set.
t_atom_long dictarray_gettype(t_atom *a, t_atom_long index) {
    const t_atom *v = array_at(a, index);
    return v ? v->a_type : 0;
}

t_errcode dictarray_getatom(t_atom *a, t_atom_long index, t_atom *out) {
    const t_atom *v = array_at(a, index);
    if (!v || !out) return VEK_ERR_GENERIC;
    *out = *v;
    return VEK_ERR_NONE;
}

// Setting only index 9 of an empty array makes this length 10.
t_errcode dictarray_getlength(t_atom *a, t_atom_long *out) {
    DictArray *x = array_of(a);
    if (!x || !out) return VEK_ERR_GENERIC;
    *out = x->count;
    return VEK_ERR_NONE;
}
