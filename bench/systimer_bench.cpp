// scheduler timer benchmark: how late the 1 ms periodic tick runs, as the median and the 99th
// percentile over a run whose length in ms is the argument (10 s; 200 ms for a quick look:
// --benchmark_filter=SystimerLateness/200).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/platform/clock_source_internal.h"
#include "runtime/platform/timer_internal.h"

namespace {

constexpr unsigned TICK_PERIOD_MS = 1;
constexpr int SETTLE_MS = 10; // a tick under way when the event is killed finishes within it

// Filled by the tick on the timer's thread; static, as a last tick may still run after a kill.
struct Lateness {
    std::vector<double> samples;
    std::atomic<size_t> count{0};
};

void lateness_tick(intptr_t user) {
    auto *record = reinterpret_cast<Lateness *>(user);
    size_t at = record->count.load();
    if (at >= record->samples.size()) return;
    record->samples[at] = platform_clock::monotonic_ms() - platform_timer::tick_deadline_ms();
    record->count.store(at + 1);
}

double percentile(std::vector<double> &sorted, double fraction) {
    size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

void BM_SystimerLateness(benchmark::State &state) {
    const auto duration = std::chrono::milliseconds(state.range(0));
    static Lateness lateness;
    Lateness *record = &lateness;
    record->samples.assign(static_cast<size_t>(state.range(0)) * 2 / TICK_PERIOD_MS + 16, 0);
    record->count.store(0);
    for (auto _ : state) {
        uintptr_t id = platform_timer::start(TICK_PERIOD_MS, lateness_tick,
                                             reinterpret_cast<intptr_t>(record));
        std::this_thread::sleep_for(duration);
        platform_timer::kill(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
    }
    std::vector<double> sorted(record->samples.begin(),
                               record->samples.begin() + static_cast<long>(record->count.load()));
    if (sorted.empty()) {
        state.SkipWithError("the timer did not tick");
        return;
    }
    std::sort(sorted.begin(), sorted.end());
    state.counters["ticks"] = static_cast<double>(sorted.size());
    state.counters["median_late_ms"] = percentile(sorted, 0.5);
    state.counters["p99_late_ms"] = percentile(sorted, 0.99);
}
BENCHMARK(BM_SystimerLateness)
    ->Arg(10000)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
