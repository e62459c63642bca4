// deferral benchmark: the round trip of a defer_low call from queuing to its run by the main
// queue's service, with an object owner and one atom (two allocations, a copy, a purge owner).
#include <benchmark/benchmark.h>

#include <mutex>

#include "runtime/core/class_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

// The owner carries its call count behind its header.
long *owner_count(t_object *owner) {
    return reinterpret_cast<long *>(owner + 1);
}

void count_call(t_object *owner, t_symbol *, short, t_atom *) {
    ++*owner_count(owner);
}

t_class *owner_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        sched_init();
        defer_init();
        c = class_new("deferbench_owner", nullptr, nullptr,
                      static_cast<t_atom_long>(sizeof(t_object)) + sizeof(long), nullptr, 0);
    });
    return c;
}

void BM_DeferLowRoundTrip(benchmark::State &state) {
    auto *owner = static_cast<t_object *>(object_alloc(owner_class()));
    t_symbol *sel = gensym("bang");
    t_atom a;
    atom_setlong(&a, 1);
    for (auto _ : state) {
        defer_low(owner, as_method(count_call), sel, 1, &a);
        sched_dequeue();
    }
    benchmark::DoNotOptimize(*owner_count(owner));
    state.SetItemsProcessed(state.iterations());
    object_free(owner);
}
BENCHMARK(BM_DeferLowRoundTrip);

} // namespace
