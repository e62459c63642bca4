/* vek_proxy.h: proxy inlets, which pass any message arriving in an inlet other than the
   leftmost to the owner while publishing the inlet's number.
   Threads: making and deleting proxies: main thread only; messages and proxy_getinlet: any
   thread (the number is kept per thread). */
#ifndef VEK_PROXY_H
#define VEK_PROXY_H

#include "vek_inout.h"
#include "vek_types.h"

VEK_BEGIN_C

/* A proxy (class "proxy"): the target of one of the owner's inlets. */
typedef struct proxy {
    t_object p_ob;
    t_atom_long *p_location; /* a long inside the owner set to the number while a message passes */
    t_object *p_owner;
    t_atom_long p_number;
    method p_int; /* the owner's methods, looked up at creation without "anything" (null: none) */
    method p_bang;
    method p_float;
    method p_list;
    t_symbol *p_anythingmap; /* set: every other message goes to the owner's method of this name */
    t_inlet *p_inlet;        /* the inlet whose target is the proxy */
} t_proxy;

/* A proxy with a new untyped inlet first in the owner's chain (made right to left, proxies end
   up in inlet order); *location, when given, is set to 0. Null on failure. */
VEK_EXPORT t_proxy *proxy_new(t_object *owner, t_atom_long number, t_atom_long *location);
/* The same with the inlet last in the chain. */
VEK_EXPORT t_proxy *proxy_append(t_object *owner, t_atom_long number, t_atom_long *location);
/* A proxy for an existing inlet, which it becomes the target of (null: no inlet). */
VEK_EXPORT t_proxy *proxy_new_forinlet(t_object *owner, t_atom_long number, t_atom_long *location,
                                       t_inlet *inlet);
/* Gives the proxy's inlet back to the owner and takes inlet instead; returns x. */
VEK_EXPORT t_proxy *proxy_setinletptr(t_proxy *x, t_inlet *inlet);
/* Deletes the proxy's inlet (with its patch cords) and the proxy. */
VEK_EXPORT void proxy_delete(t_proxy *x);
/* The number of the proxy passing a message on this thread when that proxy is the target of
   one of owner's inlets; otherwise 0. */
VEK_EXPORT t_atom_long proxy_getinlet(t_object *owner);

VEK_END_C

#endif
