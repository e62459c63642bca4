// completion benchmarks: the names an object box offers for a two-letter prefix among every
// class the program registers (what each key typed into a new box asks), beside a plain floor:
// a scan of the same names with strncmp into a list, as a bare loop would do it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

constexpr const char *kPrefix = "me";

// Every name section 0 can offer: the answer to the empty prefix.
std::vector<const char *> all_names(t_object *box) {
    t_atom_long n = 0;
    t_symbol **names = nullptr, **roles = nullptr;
    object_method(box, gensym("autocompletion_query"), "", t_ptr_int{0}, &n, &names, &roles);
    std::vector<const char *> out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(names[i]->s_name);
    if (names) sysmem_freeptr(names);
    if (roles) sysmem_freeptr(roles);
    return out;
}

t_jbox *object_box(t_jpatcher *x) {
    return new_box(x, R"({"vekclass": "newobj", "text": "", "patching_rect": [0, 0, 100, 22]})");
}

void BM_CompletionPrefix(benchmark::State &state) {
    t_jpatcher *x = new_patcher();
    t_object *box = &object_box(x)->b_ob;
    state.counters["names"] = static_cast<double>(all_names(box).size());
    for (auto _ : state) {
        t_atom_long n = 0;
        t_symbol **names = nullptr, **roles = nullptr;
        object_method(box, gensym("autocompletion_query"), kPrefix, t_ptr_int{0}, &n, &names,
                      &roles);
        benchmark::DoNotOptimize(n);
        if (names) sysmem_freeptr(names);
        if (roles) sysmem_freeptr(roles);
    }
    object_free(x);
}
BENCHMARK(BM_CompletionPrefix);

void BM_CompletionPrefixFloor(benchmark::State &state) {
    t_jpatcher *x = new_patcher();
    const std::vector<const char *> all = all_names(&object_box(x)->b_ob);
    const size_t length = std::strlen(kPrefix);
    for (auto _ : state) {
        std::vector<const char *> found;
        for (const char *name : all)
            if (std::strncmp(name, kPrefix, length) == 0) found.push_back(name);
        benchmark::DoNotOptimize(found.data());
    }
    object_free(x);
}
BENCHMARK(BM_CompletionPrefixFloor);

} // namespace
