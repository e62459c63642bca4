// find benchmarks: the patcher's "find" over 10,000 object boxes (class names, box texts and
// scripting names, without regard to case) beside a plain substring scan of the same boxes'
// texts collected beforehand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_pass.h"
#include "patcher/jpatcher_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

constexpr int kFindBoxes = 10000;
constexpr t_atom_long kBarFlags = 65535; // the find bar's flags when it is made
const char *const kSearched = "pass 12"; // matches 111 boxes of the 10,000

struct FindPatcher {
    t_object *patcher = nullptr;
    std::vector<std::string> texts;
};

// Made once for the process and kept: box i says "bench_pass <i>".
const FindPatcher &find_patcher() {
    static const FindPatcher made = [] {
        FindPatcher f;
        f.patcher = &patcher_fromjson(bench_pass_boxesfile(kFindBoxes, false, [](int i) {
                         return "bench_pass " + std::to_string(i);
                     }))->p_ob;
        for (t_jbox *b : jpatcher_boxes(reinterpret_cast<t_jpatcher *>(f.patcher))) {
            const char *t =
                static_cast<const char *>(object_method(b->b_textfield, gensym("getptr")));
            f.texts.emplace_back(t ? t : "");
        }
        return f;
    }();
    return made;
}

void BM_FindInPatcher(benchmark::State &state) {
    const FindPatcher &f = find_patcher();
    t_atom_long found = 0;
    for (auto _ : state) {
        t_atom_long count = 0, subcount = 0;
        t_atom *matches = nullptr, *pairs = nullptr;
        object_method(f.patcher, gensym("find"), kSearched, kBarFlags, &count, &matches, &subcount,
                      &pairs);
        found = count;
        if (matches) sysmem_freeptr(matches);
        if (pairs) sysmem_freeptr(pairs);
    }
    state.counters["matches"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kFindBoxes);
}
BENCHMARK(BM_FindInPatcher);

void BM_FindPlainScan(benchmark::State &state) {
    const FindPatcher &f = find_patcher();
    const std::string searched = kSearched;
    t_atom_long found = 0;
    for (auto _ : state) {
        std::vector<const std::string *> matches;
        for (const std::string &t : f.texts)
            if (t.find(searched) != std::string::npos) matches.push_back(&t);
        benchmark::DoNotOptimize(matches.data());
        found = static_cast<t_atom_long>(matches.size());
    }
    state.counters["matches"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kFindBoxes);
}
BENCHMARK(BM_FindPlainScan);

} // namespace
