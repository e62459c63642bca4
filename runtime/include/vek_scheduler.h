/* vek_scheduler.h: clocks, scheduler objects, the main scheduler's poll and the timed method
   calls built on clocks. Times and delays are in milliseconds of scheduler (logical) time.
   Threads: clocks and timed calls: any thread; a scheduler is polled by one thread at a time. */
#ifndef VEK_SCHEDULER_H
#define VEK_SCHEDULER_H

#include "vek_types.h"
#include "vek_critical.h"

VEK_BEGIN_C

struct scheduler;

/* A clock calls c_fn(c_owner) at a scheduler time. A tiny object of the old-style class
   "clock", made by clock_new and freed with object_free (which also unsets it). It is set
   exactly while c_list is not null. */
typedef struct clock {
    t_messlist *c_messlist; /* tiny object header */
    t_atom_ulong c_magic;
    struct clock *c_next; /* next clock of the list it is set in */
    t_object *c_owner;    /* first argument of c_fn */
    method c_fn;
    t_atom_long c_reserved; /* always 0 */
    struct clock **c_list;  /* head of the list it is set in, or null */
    double c_due;           /* lists are sorted by it: nominal time plus offset */
    double c_nominal;       /* the time it was set for */
    struct scheduler *c_scheduler;
    t_object *c_purgeowner; /* object whose freeing removes the clock, or null */
} t_clock;

/* A scheduler: a clock list and a logical time (class "scheduler", namespace "nobox"). The main
   scheduler's run lock is the global critical region. */
typedef struct scheduler {
    t_object s_ob;
    t_object *s_owner;           /* freeing the owner frees the scheduler */
    t_clock *s_clocks;           /* sorted by due time; empty while chained */
    t_clock *s_everytick;        /* clocks fired at every run */
    double s_time;               /* logical time; 0 until first read or set */
    t_critical s_lock;           /* clock-list lock */
    t_critical s_runlock;        /* held for a whole run */
    t_atom_long s_chaintoglobal; /* 1: the clocks wait in the main scheduler's list */
} t_scheduler;

/* The record bound to "__takeover", shared with the signal-processing library, which takes
   the scheduler's clock over with it (fields in order, natural 64-bit layout). */
typedef struct sched_takeover {
    void (*t_poll)(void);                  /* runs the scheduler: sched_takeoverpoll */
    void (*t_settakeover)(t_atom_long on); /* sched_set_takeover */
    double t_time;                         /* scheduler time, written before each poll */
    double t_rate1;                        /* samples per ms */
    double t_period1;                      /* ms per sample */
    double t_rate2;
    double t_period2;
    t_atom_long *t_sharedlong; /* a word of the scheduler core the library may use */
    t_atom_long t_reserved;
    char *t_overdrive; /* the application's overdrive setting */
} t_sched_takeover;

/* Clocks. */
/* A new unset clock of the owner's scheduler; free it with object_free. */
VEK_EXPORT t_clock *clock_new(void *owner, method fn);
/* A new unset clock of the scheduler (null: the main scheduler). */
VEK_EXPORT t_clock *clock_new_withscheduler(void *owner, method fn, t_scheduler *s);
/* Sets the clock to fire delay ms after its scheduler's logical time; negative counts as 0. */
VEK_EXPORT void clock_delay(t_clock *x, t_atom_long delay);
/* The same, not clamped: a negative delay gives a due time in the past. */
VEK_EXPORT void clock_fdelay(t_clock *x, double delay);
/* Fires delay + offset ms from now; the function sees the logical time now + delay. */
VEK_EXPORT void clock_fdelay2(t_clock *x, double delay, double offset);
/* Sets the clock to fire at an absolute scheduler time. */
VEK_EXPORT void clock_set(t_clock *x, t_atom_long time);
VEK_EXPORT void clock_fset(t_clock *x, double time);
/* Fires at time + offset; the function sees the logical time `time`. */
VEK_EXPORT void clock_fset2(t_clock *x, double time, double offset);
/* Takes the clock out of its list; nothing when it is not set. */
VEK_EXPORT void clock_unset(t_clock *x);
/* Puts the clock first in its scheduler's every-tick list: it fires at every poll or run of
   that scheduler until it is unset. */
VEK_EXPORT void clock_everytime_set(t_clock *x);
/* The logical time of the calling thread's current scheduler, else of the main scheduler, else
   the process-wide scheduler time. (Named apart from the C library's clock_gettime.) */
VEK_EXPORT double clock_fgettime(void);
VEK_EXPORT void clock_getftime(double *out);

/* Schedulers. */
/* A new independent scheduler at time 0 with empty lists; free it with object_free. */
VEK_EXPORT t_scheduler *scheduler_new(void);
/* Makes s the calling thread's current scheduler; the previous one (the main scheduler when
   none was set). */
VEK_EXPORT t_scheduler *scheduler_set(t_scheduler *s);
/* The calling thread's current scheduler, else the main scheduler. */
VEK_EXPORT t_scheduler *scheduler_get(void);
/* Fires the clocks of s whose nominal time is at or before until (at most the poll throttle),
   then sets its time to until. Returns at once when another thread is running s. */
