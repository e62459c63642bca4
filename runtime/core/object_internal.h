// objects and dispatch, internal: the object-system ready flag, the freeing counter, the
// one-shot box flag, the pending class of superclass construction, the object-creator and
// newest-object slots, the fixed pseudo entries and the typed call.
#pragma once

#include <cstddef>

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
// typedmess to the receiver of a connection, which stays allocated while it is connected: the
// header's magic is tested instead of the registry of live objects, and a receiver that fails
// takes typedmess's own path with its report. The method's result, or null.
void *typedmess_receiver(t_object *x, t_symbol *s, short ac, t_atom *av);

// For tests: forgets the functions found, so that the next call looks for them again.
void matrixbridge_forget();
