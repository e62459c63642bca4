// symbol benchmarks: interning a new name, finding an existing one and a static one.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "vek_symbol.h"

namespace {

// Includes the formatting of each new name (a few tens of nanoseconds). The counter leads the
// name: only the first eight characters are hashed, so a common stem would fill one chain.
void BM_GensymNew(benchmark::State &state) {
    static long n = 0; // names stay new across repetitions
    char text[32];
    for (auto _ : state) {
        std::snprintf(text, sizeof text, "%ld_bench_new", n++);
        benchmark::DoNotOptimize(gensym(text));
    }
}
BENCHMARK(BM_GensymNew);

void BM_GensymExisting(benchmark::State &state) {
    gensym("bench_existing_name");
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym("bench_existing_name"));
}
BENCHMARK(BM_GensymExisting);

void BM_GensymStatic(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym("bang"));
}
BENCHMARK(BM_GensymStatic);

} // namespace
