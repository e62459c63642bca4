// idle pass benchmarks: one pass with every queue empty beside a bare poll of the main scheduler
// with no clock due (the pass must stay within 4 times the poll and allocate nothing); and the
// delay from the event timer's tick to the start of its idle pass over 5 s at an event interval
// of 2 ms while work is always pending (an every-tick clock, so that the timer does not rest),
// beside the lateness of a 1 ms timer of the same kind measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/idle_internal.h"
#include "app/vekapp_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/platform/clock_source_internal.h"
#include "runtime/platform/timer_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/time/systimer_internal.h"
#include "vek_object.h"
#include "vek_scheduler.h"

namespace {

constexpr double kRunMs = 5000.0;

t_ptr_int handed_out() {
    t_ptr_int total = 0;
    for (int pool = 0; pool < 2; ++pool) {
        t_ptr_int out = 0, back = 0;
        sysmem_pool_counters(pool, &out, &back);
        total += out;
    }
    return total;
}

void BM_IdlePassEmpty(benchmark::State &state) {
    while (qelem_countwaiting(1) > 0)
        qelem_service(100);
    main_idle();
    t_ptr_int before = handed_out();
    for (auto _ : state)
        main_idle();
    state.counters["pool_blocks"] = static_cast<double>(handed_out() - before);
}
BENCHMARK(BM_IdlePassEmpty);

void BM_SchedPollNothingDue(benchmark::State &state) {
    for (auto _ : state) {
        double now = systimer_gettimertime();
        sched_poll(1, &now);
    }
}
BENCHMARK(BM_SchedPollNothingDue);

// The event timer posts to this queue; the benchmark's thread plays the main loop.
std::mutex g_lock;
std::condition_variable g_wake;
std::vector<double> *g_posted = nullptr;
std::vector<double> *g_delays = nullptr;
std::vector<double> *g_lateness = nullptr;

void post_to_loop() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_posted->push_back(platform_timer::tick_deadline_ms());
    g_wake.notify_one();
}

void peer_tick(intptr_t) {
    double late = platform_clock::monotonic_ms() - platform_timer::tick_deadline_ms();
    std::lock_guard<std::mutex> guard(g_lock);
    g_lateness->push_back(late);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void nothing(void *) {}

void BM_EventTimerToIdlePass(benchmark::State &state) {
    t_clock *pending = clock_new(nullptr, as_method(nothing));
    clock_everytime_set(pending);
    for (auto _ : state) {
        std::vector<double> posted, delays, lateness;
        g_posted = &posted;
        g_delays = &delays;
        g_lateness = &lateness;
        t_atom_long saved = vek_object()->eventinterval;
        vek_object()->eventinterval = 2;
        eventtimer_setposter(post_to_loop);
        eventtimer_start();
        uintptr_t peer = platform_timer::start(1, peer_tick, 0);
        double end = platform_clock::monotonic_ms() + kRunMs;
        while (platform_clock::monotonic_ms() < end) {
            std::unique_lock<std::mutex> guard(g_lock);
            g_wake.wait_for(guard, std::chrono::milliseconds(10),
                            [] { return !g_posted->empty(); });
            if (posted.empty()) continue;
            double deadline = posted.front();
            posted.erase(posted.begin());
            guard.unlock();
            delays.push_back(platform_clock::monotonic_ms() - deadline);
            eventtimer_handle();
        }
        platform_timer::kill(peer);
        eventtimer_stop();
        eventtimer_setposter(nullptr);
        vek_object()->eventinterval = saved;
        std::lock_guard<std::mutex> guard(g_lock);
        state.counters["passes"] = static_cast<double>(delays.size());
        state.counters["delay_median_ms"] = percentile(delays, 0.5);
        state.counters["delay_p99_ms"] = percentile(delays, 0.99);
        state.counters["peer_p99_lateness_ms"] = percentile(lateness, 0.99);
        // The goal: the pass's p99 delay within 0.5 ms of the peer timer's p99 lateness.
        state.counters["p99_over_peer_ms"] = percentile(delays, 0.99) - percentile(lateness, 0.99);
    }
    object_free(pending);
}
BENCHMARK(BM_EventTimerToIdlePass)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
