// systimer_internal.h: the scheduler timer's state for the preferences, the idle pass and tests.
#pragma once

#include "runtime/host/systimer.h"
#include "vek_types.h"

// The interval of the running tick in ms as asked for, 0 when stopped.
double systimer_getintervalinuse();
// The running tick's period in whole ms (at least 1), 0 when stopped.
unsigned systimer_getperiod();
// 1 while the timer is meant to run.
t_atom_long systimer_isrunning();
// The current generation: the user value of the running tick.
t_atom_long systimer_getgeneration();
// One tick of the timer whose user value is generation; ticks of older generations do nothing.
void systimer_tick(t_atom_long generation);
