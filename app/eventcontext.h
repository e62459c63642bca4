// eventcontext.h: event contexts, the per-thread record of what work the calling thread is
// doing and for whom.
#pragma once

#include "vek_types.h"

// An event-context record, made with sysmem_newptr and zero-filled.
struct t_eventcontext {
    t_atom_long kind;    // EVENTCONTEXT_ kinds
    t_atom_long variant; // EVENTCONTEXT_VARIANT_LOADBANG, or 0
    void *word;
    t_object *object;         // the owner the work is for
    t_eventcontext *previous; // made current again when the work ends
};

enum { EVENTCONTEXT_QUEUE = 3, EVENTCONTEXT_SCHEDULER = 4, EVENTCONTEXT_LOADING = 8 };
enum { EVENTCONTEXT_VARIANT_LOADBANG = 1025 };

// Makes the record the calling thread's current event context (null: none); the previous one.
t_eventcontext *eventcontext_push(t_eventcontext *record);
// The calling thread's current event context, or null.
t_eventcontext *eventcontext_get();
// Work in a context: a new record of the kind for the object, made current (its previous
// field holds the context it replaced); null without memory.
t_eventcontext *eventcontext_begin(t_atom_long kind, t_object *object);
// Ends the work begun with eventcontext_begin: the previous context becomes current again and
// the record is freed. Null does nothing.
void eventcontext_end(t_eventcontext *record);
