// extras holder: the record shape shared by inlets and the "obex_container" placeholder, which
// keep the extras of an owner whose class declares no extras offset (the owner's o_inlet).
#pragma once

#include <cstddef>

#include "vek_types.h"

struct t_obex_holder {
    t_messlist *h_messlist; // tiny object header
    t_atom_ulong h_magic;
    t_object *h_target;
    t_object *h_owner;
    t_symbol *h_type;
    method h_method;
    t_obex_holder *h_next; // next inlet of the owner
    void *h_incoming;      // connections arriving at an inlet
    char h_flags;
    struct hashtab *h_extras; // the owner's extras table, or null
};

static_assert(offsetof(t_obex_holder, h_target) == VEK_TINY_HEADER_SIZE,
              "a holder is a tiny object");

// The holder in the owner's o_inlet, or null.
inline t_obex_holder *obex_holder_of(t_object *owner) {
    return reinterpret_cast<t_obex_holder *>(owner->o_inlet);
}

// The extras table of x, of class c, read in place: the freeing path knows the class already
// and so spares a lookup of it per question.
inline struct hashtab *obex_extras_inclass(t_object *x, const t_class *c) {
    if (c->c_obexoffset > 0) {
        // The offset is that of a pointer field in the object's record, so the word is aligned.
        void *word = reinterpret_cast<char *>(x) + c->c_obexoffset;
        return *static_cast<struct hashtab **>(word);
    }
    if (c->c_obexoffset < 0 || c->c_tiny || !x->o_inlet) return nullptr;
    return obex_holder_of(x)->h_extras;
}

// True when objects of class c can have extras.
inline bool obex_possible_inclass(const t_class *c) {
    return c->c_obexoffset > 0 || (c->c_obexoffset == 0 && !c->c_tiny);
}
