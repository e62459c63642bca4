// object benchmarks: making and freeing a run of plain objects, as a document's contents are
// made and freed, beside the C heap's malloc, clear and free of blocks of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "vek.h"

namespace {

constexpr int kRun = 4096;

struct Plain {
    t_object ob;
    t_atom_long value;
    void *other;
};

t_class *plain_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_plainobject", nullptr, nullptr, sizeof(Plain), nullptr, 0);
        class_register(gensym("nobox"), c);
    });
    return c;
}

void BM_ObjectAllocFree(benchmark::State &state) {
    t_class *c = plain_class();
    std::vector<void *> run(kRun);
    for (auto _ : state) {
        for (void *&x : run)
            x = object_alloc(c);
        benchmark::DoNotOptimize(run.data());
        for (void *x : run)
            object_free(x);
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_ObjectAllocFree);

void BM_MallocClearFree(benchmark::State &state) {
    std::vector<void *> run(kRun);
    for (auto _ : state) {
        for (void *&x : run) {
            x = malloc(sizeof(Plain));
            std::memset(x, 0, sizeof(Plain));
        }
        benchmark::DoNotOptimize(run.data());
        for (void *x : run)
            free(x);
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_MallocClearFree);

} // namespace
