// outlet benchmarks: a message hop along a chain of 100 objects, each of whose methods sends
// what it receives on through its outlet: an int through typed and untyped outlets, a list of 8
// atoms, a message of 8 atoms, and a list and a message of one atom; the peer is the floor of this
// design, plain records calling the next one's function through a pointer with a per-thread depth
// counter and a stack-limit test. The methods send last, as the floor's records do, so that a hop
// is one call frame on both sides (a hundred nested frames overflow the processor's return
// predictor, whose misses would otherwise be counted once per frame). The framed pair keeps a frame
// of the method's own per hop on both sides: its methods add up after the send.
#include <benchmark/benchmark.h>

#include <array>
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

void hop_int(Hop *x, t_atom_long n) {
    x->total += n;
    outlet_int(x->out, n);
}

void hop_int_framed(Hop *x, t_atom_long n) {
    outlet_int(x->out, n);
    x->total += n;
}

void hop_list(Hop *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    x->total += ac;
    outlet_list(x->out, s, static_cast<short>(ac), av);
}

void hop_anything(Hop *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    x->total += ac;
    outlet_anything(x->out, s, static_cast<short>(ac), av);
}

t_class *hop_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_hop", nullptr, nullptr, sizeof(Hop), nullptr, 0);
        class_addmethod(c, as_method(hop_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(hop_list), "list", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(hop_anything), "foo", ATOM_LISTARGS, 0);
    });
    return c;
}

// The same hops with "anything" in place of the method for "foo".
t_class *anything_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_hop_anything", nullptr, nullptr, sizeof(Hop), nullptr, 0);
        class_addmethod(c, as_method(hop_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(hop_list), "list", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(hop_anything), "anything", ATOM_LISTARGS, 0);
    });
    return c;
}

t_class *framed_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_hop_framed", nullptr, nullptr, sizeof(Hop), nullptr, 0);
        class_addmethod(c, as_method(hop_int_framed), "int", ATOM_LONG, 0);
    });
    return c;
}

// kChain objects of the class, each one's outlet connected to the next; the last outlet goes
// nowhere.
class Chain {
  public:
    explicit Chain(t_symbol *type, t_class *c = hop_class()) {
        for (int i = 0; i < kChain; ++i) {
            auto *x = static_cast<Hop *>(object_alloc(c));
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

[[gnu::noinline]] void floor_int_framed(FloorHop *x, t_atom_long n) {
    floor_send(x, n);
    x->total += n;
}

void run_floor(benchmark::State &state, void (*fn)(FloorHop *, t_atom_long)) {
    t_floor.limit = static_cast<const char *>(systhread_getstacklimit());
    std::vector<FloorHop> hops(kChain);
    for (int i = 0; i < kChain; ++i)
        hops[i] = {i + 1 < kChain ? &hops[i + 1] : nullptr, fn, 0};
    FloorHop *first = &hops[0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(first);
        fn(first, 1);
    }
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}

void BM_HopFloor(benchmark::State &state) {
    run_floor(state, floor_int);
}
BENCHMARK(BM_HopFloor);

void BM_HopFloorFramed(benchmark::State &state) {
    run_floor(state, floor_int_framed);
}
BENCHMARK(BM_HopFloorFramed);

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

void BM_OutletIntHopFramed(benchmark::State &state) {
    Chain chain(state.range(0) ? gensym("int") : nullptr, framed_class());
    Hop *first = chain.first();
    for (auto _ : state)
        hop_int_framed(first, 1);
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletIntHopFramed)->Arg(1)->Arg(0);

// The atoms 0 .. kListAtoms - 1 the list and anything hops carry.
std::array<t_atom, kListAtoms> numbered_atoms() {
    std::array<t_atom, kListAtoms> atoms;
    for (int i = 0; i < kListAtoms; ++i)
        atom_setlong(&atoms[i], i);
    return atoms;
}

void BM_OutletListHop(benchmark::State &state) {
    Chain chain(gensym("list"));
    Hop *first = chain.first();
    std::array<t_atom, kListAtoms> atoms = numbered_atoms();
    t_symbol *list = gensym("list");
    for (auto _ : state)
        hop_list(first, list, kListAtoms, atoms.data());
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletListHop);

// The message "foo" with 8 atoms through untyped outlets: the receiver's method for it by the
// typed dispatch.
void BM_OutletAnythingHop(benchmark::State &state) {
    Chain chain(nullptr);
    Hop *first = chain.first();
    std::array<t_atom, kListAtoms> atoms = numbered_atoms();
    t_symbol *foo = gensym("foo");
    for (auto _ : state)
        hop_anything(first, foo, kListAtoms, atoms.data());
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletAnythingHop);

// The commonest untyped message: a list of one atom, and "foo" with one atom, which the receiver's
// method for "foo" takes by the typed dispatch.
void BM_OutletListOneHop(benchmark::State &state) {
    Chain chain(nullptr);
    Hop *first = chain.first();
    t_atom one = numbered_atoms()[0];
    t_symbol *list = gensym("list");
    for (auto _ : state)
        hop_list(first, list, 1, &one);
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}
BENCHMARK(BM_OutletListOneHop);

// "foo 0" along a chain of objects of the class c.
void run_message_one(benchmark::State &state, t_class *c) {
    Chain chain(nullptr, c);
    Hop *first = chain.first();
    t_atom one = numbered_atoms()[0];
    t_symbol *foo = gensym("foo");
    for (auto _ : state)
        hop_anything(first, foo, 1, &one);
    benchmark::DoNotOptimize(first->total);
    report_hops(state);
}

void BM_OutletAnythingOneHop(benchmark::State &state) {
    run_message_one(state, hop_class());
}
BENCHMARK(BM_OutletAnythingOneHop);

// "foo 0" reaching the receiver's "anything" method, after the class and its attributes were asked.
void BM_OutletAnythingFallbackHop(benchmark::State &state) {
    run_message_one(state, anything_class());
}
BENCHMARK(BM_OutletAnythingFallbackHop);

} // namespace
