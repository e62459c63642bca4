/* vek_inout.h: inlets, outlets, the connections between them, and the send functions every
   object calls to emit a message.
   Threads: making, connecting and freeing inlets and outlets: main thread only; sending: the
   main thread at any time, any other thread only inside the global critical region
   (critical_enter(0)), which a scheduler run holds (so the timer thread's clocks send) and
   connecting and disconnecting hold too. Sending takes no lock of its own. */
#ifndef VEK_INOUT_H
#define VEK_INOUT_H

#include "vek_types.h"

VEK_BEGIN_C

/* Connection flags. */
enum {
    DLL_FLAG_MONITORED = 1, /* the record's extras hold a monitor under a key */
    DLL_FLAG_BREAKPOINT = 2 /* the message-stack monitor pauses before passing through */
};

/* A connection record (class "dll"): one entry of an outlet's list, newest first. In an
   inlet's incoming list the receiver word holds the outlet's connection record and the method
   word the connecting outlet. */
typedef struct dll {
    t_object d_ob;
    struct dll *d_next; /* older record */
    struct dll *d_prev; /* newer record */
    union {
        t_object *d_receiver; /* the receiving object or inlet */
        struct dll *d_link;   /* incoming list: the outlet's connection record */
    };
    union {
        method d_method;         /* typed outlets: the receiver's method, cached at connection */
        struct outlet *d_outlet; /* incoming list: the connecting outlet */
    };
    t_atom_ulong d_flags; /* DLL_FLAG_ bits */
} t_dll;

/* Inlet and outlet flags. */
enum { INOUT_FLAG_PASSTHROUGH = 1 };

/* An inlet (tiny object of class "inlet"): the owner's chain starts at o_inlet with the inlet
   for position 1; the object itself is position 0. */
typedef struct inlet {
    t_messlist *i_messlist; /* tiny object header */
    t_atom_ulong i_magic;
    t_object *i_target; /* receives what arrives: the owner, a proxy, or an inner outlet */
    t_object *i_owner;
    t_symbol *i_type; /* null: anything passes; else the only selector accepted */
    method i_method;  /* the target's method for the selector, cached at creation */
    struct inlet *i_next;
    t_dll *i_incoming;        /* records of the outlets connected to this inlet */
    char i_flags;             /* INOUT_FLAG_ bits */
    struct hashtab *i_extras; /* the owner's extras, held by its first inlet */
} t_inlet;

/* An outlet (tiny object of class "outlet"); sending it bang, int, float, list or any other
   message emits that message. */
typedef struct outlet {
    t_messlist *o_messlist; /* tiny object header */
    t_atom_ulong o_magic;
    t_dll *o_connections; /* newest first */
    t_object *o_owner;
    t_symbol *o_type;  /* null: untyped; else the selector the outlet is typed for */
    t_inlet *o_source; /* pass-through outlets: the inlet whose feeders stand in for it */
    struct outlet *o_next;
    char o_flags;         /* INOUT_FLAG_ bits */
    t_atom_long o_cache1; /* kept for the outlet's users; 0 whenever connections change */
    t_atom_long o_cache2;
    /* The send path's shortcut, kept by the runtime whenever connections, their flags or the
       type change: the receiver of the one unmonitored connection, else null; the kind "int" (1)
       or "float" (2) and the method when that connection's cached method answers the outlet's
       type, else 0. */
    char o_lonekind;
    t_object *o_lone;
    method o_lonemethod;
} t_outlet;

/* Inlets. */
/* A new inlet first in the owner's chain; its method is target's method for selector (the
   do-nothing method for a null selector). Freed with its owner or by inlet_delete. */
VEK_EXPORT t_inlet *inlet_construct(t_symbol *selector, t_object *owner, t_object *target,
                                    t_symbol *type);
/* The same, last in the chain. */
VEK_EXPORT t_inlet *inlet_append(t_object *owner, t_object *target, t_symbol *type,
                                 t_symbol *selector);
