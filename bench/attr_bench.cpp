// attribute benchmarks: "size 5" through typedmess to an offset attribute beside "int 5" to a
// method storing the same field, both reporting the pool bytes handed out per message; the
// attribute's value read as one long beside the same value read whole into an array the read
// makes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <mutex>

#include "runtime/core/nativecall_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "vek.h"

namespace {

// Times two pairs of calls on one class whose single long field is both an attribute and the
// target of an int method. The setting pair shares run and differs only in the selector sent; the
// reading pair starts from a field preset to 5. After its loop a benchmark checks the stored or
// read value, so a call that did nothing reports an error instead of a time.
t_ptr_int pool_bytes() {
    t_ptr_int total = 0;
    for (int pool = 0; pool < SYSMEM_POOL_COUNT; ++pool) {
        t_ptr_int out = 0;
        t_ptr_int back = 0;
        sysmem_pool_counters(pool, &out, &back);
        // Blocks given back are left out of the sum, so a message that allocates and frees again
        // still shows its bytes.
        total += out;
    }
    return total;
}

struct Sized {
    t_object ob;
    t_atom_long size;
};

void *sized_int(Sized *x, t_atom_long n) {
    x->size = n;
    return nullptr;
}

t_class *sized_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_sized", nullptr, nullptr, sizeof(Sized), nullptr, 0);
        class_addmethod(c, as_method(sized_int), "int", ATOM_LONG, 0);
        class_addattr(
            c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(Sized, size)));
        class_register(gensym("nobox"), c);
    });
    return c;
}

void run(benchmark::State &state, const char *selector) {
    auto *x = static_cast<Sized *>(object_alloc(sized_class()));
    t_symbol *s = gensym(selector);
    t_atom a;
    atom_setlong(&a, 5);
    // Read once the object, symbol and atom exist, so their one-time allocations stay out of the
    // figure per message.
    t_ptr_int before = pool_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(&x->ob, s, 1, &a));
    state.counters["bytes"] =
        static_cast<double>(pool_bytes() - before) / static_cast<double>(state.iterations());
    if (x->size != 5) state.SkipWithError("the field was not stored");
    object_free(x);
}

void BM_AttrSetThroughTypedmess(benchmark::State &state) {
    run(state, "size");
}
BENCHMARK(BM_AttrSetThroughTypedmess);

void BM_AttrPeerIntMethod(benchmark::State &state) {
    run(state, "int");
}
BENCHMARK(BM_AttrPeerIntMethod);

Sized *sized_new(t_atom_long size) {
    auto *x = static_cast<Sized *>(object_alloc(sized_class()));
    if (x) x->size = size;
    return x;
}

void BM_AttrGetLong(benchmark::State &state) {
    Sized *x = sized_new(5);
    t_symbol *s = gensym("size");
    t_atom_long got = 0;
    for (auto _ : state) {
        got = object_attr_getlong(&x->ob, s);
        benchmark::DoNotOptimize(got);
    }
    if (got != 5) state.SkipWithError("the field was not read");
    object_free(x);
}
BENCHMARK(BM_AttrGetLong);

void BM_AttrPeerGetValueArray(benchmark::State &state) {
    Sized *x = sized_new(5);
    t_symbol *s = gensym("size");
    t_atom_long got = 0;
    for (auto _ : state) {
        // Starting each pass from zero and null leaves the array to the getter; it is freed in the
        // same pass, so both costs are timed.
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(&x->ob, s, &ac, &av);
        // An empty answer becomes 0, which fails the check against 5 after the loop.
        got = ac > 0 ? atom_getlong(av) : 0;
        benchmark::DoNotOptimize(got);
        sysmem_freeptr(av);
    }
    if (got != 5) state.SkipWithError("the field was not read");
    object_free(x);
}
BENCHMARK(BM_AttrPeerGetValueArray);

} // namespace
