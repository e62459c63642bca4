// parallel task benchmark: one execution of four shares of trivial work on the worker pool,
// beside its peer, starting and joining three std::thread per execution with the fourth share
// on the caller. Each is measured twice: the calling thread's CPU time, and the whole process's
// (/process_time), in which the workers' own time counts too.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>

#include "vek_sysparallel.h"

namespace {

constexpr int kShares = 4;

void trivial_share(std::atomic<long> *sum, long id) {
    sum->fetch_add(id + 1, std::memory_order_relaxed);
}

void share_fn(t_sysparallel_worker *w) {
    trivial_share(static_cast<std::atomic<long> *>(w->w_data), w->w_id);
}

void BM_SysparallelExecuteFourShares(benchmark::State &state) {
    std::atomic<long> sum{0};
    t_sysparallel_task *task = sysparallel_task_new(&sum, share_fn, kShares);
    for (auto _ : state)
        sysparallel_task_execute(task);
    benchmark::DoNotOptimize(sum.load());
    state.SetItemsProcessed(state.iterations());
    sysparallel_task_free(task);
}
BENCHMARK(BM_SysparallelExecuteFourShares);
BENCHMARK(BM_SysparallelExecuteFourShares)->MeasureProcessCPUTime();

void BM_StdThreadStartJoinFourShares(benchmark::State &state) {
    std::atomic<long> sum{0};
    for (auto _ : state) {
        std::array<std::thread, kShares - 1> threads;
        for (int i = 0; i < kShares - 1; ++i)
            threads[i] = std::thread(trivial_share, &sum, i);
        trivial_share(&sum, kShares - 1);
        for (std::thread &t : threads)
            t.join();
    }
    benchmark::DoNotOptimize(sum.load());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdThreadStartJoinFourShares);
BENCHMARK(BM_StdThreadStartJoinFourShares)->MeasureProcessCPUTime();

} // namespace
