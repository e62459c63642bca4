/* vek_qelem.h: queue elements (a function called once, soon, on the main thread) and the
   deferral calls that carry a method call to the main thread.
   Threads: any thread; the functions run on the main thread. */
#ifndef VEK_QELEM_H
#define VEK_QELEM_H

#include "vek_types.h"

VEK_BEGIN_C

/* A queue element: a tiny object whose function runs as q_fn(q_owner) when the main queue is
   serviced. Setting it any number of times before the service runs calls it once. Make it with
   qelem_new and free it with qelem_free. */
typedef struct qelem {
    t_messlist *q_messlist; /* tiny object header */
    t_atom_ulong q_magic;
    struct qelem *q_next;   /* next element of the main queue */
    void *q_owner;          /* the function's argument */
    method q_fn;            /* called as q_fn(q_owner) */
    short q_set;            /* 1 while the element waits in the main queue */
    t_object *q_purgeowner; /* freeing this object takes the element out; null: none */
} t_qelem;

/* A new unset element calling fn(owner); null without memory. The caller frees it with
   qelem_free. */
VEK_EXPORT t_qelem *qelem_new(void *owner, method fn);
/* Appends the element to the main queue unless it waits already. */
VEK_EXPORT void qelem_set(t_qelem *q);
/* Puts the element at the head of the main queue (moving it there when it waits already). */
VEK_EXPORT void qelem_front(t_qelem *q);
/* Takes the element out of the main queue; nothing when it does not wait. */
VEK_EXPORT void qelem_unset(t_qelem *q);
/* Unsets and frees the element. */
VEK_EXPORT void qelem_free(t_qelem *q);
/* The same operations on the same main queue. */
VEK_EXPORT void qelem_idleset(t_qelem *q);
VEK_EXPORT void qelem_idlefront(t_qelem *q);
VEK_EXPORT void qelem_idleunset(t_qelem *q);
VEK_EXPORT void qelem_idlefree(t_qelem *q);

/* Deferral: fn is called as fn(owner, sel, argc, argv) on the main thread, with a copy of the
   atoms (argc 0 passes a null argv). A queued call is dropped when its owner is freed first
   (unless sel is "idlepriority"; then it runs when the owner is still valid). The element
   returned belongs to the queue machinery; the caller never frees it. */
/* On the main thread calls fn at once and returns null; elsewhere as defer_low. */
VEK_EXPORT void *defer(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv);
VEK_EXPORT void *defer_medium(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv);
/* Queues the call at the tail of the main queue, from any thread; the element, or null
   without memory. */
VEK_EXPORT void *defer_low(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv);
/* Queues the call at the head of the main queue. */
VEK_EXPORT void *defer_front(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv);
/* Queues the call on the system queue (run at most once per refresh interval); it is never
   purged, and dropped when it runs if the owner is no longer a valid object. */
VEK_EXPORT void *defer_sys_low(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv);

VEK_END_C

#endif
