// object extras, internal: the information block kept with an object's extras table, and the
// reference and holder helpers that freeing and registration use.
#pragma once

#include <cstddef>

#include "runtime/core/nativecall_internal.h"
#include "vek_types.h"

// Flags of the information block.
enum {
    OBEX_FLAG_SELF = 0x1,       // attached to itself: receives its own notifications
    OBEX_FLAG_REGISTERED = 0x2, // registered under the recorded namespace and name
    OBEX_FLAG_CLIENTS = 0x4     // has clients attached
};

// Twelve words, zeroed at creation except the notify mark and the retain count.
struct t_obex_info {
    t_atom_long i_flags;
    t_symbol *i_namespace;
    t_symbol *i_name;
    method i_notify; // OBEX_NOTIFY_UNKNOWN until looked up, then the method or null
    t_object *i_attributes;
    t_object *i_patcher;
    t_object *i_box;
    t_object *i_time;
    t_atom_long i_retaincount;
    t_object *i_scheduler;
    t_atom_long i_attachedcount; // registered objects this object is attached to as a client
    void *i_attachedto;          // that object when the count is 1, else a t_linklist of them
};

// Marks a notify method that has not been looked up yet.
#define OBEX_NOTIFY_UNKNOWN method_fromresult(reinterpret_cast<void *>(t_ptr_uint{74}))

// Subtracts one reference atomically; true when the object may be freed (always without info).
bool obex_release_reference(t_object *x);
// True when the retain count is at or below 0, or the object has no information block.
bool obex_unreferenced(t_object *x);
// The information block of the object's extras, or null.
t_obex_info *obex_info_get(t_object *x);
// True when the object's class lets it have extras.
bool obex_possible(t_object *x);
// As obex_info_get, making the extras when missing; null when the object cannot have any.
t_obex_info *obex_info_enforce(t_object *x);
// The "attributes" entry of the extras of x, of class c (object_obex_lookup's answer for that
// key), or null: the attribute lookups ask it on every read.
t_object *obex_attributes_inclass(t_object *x, const t_class *c);
// A box object's patcher or box ("#P", "#B") while it has no extras table: 0 with *val set when
// the object was told one, else -1 with *val null.
t_errcode obex_links_lookup(t_object *x, t_symbol *key, t_object **val);
// The bytes object_alloc adds at the end of a new object of class c for those two links (8-byte
// aligned): box classes whose objects can have extras get room, others none. The object is
// entered in the live-object registry with LIVEOBJECT_LINKROOM when it has the room.
size_t obex_linkroom(const t_class *c);
// The bytes of x's block that hold its record and the room its class asked for, its links'
// room excepted.
size_t obex_bodysize(t_object *x);
// The object's "notify" method through the cache of its information block, or null.
method obex_notify_method(t_object *x);
// False until some object's extras were first given a scheduler ("#S"); while false, every
// object runs on the main scheduler and finding an object's scheduler needs no lookup.
bool obex_schedulers_given();
