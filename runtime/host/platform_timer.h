// platform_timer.h: periodic events: a thread of their own calls back at absolute deadlines on the
// monotonic clock, one period apart; an event with nothing due rests until its next due time or
// until its bell rings.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform_timer {

using Callback = void (*)(intptr_t user);
// Asked before each sleep: ms on the monotonic clock when the event is next needed. A time not
// after the next period's deadline keeps the event periodic; a later one (infinity: none) lets
// it rest until then or until its bell rings, after which it calls back at once.
using Rest = double (*)(intptr_t user);

// The longest period in ms; longer ones are cut to it.
constexpr unsigned kPeriodMaxMs = 1000000;

// Wakes the events that rest on it. Ringing costs two atomic operations while none rests, so
// that work can ring it each time it arrives. Owned by the caller; outlives its events.
class Bell {
  public:
    // Any thread: a resting event calls back at once.
    void ring();
    // The count of rings so far: read it before deciding to rest.
    uint64_t rings() const { return rings_.load(); }
    // Waits until a ring after the count seen, or until the monotonic time due (ms).
    void rest(uint64_t seen, double due);
    // The number of events resting on it now.
    int resting() const { return resting_.load(); }

  private:
    std::mutex lock_;
    std::condition_variable rung_;
    std::atomic<uint64_t> rings_{0};
    std::atomic<int> resting_{0};
};

// Starts calling callback(user) every period_ms (0 is taken as 1); with rest and bell, between
// calls the event rests as rest(user) says. The event's id, or 0 when its thread cannot be
// started.
uintptr_t start(unsigned period_ms, Callback callback, intptr_t user, Rest rest = nullptr,
                Bell *bell = nullptr);
// Ends the event: its thread makes no further call once it sees the kill at its next deadline
// (a resting event is woken for it). Never waits, so it may be called from inside the callback;
// a call that began as the kill came still runs, so callers tell such calls apart by their user
// value.
void kill(uintptr_t id);
// Inside a callback: the deadline it was due at, in ms of the monotonic clock (the same
// counter as platform_clock::monotonic_ms).
double tick_deadline_ms();

} // namespace platform_timer
