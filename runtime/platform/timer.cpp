// timer: periodic events, each a thread of its own sleeping to absolute deadlines on
// CLOCK_MONOTONIC, so that the period does not drift with the time the callbacks take.
#include "runtime/platform/timer_internal.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform_timer {

namespace {

constexpr long kNsPerMs = 1000000;
constexpr long kNsPerS = 1000000000;
constexpr double kMsPerS = 1000.0;
// Rests longer than this (about 30 years) have no deadline.
constexpr double kRestMaxMs = 1e12;

// Shared by the event's thread and the table of live events until both let go.
struct Event {
    long period_ns;
    Callback callback;
    intptr_t user;
    Rest rest;
    Bell *bell;
    std::atomic<bool> killed{false};
};

using EventPtr = std::shared_ptr<Event>;

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, EventPtr> events;
    uintptr_t last = 0;
};

// Never destroyed: event threads may outlive the static objects at exit.
Table &table() {
    static Table *t = new Table;
    return *t;
}

thread_local double tick_deadline = 0;

double timespec_ms(const timespec &t) {
    return static_cast<double>(t.tv_sec) * kMsPerS +
           static_cast<double>(t.tv_nsec) / static_cast<double>(kNsPerMs);
}

bool timespec_after(const timespec &a, const timespec &b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

void timespec_add(timespec &t, long ns) {
    t.tv_nsec += ns % kNsPerS;
    t.tv_sec += ns / kNsPerS + t.tv_nsec / kNsPerS;
    t.tv_nsec %= kNsPerS;
}

// The next deadline one period on; ticks missed while a callback overran are skipped.
void event_advance(timespec &deadline, long period_ns) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    do
        timespec_add(deadline, period_ns);
    while (!timespec_after(deadline, now));
}

void sleep_until(const timespec &deadline) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// Rests when the event is not needed by the deadline, which then becomes the time it woke.
// The rings are read before the event is asked, so that work arriving meanwhile is not missed.
bool event_rest(Event &event, timespec &deadline) {
    if (!event.rest || !event.bell) return false;
    uint64_t seen = event.bell->rings();
    if (event.killed.load()) return true;
    double due = event.rest(event.user);
    if (!(due > timespec_ms(deadline))) return false;
    event.bell->rest(seen, due);
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    return true;
}

void *event_run(void *p) {
    EventPtr event = std::move(*static_cast<EventPtr *>(p));
    delete static_cast<EventPtr *>(p);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (;;) {
        event_advance(deadline, event->period_ns);
        if (!event_rest(*event, deadline)) sleep_until(deadline);
        if (event->killed.load()) break;
        tick_deadline = timespec_ms(deadline);
        event->callback(event->user);
    }
    return nullptr;
}

bool event_spawn(const EventPtr &event) {
    auto *handoff = new (std::nothrow) EventPtr(event);
    if (handoff == nullptr) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, event_run, handoff);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete handoff;
        return false;
    }
    pthread_setname_np(thread, "vek timer");
    return true;
}

// steady_clock is CLOCK_MONOTONIC here, so its time points are the monotonic milliseconds.
std::chrono::steady_clock::time_point steady_at(double ms) {
    auto since = std::chrono::duration<double, std::milli>(ms);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
}

} // namespace

void Bell::ring() {
    rings_.fetch_add(1);
    if (resting_.load() == 0) return;
    { std::lock_guard<std::mutex> hold(lock_); } // a rester between its check and its wait
    rung_.notify_all();
}

// resting_ is raised before the rings are read again and ring() reads resting_ after counting:
// one of the two sees the other, so a ring is never lost.
void Bell::rest(uint64_t seen, double due) {
    std::unique_lock<std::mutex> hold(lock_);
    resting_.fetch_add(1);
    auto rung = [this, seen] { return rings_.load() != seen; };
    if (std::isnan(due) || due >= kRestMaxMs)
        rung_.wait(hold, rung);
    else
        rung_.wait_until(hold, steady_at(due), rung);
    resting_.fetch_sub(1);
}

uintptr_t start(unsigned period_ms, Callback callback, intptr_t user, Rest rest, Bell *bell) {
    auto event = std::make_shared<Event>();
    event->period_ns = static_cast<long>(std::clamp(period_ms, 1u, kPeriodMaxMs)) * kNsPerMs;
    event->callback = callback;
    event->user = user;
    event->rest = rest;
    event->bell = bell;
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!event_spawn(event)) return 0;
    uintptr_t id = ++t.last;
    t.events.emplace(id, event);
    return id;
}

void kill(uintptr_t id) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.events.find(id);
    if (found == t.events.end()) return;
    found->second->killed.store(true);
    if (found->second->bell) found->second->bell->ring();
    t.events.erase(found);
}

double tick_deadline_ms() {
    return tick_deadline;
}

} // namespace platform_timer
