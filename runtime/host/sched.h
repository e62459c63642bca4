// scheduler core, for the host: the settings the preferences write, the stop key, the time, the
// idle pass's service and the auxiliary scheduler.
#pragma once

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
// The application's resume command.
void sched_clearstop();
// True while the stop key holds the scheduler (until "resume").
bool sched_isstopped();
bool sched_issuspended();
// The process-wide scheduler time: the takeover record's time.
double sched_gettime();
void sched_settime(double t);
// The scheduler time at which the next poll has work: the first clock's due time, -infinity
// while every-tick clocks are set or MIDI input waits, infinity when no clock is set.
double sched_nextdue();
// The timer that polls tells that it rests past its period; the next poll ends the rest.
void sched_setresting(bool resting);
// The auxiliary scheduler (clocks that must fire on the main thread, run by the idle pass);
// made on first use when make is set, else null while there is none.
t_scheduler *scheduler_auxiliary(bool make);
// The time of the auxiliary scheduler's next run with work (its time, as the main scheduler's):
// -infinity while every-tick clocks are set, infinity without clocks or without the scheduler.
double scheduler_auxnextdue();
