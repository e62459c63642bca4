// systimer_internal.h: the scheduler timer's state for the preferences, the idle pass and tests.
#pragma once

#include "vek_types.h"

// The period asked for, in ms ("Scheduler Interval (ms)"); takes effect at the next tick.
void systimer_setrequestedinterval(double ms);
double systimer_getrequestedinterval();
// The interval of the running tick in ms as asked for, 0 when stopped.
double systimer_getintervalinuse();
// The running tick's period in whole ms (at least 1), 0 when stopped.
unsigned systimer_getperiod();
// The scheduler time in ms: read from the clock while the timer runs, else the time it stopped at
// (or set by systimer_settime).
double systimer_gettimertime();
// The monotonic ms (systimer_rawms) at which the timer time reaches t; while stopped, -infinity
// when it has already and infinity when it never will.
double systimer_rawmsof(double t);
// 1 while the timer is meant to run.
t_atom_long systimer_isrunning();
// The current generation: the user value of the running tick.
t_atom_long systimer_getgeneration();
// One tick of the timer whose user value is generation; ticks of older generations do nothing.
void systimer_tick(t_atom_long generation);
