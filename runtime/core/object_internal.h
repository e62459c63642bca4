// objects and dispatch, internal: the object-system ready flag, the freeing counter, the
// one-shot box flag, the pending class of superclass construction, the object-creator and
// newest-object slots, the fixed pseudo entries and the typed call.
#pragma once

#include <cstddef>

#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/object.h"
#include "vek_types.h"

// Set by obex_init once the object system stands; object_alloc checks it.
void obex_setready(bool ready);
bool obex_ready();

// The calling thread's pending class of a superclass construction; returns the previous one.
t_class *object_setpendingclass(t_class *c);

// The fixed entries {"nonmethod", method_false} and {"free", object_free}; made on first use
// (obex_init makes them at start).
void dispatch_pseudo_init();
t_messlist *dispatch_nonmethod_entry();
t_messlist *dispatch_free_entry();

// The typed call: converts the atoms by the entry's type list and calls its function with the
// object first, or without an object when x is the object-creator. The result, or null.
void *dispatch_typedcall(t_object *x, t_messlist *entry, t_symbol *s, short ac, t_atom *av);
// The object-creator (objectcreator_set): a typed call to it passes no object.
extern t_object *dispatch_creator;
// typedmess_receiver past its straight case: the method found as typedmess finds it (fallback,
// converted arguments, reports); a receiver that fails the magic test takes typedmess's own path.
// The method's result, or null.
void *typedmess_receiver_call(t_object *x, t_symbol *s, short ac, t_atom *av);
// The entry of the receiver's own table that typedmess_receiver calls straight: the first for the
// selector, found by a scan of a table scanned directly, when its method takes the whole list;
// else null. The receiver stays allocated while it is connected: the header's magic is tested
// instead of the registry of live objects.
[[gnu::always_inline]] inline const t_messlist *typedmess_listentry(const t_object *x,
                                                                    const t_symbol *s) {
    t_messlist *own =
        x && x->o_magic == VEK_OBJECT_MAGIC && x != dispatch_creator ? x->o_messlist : nullptr;
    const t_messlist *e = own && !table_indirect(own - 1) ? class_table_find(own - 1, s) : nullptr;
    return e && e->m_type[0] == ATOM_LISTARGS ? e : nullptr;
}
// The call typedmess_receiver makes of such an entry's method; its result.
[[gnu::always_inline]] inline void *typedmess_listcall(const t_messlist *e, t_object *x,
                                                       t_symbol *s, short ac, t_atom *av) {
    return method_as<list_fn>(e->m_fun)(x, s, av && ac > 0 ? ac : 0, av);
}
// typedmess to the receiver of a connection. Inline, so that a sender calls a method taking the
// whole list itself, last, with no frame of the dispatch between them; only a scan of the
// object's own table is inline, every other lookup is typedmess_receiver_call's.
[[gnu::always_inline]] inline void *typedmess_receiver(t_object *x, t_symbol *s, short ac,
                                                       t_atom *av) {
    if (const t_messlist *e = typedmess_listentry(x, s)) [[likely]]
        return typedmess_listcall(e, x, s, ac, av);
    return typedmess_receiver_call(x, s, ac, av);
}

// For tests: forgets the functions found, so that the next call looks for them again.
void matrixbridge_forget();
