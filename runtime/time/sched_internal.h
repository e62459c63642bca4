// scheduler core, internal: the start-up and shutdown steps, the core's settings and flags,
// the main and auxiliary schedulers, and the clock steps that the poll and scheduler runs share.
#pragma once

#include "runtime/runtime_init.h"
#include "vek_scheduler.h"

// Called by the application before it stores a new overdrive setting.
void sched_overdrivechanged(t_atom_long newvalue, t_atom_long oldvalue);
// One service of the main queue (the idle pass, main thread): the stop key, then at most the
// queue throttle of queue elements.
void sched_dequeue();

// The core's settings (the preferences write them).
t_atom_long sched_getpollthrottle();
t_atom_long sched_getqueuethrottle();
// A clock firing less than the slop late runs at its nominal time; 25 ms at start.
double sched_getslop();
void sched_setslop(double ms);

// The stop key's state: while stopped every poll and scheduler run drops its clocks.
bool sched_isstopped();
// The application's resume command.
void sched_clearstop();
bool sched_issuspended();

// The process-wide scheduler time: the takeover record's time.
double sched_gettime();
void sched_settime(double t);
// The scheduler time at which the next poll has work: the first clock's due time, -infinity
// while every-tick clocks are set or MIDI input waits, infinity when no clock is set.
double sched_nextdue();
// The timer that polls tells that it rests past its period; the next poll ends the rest.
void sched_setresting(bool resting);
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
// The auxiliary scheduler (clocks that must fire on the main thread, run by the idle pass);
// made on first use when make is set, else null while there is none.
t_scheduler *scheduler_auxiliary(bool make);
// The calling thread's current scheduler, or null when none was set.
t_scheduler *scheduler_current();
// The head of the clock list s uses: the main scheduler's when s is chained.
t_clock **scheduler_clocklist(t_scheduler *s);
// Flags of scheduler_runtime.
enum { SCHEDULER_RUN_NOMARK = 1, SCHEDULER_RUN_NOLOCK = 2 };
// Runs s up to until; scheduler_run passes no flags.
void scheduler_runtime(t_scheduler *s, double until, t_atom_long flags);
// The time of the auxiliary scheduler's next run with work (its time, as the main scheduler's):
// -infinity while every-tick clocks are set, infinity without clocks or without the scheduler.
double scheduler_auxnextdue();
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
