// timer: periodic events, each a thread of its own sleeping to absolute deadlines on
// CLOCK_MONOTONIC, so that the period does not drift with the time the callbacks take.
#include "runtime/platform/timer_internal.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform_timer {

namespace {

constexpr long kNsPerMs = 1000000;
constexpr long kNsPerS = 1000000000;
constexpr double kMsPerS = 1000.0;

// Shared by the event's thread and the table of live events until both let go.
struct Event {
    long period_ns;
    Callback callback;
    intptr_t user;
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

void *event_run(void *p) {
    EventPtr event = std::move(*static_cast<EventPtr *>(p));
    delete static_cast<EventPtr *>(p);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (;;) {
        event_advance(deadline, event->period_ns);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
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

} // namespace

uintptr_t start(unsigned period_ms, Callback callback, intptr_t user) {
    auto event = std::make_shared<Event>();
    event->period_ns = static_cast<long>(std::clamp(period_ms, 1u, kPeriodMaxMs)) * kNsPerMs;
    event->callback = callback;
    event->user = user;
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
    t.events.erase(found);
}

double tick_deadline_ms() {
    return tick_deadline;
}

} // namespace platform_timer
