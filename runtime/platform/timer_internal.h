// timer_internal.h: periodic events: a thread of their own calls back at absolute deadlines on the
// monotonic clock, one period apart.
#pragma once

#include <cstdint>

namespace platform_timer {

using Callback = void (*)(intptr_t user);

// The longest period in ms; longer ones are cut to it.
constexpr unsigned kPeriodMaxMs = 1000000;

// Starts calling callback(user) every period_ms (0 is taken as 1); the event's id, or 0 when
// its thread cannot be started.
uintptr_t start(unsigned period_ms, Callback callback, intptr_t user);
// Ends the event: its thread makes no further call once it sees the kill at its next deadline.
// Never waits, so it may be called from inside the callback; a call that began as the kill came
// still runs, so callers tell such calls apart by their user value.
void kill(uintptr_t id);
// Inside a callback: the deadline it was due at, in ms of the monotonic clock (the same
// counter as platform_clock::monotonic_ms).
double tick_deadline_ms();

} // namespace platform_timer
