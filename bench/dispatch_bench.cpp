// dispatch benchmarks: typed messages to a method of one integer and to a whole-list method,
// and making and freeing a small object.
#include <benchmark/benchmark.h>

#include <mutex>

#include "runtime/core/class_internal.h"
#include "vek.h"

namespace {

// The header has to stay the first member: object_alloc's result is used as a t_object pointer,
// while the methods take the same address as a Counter.
struct Counter {
    t_object ob;
    t_atom_long total;
};

void *counter_int(Counter *x, t_atom_long n) {
    x->total += n;
    return x;
}

// Gets the whole message as a count and an atom array because it is added with ATOM_LISTARGS;
// counter_int is added with ATOM_LONG and takes its one argument as a plain integer.
void *counter_list(Counter *x, t_symbol *, t_atom_long ac, t_atom *av) {
    for (t_atom_long i = 0; i < ac; ++i)
        x->total += atom_getlong(&av[i]);
    return x;
}

t_class *counter_class() {
    // The benchmark library may run a benchmark function several times while it settles the
    // iteration count, so the class is made and registered under the once flag and later calls
    // return the same pointer.
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        class_addmethod(c, as_method(counter_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(counter_list), "list", ATOM_LISTARGS, 0);
        class_register(gensym("nobox"), c);
    });
    return c;
}

void BM_TypedmessLong(benchmark::State &state) {
    auto *x = static_cast<t_object *>(object_alloc(counter_class()));
    // The selector and atom are prepared before the loop, so the timing covers typedmess alone;
    // each pass adds 1 to the total.
    t_symbol *selector = gensym("int");
    t_atom a;
    atom_setlong(&a, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(x, selector, 1, &a));
    object_free(x);
}
BENCHMARK(BM_TypedmessLong);

void BM_TypedmessList(benchmark::State &state) {
    auto *x = static_cast<t_object *>(object_alloc(counter_class()));
    t_symbol *selector = gensym("list");
    t_atom atoms[4];
    // The atoms hold 0, 1, 2 and 3, so each message adds 6 to the total.
    for (int i = 0; i < 4; ++i)
        atom_setlong(&atoms[i], i);
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(x, selector, 4, atoms));
    object_free(x);
}
BENCHMARK(BM_TypedmessList);

// Set inside BM_ObjectNewFree's call_once and read by made_new, so the class must be made before
// the first object_new of its name.
t_class *g_made = nullptr;

void *made_new() {
    return object_alloc(g_made);
}

void BM_ObjectNewFree(benchmark::State &state) {
    counter_class();
    static std::once_flag once;
    std::call_once(once, [] {
        g_made = class_new("bench_counter_made", as_method(made_new), nullptr, sizeof(Counter),
                           nullptr, 0);
        class_register(gensym("nobox"), g_made);
    });
    t_symbol *nobox = gensym("nobox");
    t_symbol *name = gensym("bench_counter_made");
    for (auto _ : state)
        object_free(object_new(nobox, name));
}
BENCHMARK(BM_ObjectNewFree);

} // namespace
