// timer bells, for the host: the event timer's bell and ringing both.
#pragma once

#include "runtime/host/platform_timer.h"

// The event timer's bell: rung when the idle pass has work.
platform_timer::Bell &wakeup_idlebell();
// Work arrived for the idle pass: a queue element, a system queue element, a clock first in the
// auxiliary scheduler's list, a key, the message debugger's timed pause.
void wakeup_idle();
// A clock became the first of the main scheduler's list, an every-tick clock was set, or input
// for the poll arrived (from any thread): rings the timer that polls the main scheduler (the
// scheduler timer with overdrive on, the event timer otherwise).
void wakeup_mainclocks();
// Rings both bells: the poll moved from one timer to the other, or a setting changed.
void wakeup_all();
// True when the environment variable VEK_TIMERS_ALWAYS_TICK is "1" (read once): both timers then
// call back at every period, as if work were always pending, and the program's windows keep the
// toolkit's frame timers, for comparing with resting ones.
bool wakeup_alwaystick();