VEK_EXPORT void scheduler_run(t_scheduler *s, double until);
/* Sets s's time; null: the main scheduler's and the process-wide scheduler time. */
VEK_EXPORT void scheduler_settime(t_scheduler *s, double t);
/* s's time (adopting the main scheduler's when it is 0); the main scheduler's for a null or
   chained s. */
VEK_EXPORT void scheduler_gettime(t_scheduler *s, double *out);
/* Moves s's time and the times of the clocks in its own list by dt. */
VEK_EXPORT void scheduler_shift(t_scheduler *s, double dt);
/* The object's scheduler: its extras' "#S", else its patcher's, else the main scheduler. */
VEK_EXPORT t_scheduler *scheduler_fromobject(t_object *x);
/* The attribute "chaintoglobal": switching it moves s's clocks between its own list and the
   main scheduler's; 0, or -2 for a null s. */
VEK_EXPORT t_errcode scheduler_setchaintoglobal(t_scheduler *s, t_atom_long on);
VEK_EXPORT t_atom_long scheduler_getchaintoglobal(t_scheduler *s);
/* Enters / leaves the lock of the clock list s uses (the main one's when chained). */
VEK_EXPORT void scheduler_lock(t_scheduler *s);
VEK_EXPORT void scheduler_unlock(t_scheduler *s);
/* The idle pass's run of the auxiliary scheduler up to the main scheduler's time. */
VEK_EXPORT void scheduler_runauxiliary(void);
/* Removes (and frees, for timed calls) the clocks of s whose purge owner is o. */
VEK_EXPORT void scheduler_purgeclocks(t_scheduler *s, t_object *o);
/* 1 when messages may run outside the main thread (overdrive on, or a scheduler that is
   neither the main, the auxiliary nor chained), else 0. */
VEK_EXPORT t_atom_long sched_isthreaded(void);

/* Timed calls: fn(owner, sel, argc, argv) with a copy of the atoms, once, on the owner's
   scheduler; dropped when the owner is freed first. The defer forms call fn on the main
   thread (through defer_low when the clock fires elsewhere). */
VEK_EXPORT void schedule(void *owner, method fn, t_atom_long time, t_symbol *sel, short argc,
                         t_atom *argv);
VEK_EXPORT void schedulef(void *owner, method fn, double time, t_symbol *sel, short argc,
                          t_atom *argv);
VEK_EXPORT void schedule_delay(void *owner, method fn, t_atom_long delay, t_symbol *sel, short argc,
                               t_atom *argv);
VEK_EXPORT void schedule_fdelay(void *owner, method fn, double delay, t_symbol *sel, short argc,
                                t_atom *argv);
VEK_EXPORT void schedule_defer(void *owner, method fn, t_atom_long delay, t_symbol *sel, short argc,
                               t_atom *argv);
VEK_EXPORT void schedule_fdefer(void *owner, method fn, double delay, t_symbol *sel, short argc,
                                t_atom *argv);

/* The main scheduler's poll and state. */
/* One poll of the main scheduler at the time *now (nomark 1 from the main thread); skipped
   when another thread holds the run lock. */
VEK_EXPORT void sched_poll(t_atom_long nomark, double *now);
/* Marks the queue as in service and advances the event number; 1 when fewer than 10 elements
   wait in the main queue, else 0. */
VEK_EXPORT t_atom_long sched_idledequeue(void);
/* Store the current throttle in *old (when not null) and set n unless n is -1; the queue
   throttle is a 16-bit count and refuses other values with an error. */
VEK_EXPORT void sched_setpollthrottle(t_atom_long n, t_atom_long *old);
VEK_EXPORT void sched_setqueuethrottle(t_atom_long n, t_atom_long *old);
/* Set / clear the suspended flag (which disarms the stop key) and report it through the
   outlet stored in the "##suspend##" slot. */
VEK_EXPORT void sched_suspend(void);
VEK_EXPORT void sched_resume(void);
/* Sets the queue-disabled flag; the previous value. */
VEK_EXPORT t_atom_long sched_disablequeue(t_atom_long on);
/* 1 while the main scheduler polls (single-threaded), else whether the thread is a scheduler
   thread. */
VEK_EXPORT t_atom_long sched_isinpoll(void);
/* 1 when the queue service runs and the caller is the main thread. */
VEK_EXPORT short sched_isinqueue(void);
/* 1 when the calling thread has run a scheduler away from the main thread, else 0. */
VEK_EXPORT t_atom_long isr(void);
/* The signal-processing library takes the scheduler's clock over (1) or lets it go (0). */
VEK_EXPORT void sched_set_takeover(t_atom_long on);
/* The takeover record's poll: polls at the record's time while overdrive is on. */
VEK_EXPORT void sched_takeoverpoll(void);
/* Posts the main scheduler's time and its clocks. */
VEK_EXPORT void sched_dumpclocks(void);
/* Dispatches one MIDI input packet of the port on s (null: the main scheduler). */
VEK_EXPORT void sched_midipacket_scheduler(void *port, unsigned char *bytes, double time,
                                           t_atom_long count, t_scheduler *s);

VEK_END_C

#endif