/* Removes the inlet's patch cords and frees it; the owner keeps its extras. */
VEK_EXPORT void inlet_delete(t_inlet *x);
/* Retargets the inlet; returns target. */
VEK_EXPORT t_object *inlet_to(t_inlet *x, t_object *target);
/* Inlets of the object, itself included unless its class has no leftmost inlet. */
VEK_EXPORT t_atom_long inlet_count(t_object *x);
/* The object itself for 0, else its n-th inlet; null past the end. */
VEK_EXPORT t_inlet *inlet_nth(t_object *x, t_atom_long n);
/* 0 when an outlet typed type may connect to the inlet, else 1. */
VEK_EXPORT t_atom_long inlet_checkin(t_inlet *x, t_symbol *type);

/* Outlets. */
/* A new outlet first in the owner's chain (type null: untyped). Freed with its owner or by
   outlet_delete. */
VEK_EXPORT t_outlet *outlet_construct(t_object *owner, t_symbol *type);
/* The same, last in the chain. */
VEK_EXPORT t_outlet *outlet_append(t_object *owner, t_symbol *ignored, t_symbol *type);
/* Removes the outlet's patch cords, disconnects and frees it. */
VEK_EXPORT void outlet_delete(t_outlet *x);
VEK_EXPORT t_atom_long outlet_count(t_object *x);
/* The n-th outlet from 0, or null. */
VEK_EXPORT t_outlet *outlet_nth(t_object *x, t_atom_long n);
/* Position in the owner's chain; 0 without an owner. */
VEK_EXPORT short outlet_getindex(t_outlet *x);
/* 1 when outlet_add would connect, else 0; posts nothing. */
VEK_EXPORT short outlet_canadd(t_outlet *x, t_object *receiver);
/* Connects the outlet to an object or an inlet: 0, or 1 when refused. */
VEK_EXPORT t_atom_long outlet_add(t_outlet *x, t_object *receiver);
VEK_EXPORT void outlet_rm(t_outlet *x, t_object *receiver);
/* 1 when a connection of x goes to receiver or to one of its inlets, else 0. */
VEK_EXPORT t_atom_long outlet_isconnectedto(t_object *receiver, t_outlet *x);
/* Stores monitor under key in the extras of the connection to receiver and sets its flags;
   the record does not own the monitor. */
VEK_EXPORT void outlet_addmonitor(t_outlet *x, t_object *monitor, t_object *receiver, t_symbol *key,
                                  t_atom_long flags);
/* Clears the flags and drops the key entry without freeing what it holds. */
VEK_EXPORT void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key,
                                     t_atom_long flags);

/* Send functions: 1 when the message went out, 0 when it was suppressed. */
VEK_EXPORT t_atom_long outlet_bang(t_outlet *x);
VEK_EXPORT t_atom_long outlet_int(t_outlet *x, t_atom_long n);
VEK_EXPORT t_atom_long outlet_float(t_outlet *x, double f);
VEK_EXPORT t_atom_long outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
VEK_EXPORT t_atom_long outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
/* Sends the argument-less message s to each receiver's own method (no "anything" fallback). */
VEK_EXPORT t_atom_long outlet_sendobjmessage(t_outlet *x, t_symbol *s);
/* Calls s(a1, a2) on the owner of each receiving inlet whose owner's class is classname. */
VEK_EXPORT void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *s, void *a1, void *a2);
/* Tells the objects that feed the outlet that its connections changed ("userconnect"). */
VEK_EXPORT void outlet_notify(t_outlet *x);

/* The default list handling: the object's "list" method, else the atoms spread over its
   inlets right to left and the first atom to the object itself. */
VEK_EXPORT void stdlist(t_object *x, t_symbol *s, short argc, t_atom *argv);
/* A "float" method that passes the value truncated to the object's "int" method. */
VEK_EXPORT void stdfloat(t_object *x, double f);

/* Grab: lends the connections of one outlet chain to another object for one call. */
VEK_EXPORT t_atom_long outlet_grabsend(t_outlet *grab, t_outlet *lend, t_symbol *s, short argc,
                                       t_atom *argv);
VEK_EXPORT t_atom_long outlet_grabsend_chained(t_outlet *x, t_outlet *lend, t_symbol *s, short argc,
                                               t_atom *argv);
VEK_EXPORT void outlet_grabcall(t_object *x, t_outlet *lend, t_outlet *stop, t_symbol *s,
                                short argc, t_atom *argv);

/* Disables the outlets of the object's top-level patcher until the user dismisses the error
   shown for it. */
VEK_EXPORT void object_disableoutlets(t_object *x);

VEK_END_C

#endif
