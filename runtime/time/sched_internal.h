// scheduler core, internal: the start-up and shutdown steps, the core's settings and flags,
// the main and auxiliary schedulers, and the clock steps that the poll and scheduler runs share.
#pragma once

#include <atomic>

#include "runtime/host/sched.h"
#include "runtime/runtime_init.h"
#include "vek_scheduler.h"

// The stop key's state: while stopped every poll and scheduler run drops its clocks.
bool sched_isstopped();

// A scheduler time read outside a run: while the poller rests and the scheduler timer runs, the
// timer's time when that is later than the logical one, so that delays counted from it are not
// counted from the last poll, however long ago that was; else the logical time as it is.
double sched_resttime(double logical);
// The record bound to "__takeover".
t_sched_takeover *sched_takeoverrecord();
// Marks the calling thread as a scheduler thread when it is not the main thread.
void sched_markthread();

// The main scheduler, made on first use (start-up makes it through sched_init).
t_scheduler *scheduler_main();
// The main scheduler once it is made, else null: for checks that an object is its owner, which
// need not make it (every object freed asks).
extern std::atomic<t_scheduler *> g_scheduler_main;
inline t_scheduler *scheduler_main_ifmade() {
    return g_scheduler_main.load(std::memory_order_acquire);
}
// The calling thread's current scheduler, or null when none was set.
t_scheduler *scheduler_current();
// The head of the clock list s uses: the main scheduler's when s is chained.
t_clock **scheduler_clocklist(t_scheduler *s);
// Flags of scheduler_runtime.
enum { SCHEDULER_RUN_NOMARK = 1, SCHEDULER_RUN_NOLOCK = 2 };
// Runs s up to until; scheduler_run passes no flags.
void scheduler_runtime(t_scheduler *s, double until, t_atom_long flags);
// A clock of s was set first in its list (or every tick): rings the timer that runs s when that
// is the main or the auxiliary scheduler.
void scheduler_wakerunner(t_scheduler *s);

// Makes the class "clock" and binds "clock_setowner"; once.
void clock_initclass();
// Calls the clock's function inside an event context of kind scheduler; the clock is already
// out of its list (or in an every-tick list) and may be set, unset or freed by the function.
void clock_fire(t_clock *x);
// With the clock's list lock held: takes the clock out of the list its slot names (the slot
// becomes null in any case).
void clock_remove(t_clock *x);
// With the lock held: inserts the unset clock into the list behind every clock due at or
// before time + offset.
void clock_link(t_clock *x, t_clock **list, double time, double offset);
// Sets the clock's purge owner and marks the owner's class with the purge bit.
void clock_setowner(t_clock *x, t_object *owner);
// Fires every clock of an every-tick list, reading the next one before each fires.
void clock_fireall(t_clock *list);
// With the list's lock held: empties the list, leaving each clock unset.
void clock_droplist(t_clock **list);

// Purging: frees the timed call whose clock this is (the clock with it); a clock of anything
// else is only left unset.
void schedule_purge(t_clock *c);
