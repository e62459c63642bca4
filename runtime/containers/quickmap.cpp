// quick map: a two-way map between two sets of keys, kept as two hash tables of plain data.
#include "runtime/containers/quickmap_internal.h"

#include <mutex>

#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps pairs of keys that can be found from either side: one table leads from the first key to
// the second, the other from the second to the first. Adding, dropping and the read-only switch go
// to both tables, while a lookup reads just one. The class has to exist before a map is allocated,
// so quickmap_new runs the set-up itself before it makes the two tables.
t_class *quickmap_class;

t_hashtab *quickmap_newtable() {
    t_hashtab *table = hashtab_new(HASHTAB_DEFAULT_SLOTS);
    if (table) hashtab_flags(table, OBJ_FLAG_REF); // keys of the other side are never freed
    return table;
}

// The keys are cast to symbol pointers only to suit the table's signature; nothing here reads
// through them. *found is written even when the lookup fails, and is null unless the table
// supplied a value.
t_errcode quickmap_lookup(t_hashtab *table, void *key, void **found) {
    if (!found) return VEK_ERR_GENERIC;
    t_object *value = nullptr;
    t_errcode result = hashtab_lookup(table, static_cast<t_symbol *>(key), &value);
    *found = value;
    return result;
}

void quickmap_free(t_quickmap *x) {
    if (x->forward) object_free(x->forward);
    if (x->backward) object_free(x->backward);
}

} // namespace

void quickmap_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("quickmap", as_method(quickmap_new), as_method(quickmap_free),
                               sizeof(t_quickmap), nullptr, ATOM_CCALL, 0);
        // The flag is spent even if the class could not be made, so quickmap_class then stays null
        // and later calls do not try again.
        if (!c) return;
        class_addmethod(c, as_method(quickmap_add), "add", ATOM_CCALL, 0);
        class_addmethod(c, as_method(quickmap_drop), "drop", ATOM_CCALL, 0);
        class_addmethod(c, as_method(quickmap_lookup_key1), "lookup_key1", ATOM_CCALL, 0);
        class_addmethod(c, as_method(quickmap_lookup_key2), "lookup_key2", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        quickmap_class = c;
    });
}

t_quickmap *quickmap_new(void) {
    quickmap_initclass();
    auto *x = static_cast<t_quickmap *>(object_alloc(quickmap_class));
    if (!x) return nullptr;
    x->forward = quickmap_newtable();
    x->backward = quickmap_newtable();
    if (x->forward && x->backward) return x;
    // Both fields are set by now, so quickmap_free releases the table that was made and skips the
    // null one.
    object_free(x);
    return nullptr;
}

void quickmap_add(t_quickmap *x, void *key1, void *key2) {
    if (!x) return;
    hashtab_storeflags(x->forward, static_cast<t_symbol *>(key1), static_cast<t_object *>(key2), 0);
    hashtab_storeflags(x->backward, static_cast<t_symbol *>(key2), static_cast<t_object *>(key1),
                       0);
}

// Needs both keys of the pair, as neither is looked up from the other. The returned code is that
// of the second table alone.
t_errcode quickmap_drop(t_quickmap *x, void *key1, void *key2) {
    if (!x) return VEK_ERR_GENERIC;
    hashtab_chuckkey(x->forward, static_cast<t_symbol *>(key1));
    return hashtab_chuckkey(x->backward, static_cast<t_symbol *>(key2));
}

t_errcode quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2) {
    return x ? quickmap_lookup(x->forward, key1, key2) : VEK_ERR_GENERIC;
}

t_errcode quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1) {
    return x ? quickmap_lookup(x->backward, key2, key1) : VEK_ERR_GENERIC;
}

void quickmap_readonly(t_quickmap *x, t_atom_long readonly) {
    if (!x) return;
    hashtab_readonly(x->forward, readonly);
    hashtab_readonly(x->backward, readonly);
}
