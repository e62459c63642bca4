/* vek_systimer.h: the scheduler timer: a millisecond clock and the periodic tick that advances
   the scheduler's time.
   Threads: reading the clocks: any thread; starting, stopping and timing the tick: main
   thread only. */
#ifndef VEK_SYSTIMER_H
#define VEK_SYSTIMER_H

#include "vek_types.h"

VEK_BEGIN_C

/* Milliseconds of the monotonic high-resolution counter. */
VEK_EXPORT double systimer_rawms(void);
/* Milliseconds since the clock's reference (its first use, or as moved by systimer_settime). */
VEK_EXPORT double systimer_now(void);
/* The same as systimer_now. */
VEK_EXPORT double systimer_gettime(void);
/* Sets the timer time to t and moves the reference so that systimer_now reads t now. */
VEK_EXPORT void systimer_settime(double t);
/* Starts the periodic tick (nothing when it runs) so that the timer time goes on from where it
   stopped. */
VEK_EXPORT void systimer_start(void);
/* Applies a changed requested interval: the tick then runs at that period (whole ms, at least
   1 ms). */
VEK_EXPORT void systimer_setinterval(void);
/* Stops the tick when it runs; the timer time is kept. */
VEK_EXPORT void systimer_stop(void);
/* The start-up step "sched_start" (also the thing of that symbol): starts the timer when it is
   not running. */
VEK_EXPORT void sched_start(void);

/* Retired: post "isr_set: not supported!" / "inisr_set: not supported!" and return 0. */
VEK_EXPORT t_atom_long isr_set(void);
VEK_EXPORT t_atom_long inisr_set(void);

VEK_END_C

#endif
