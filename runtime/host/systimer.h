// scheduler timer, for the host: the interval setting and the timer's time.
#pragma once

#include "vek_types.h"

// The period asked for, in ms ("Scheduler Interval (ms)"); takes effect at the next tick.
void systimer_setrequestedinterval(double ms);
double systimer_getrequestedinterval();
// The scheduler time in ms: read from the clock while the timer runs, else the time it stopped at
// (or set by systimer_settime).
double systimer_gettimertime();
// The monotonic ms (systimer_rawms) at which the timer time reaches t; while stopped, -infinity
// when it has already and infinity when it never will.
double systimer_rawmsof(double t);
// The monotonic ms (systimer_rawms) at which systimer_now reads t: moved by the clock's
// reference alone, so that no time passes between two readings of the clock.
double systimer_rawmsofnow(double t);
