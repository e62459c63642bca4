// outlet benchmarks: a message hop along a chain of 100 objects, each of whose methods sends
// what it receives on through its outlet: an int through typed and untyped outlets, and a list
// of 8 atoms; the peer is the floor of this design, plain records calling the next one's
// function through a pointer with a per-thread depth counter and a stack-limit test.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "runtime/core/class_internal.h"
#include "vek.h"
#include "vek_inout.h"
#include "vek_systhread.h"

namespace {

constexpr int kChain = 100;
constexpr int kListAtoms = 8;

struct Hop {
    t_object ob;
    t_outlet *out;
    t_atom_long total;
};

void *hop_int(Hop *x, t_atom_long n) {
    x->total += n;
    outlet_int(x->out, n);
    return x;
}

void *hop_list(Hop *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    x->total += ac;
    outlet_list(x->out, s, static_cast<short>(ac), av);
    return x;
}

t_class *hop_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_hop", nullptr, nullptr, sizeof(Hop), nullptr, 0);
        class_addmethod(c, as_method(hop_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(hop_list), "list", ATOM_LISTARGS, 0);
    });
    return c;
}

// kChain objects, each one's outlet connected to the next; the last outlet goes nowhere.
class Chain {
  public:
    explicit Chain(t_symbol *type) {
        for (int i = 0; i < kChain; ++i) {
            auto *x = static_cast<Hop *>(object_alloc(hop_class()));
            x->out = outlet_construct(&x->ob, type);
            if (!hops_.empty()) outlet_add(hops_.back()->out, &x->ob);
            hops_.push_back(x);
        }
    }
    ~Chain() {
        for (Hop *x : hops_)
            object_free(x);
    }
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;
    Hop *first() { return hops_.front(); }

  private:
    std::vector<Hop *> hops_;
};

void report_hops(benchmark::State &state) {
    state.counters["hop"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct FloorHop {
    FloorHop *next;
    void (*fn)(FloorHop *, t_atom_long);
    t_atom_long total;
};

struct FloorGuard {
    t_atom_long depth;
    const char *limit;
};

thread_local FloorGuard t_floor;

[[gnu::noinline]] void floor_send(FloorHop *x, t_atom_long n) {
    FloorGuard &g = t_floor;
    if (static_cast<const char *>(__builtin_frame_address(0)) <= g.limit) return;
    ++g.depth;
    if (FloorHop *next = x->next) next->fn(next, n);
    --g.depth;
}

[[gnu::noinline]] void floor_int(FloorHop *x, t_atom_long n) {
    x->total += n;
    floor_send(x, n);
}

void BM_HopFloor(benchmark::State &state) {
    t_floor.limit = static_cast<const char *>(systhread_getstacklimit());
    std::vector<FloorHop> hops(kChain);
    for (int i = 0; i < kChain; ++i)
        hops[i] = {i + 1 < kChain ? &hops[i + 1] : nullptr, floor_int, 0};
    FloorHop *first = &hops[0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(first);
        floor_int(first, 1);
    }
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_HopFloor);

// Arg 1: the outlets are typed "int" (a cached method per connection); 0: untyped (a scan of
// the receiver's method table).
void BM_OutletIntHop(benchmark::State &state) {
    Chain chain(state.range(0) ? gensym("int") : nullptr);
    Hop *first = chain.first();
    for (auto _ : state)
        hop_int(first, 1);
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletIntHop)->Arg(1)->Arg(0);

void BM_OutletListHop(benchmark::State &state) {
    Chain chain(gensym("list"));
    Hop *first = chain.first();
    t_atom atoms[kListAtoms];
    for (int i = 0; i < kListAtoms; ++i)
        atom_setlong(&atoms[i], i);
    t_symbol *list = gensym("list");
    for (auto _ : state)
        hop_list(first, list, kListAtoms, atoms);
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletListHop);

} // namespace
