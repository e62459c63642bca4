/* vek_sysparallel.h: parallel tasks: one job split into up to 64 shares that run at once, the
   last on the calling thread and the others on pooled worker threads, the caller waiting until
   every share is done.
   Threads: any thread; one execution per pool at a time; worker functions run concurrently. */
#ifndef VEK_SYSPARALLEL_H
#define VEK_SYSPARALLEL_H

#include "vek_types.h"

VEK_BEGIN_C

enum { SYSPARALLEL_MAX_WORKERS = 64 };

/* Priority flags of a task (its attribute "priority"). */
enum {
    SYSPARALLEL_PRIORITY_RAISED = 0x4,    /* workers raised through systhread_setpriority */
    SYSPARALLEL_PRIORITY_CRITICAL = 0x8,  /* workers at the system's highest priority */
    SYSPARALLEL_PRIORITY_PRIVATE1 = 0x20, /* a private pool */
    SYSPARALLEL_PRIORITY_PRIVATE2 = 0x80  /* a private pool */
};
/* Options of a task: run only the caller's share. */
enum { SYSPARALLEL_OPTION_CALLERONLY = 0x1 };

struct sysparallel_task;
struct sysparallel_worker;
/* Runs one share; the worker tells the share's number (w_id), the task and its data. */
typedef void (*t_sysparallel_fn)(struct sysparallel_worker *worker);

/* One share of a task (class "sysparallel_worker"); owned by its task. */
typedef struct sysparallel_worker {
    t_object w_ob;
    void *w_data;
    t_sysparallel_fn w_fn;
    struct sysparallel_task *w_task;
    t_atom_long w_id;   /* attribute "id": the share's number from 0 */
    double w_begintime; /* attributes "begintime" and "endtime": systimer_now milliseconds */
    double w_endtime;
} t_sysparallel_worker;

/* A parallel task (class "sysparallel_task", namespace "nobox"). */
typedef struct sysparallel_task {
    t_object t_ob;
    void *t_data;
    t_sysparallel_fn t_fn;
    t_atom_long t_workercount;        /* shares of the next execution */
    t_sysparallel_worker **t_workers; /* SYSPARALLEL_MAX_WORKERS slots, t_maxworkercount made */
    char t_priority;                  /* attribute "priority": SYSPARALLEL_PRIORITY_ flags */
    char t_benchmark;                 /* attribute "benchmark": nonzero takes begin and end times */
    t_atom_long t_iteration;          /* attribute "iteration": free for the worker function */
    double t_begintime;               /* attributes "begintime" and "endtime" */
    double t_endtime;
    t_atom_long t_cancel; /* 1 after sysparallel_task_cancel, for the worker function */
    void *t_pool;         /* the task's private pool, or null */
    t_atom_long t_maxworkercount;
    t_atom_long t_options; /* SYSPARALLEL_OPTION_ flags */
    void *t_obex;          /* the extras record */
} t_sysparallel_task;

/* The number of processors. */
VEK_EXPORT t_atom_long sysparallel_processorcount(void);
/* A task of min(count, 64) workers (count 0 or less: one per processor), or null when fn is null
   or memory runs out. Free it with sysparallel_task_free (or object_free). */
VEK_EXPORT t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_fn fn,
                                                    t_atom_long count);
/* Shuts down the task's private pool, frees its workers and the task. */
VEK_EXPORT void sysparallel_task_free(t_sysparallel_task *x);
/* Shares of the next execution: |count| (0: the processor count), at most the workers made; 0. */
VEK_EXPORT t_errcode sysparallel_task_workercount(t_sysparallel_task *x, t_atom_long count);
/* Runs the shares and returns when all are done: 0, or -1 (nothing run) when the pool is busy
   with another execution or the task is null. */
VEK_EXPORT t_errcode sysparallel_task_execute(t_sysparallel_task *x);
/* Sets the cancel field to 1; 0. */
VEK_EXPORT t_errcode sysparallel_task_cancel(t_sysparallel_task *x);
/* Sets the data / the function of the task and of every worker. */
VEK_EXPORT void sysparallel_task_data(t_sysparallel_task *x, void *data);
VEK_EXPORT void sysparallel_task_workerproc(t_sysparallel_task *x, t_sysparallel_fn fn);
/* Posts the timing report of the last execution. */
VEK_EXPORT void sysparallel_task_benchprint(t_sysparallel_task *x);
/* A worker, or null when fn or task is null. Free it with object_free. */
VEK_EXPORT t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_fn fn,
                                                        t_sysparallel_task *task);
/* Runs the share on the calling thread (times taken when the task benchmarks); 0. */
VEK_EXPORT t_errcode sysparallel_worker_execute(t_sysparallel_worker *x);

VEK_END_C

#endif
