// scheduler benchmarks: setting and unsetting 10,000 clocks at spread and at random times
// (against a multimap of the same times); one poll of the main scheduler with 1,000 due clocks.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek.h"
#include "vek_scheduler.h"

namespace {

constexpr int SET_CLOCKS = 10000;
constexpr int DUE_CLOCKS = 1000;

void startup() {
    static bool done = [] {
        sched_init();
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void count_fire(long *fired) {
    ++*fired;
}

std::vector<t_clock *> make_clocks(int count, long *fired) {
    std::vector<t_clock *> clocks;
    for (int i = 0; i < count; ++i)
        clocks.push_back(clock_new_withscheduler(fired, as_method(count_fire), nullptr));
    return clocks;
}

void free_clocks(const std::vector<t_clock *> &clocks) {
    for (t_clock *x : clocks)
        object_free(x);
}

// Delays spread over 0..999 ms so that the ordered insert walks part of the list.
void BM_ClockDelayUnset(benchmark::State &state) {
    startup();
    long fired = 0;
    std::vector<t_clock *> clocks = make_clocks(SET_CLOCKS, &fired);
    for (auto _ : state) {
        for (int i = 0; i < SET_CLOCKS; ++i)
            clock_delay(clocks[i], (i * 7919) % 1000);
        for (t_clock *x : clocks)
            clock_unset(x);
    }
    state.SetItemsProcessed(state.iterations() * SET_CLOCKS);
    free_clocks(clocks);
}
BENCHMARK(BM_ClockDelayUnset)->Unit(benchmark::kMillisecond);

// Random times on a 0.5 ms grid, so that some clocks share a time.
std::vector<double> random_times(int count) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> step(0, 2 * count);
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(step(gen) * 0.5);
    return times;
}

void BM_ClockSetUnsetRandom(benchmark::State &state) {
    startup();
    long fired = 0;
    std::vector<t_clock *> clocks = make_clocks(SET_CLOCKS, &fired);
    const std::vector<double> times = random_times(SET_CLOCKS);
    for (auto _ : state) {
        for (int i = 0; i < SET_CLOCKS; ++i)
            clock_fset(clocks[i], times[i]);
        for (t_clock *x : clocks)
            clock_unset(x);
    }
    state.SetItemsProcessed(state.iterations() * SET_CLOCKS);
    free_clocks(clocks);
}
BENCHMARK(BM_ClockSetUnsetRandom)->Unit(benchmark::kMillisecond);

// The peer: the same times inserted into and erased from a multimap.
void BM_MultimapSetUnsetRandom(benchmark::State &state) {
    const std::vector<double> times = random_times(SET_CLOCKS);
    std::vector<std::multimap<double, int>::iterator> entries(SET_CLOCKS);
    std::multimap<double, int> map;
    for (auto _ : state) {
        for (int i = 0; i < SET_CLOCKS; ++i)
            entries[i] = map.emplace(times[i], i);
        for (auto it : entries)
            map.erase(it);
    }
    state.SetItemsProcessed(state.iterations() * SET_CLOCKS);
}
BENCHMARK(BM_MultimapSetUnsetRandom)->Unit(benchmark::kMillisecond);

void BM_PollDueClocks(benchmark::State &state) {
    startup();
    long fired = 0;
    std::vector<t_clock *> clocks = make_clocks(DUE_CLOCKS, &fired);
    t_atom_long throttle = 0;
    sched_setpollthrottle(DUE_CLOCKS + 1, &throttle);
    double now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        now += 1;
        for (t_clock *x : clocks)
            clock_fset(x, now);
        state.ResumeTiming();
        sched_poll(1, &now);
    }
    sched_setpollthrottle(throttle, nullptr);
    state.SetItemsProcessed(fired);
    free_clocks(clocks);
}
BENCHMARK(BM_PollDueClocks)->Unit(benchmark::kMicrosecond);

} // namespace
