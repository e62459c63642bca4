/* vek_backgroundtask.h: running a function or a method call on one of four worker threads, in
   the order the tasks were queued, with an optional completion run right after it on the same
   worker.
   Threads: any thread; tasks and their completions run on the workers. */
#ifndef VEK_BACKGROUNDTASK_H
#define VEK_BACKGROUNDTASK_H

#include "vek_types.h"

VEK_BEGIN_C

struct backgroundtask;
typedef void (*t_backgroundtask_fn)(t_object *object, t_ptr_int argument,
                                    struct backgroundtask *task);

/* Task states. */
enum { BACKGROUNDTASK_FINISHED = 0, BACKGROUNDTASK_WAITING = 1, BACKGROUNDTASK_RUNNING = 2 };

/* A queued task; the pool owns it and frees it once it has run or been cancelled. */
typedef struct backgroundtask {
    t_atom_long b_flags;    /* the caller's flags, kept */
    t_atom_long b_state;    /* BACKGROUNDTASK_ states */
    t_atom_long b_reserved; /* 0 */
    t_object *b_object;
    t_ptr_int b_argument;
    t_backgroundtask_fn b_fn;
    t_backgroundtask_fn b_completion; /* or null */
} t_backgroundtask;

/* Queues fn(object, argument, task) and then completion (when not null) for a worker, starting
   the pool on first use. The task into *out when out is not null (valid until it finishes).
   0, or -1 without memory or while the pool shuts down. */
VEK_EXPORT t_atom_long backgroundtask_execute(void *object, t_ptr_int argument,
                                              t_backgroundtask_fn fn,
                                              t_backgroundtask_fn completion,
                                              t_backgroundtask **out, t_atom_long flags);
/* Queues object_method_typed(target, sel, argc, copy of argv), then, when cbtarget is given,
   object_method_typed(cbtarget, cbsel, cbargc, copy of cbargv). As backgroundtask_execute. */
VEK_EXPORT t_atom_long backgroundtask_execute_method(t_object *target, t_symbol *sel,
                                                     t_atom_long argc, t_atom *argv,
                                                     t_object *cbtarget, t_symbol *cbsel,
                                                     t_atom_long cbargc, t_atom *cbargv,
                                                     t_backgroundtask **out, t_atom_long flags);
/* 0 when the pool never started or the task was still waiting (it is removed and freed, and
   never runs); otherwise 1, after the task has finished when it was running. */
VEK_EXPORT t_atom_long backgroundtask_cancel(t_backgroundtask *task);
/* 0 when the pool never started or the task had to be waited for; -1 when it was gone at once
   (finished or unknown). */
VEK_EXPORT t_atom_long backgroundtask_join(t_backgroundtask *task);
/* Cancel / wait for every waiting and running task of the object (as its object, method-call
   target or completion target). */
VEK_EXPORT void backgroundtask_purge_object(t_object *o);
VEK_EXPORT void backgroundtask_join_object(t_object *o);

VEK_END_C

#endif
