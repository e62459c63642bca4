// patcher benchmarks: a 10,000-box patcher file (test box class, no cords) parsed by the JSON
// reader beside the patcher built from the parsed dictionary, and the patcher saved (its
// dictionary made and written) beside the JSON writer alone on the same dictionary.
#include <benchmark/benchmark.h>

#include <string>

#include "patcher/jpatcher_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

constexpr int kBoxes = 10000;

// The file of a patcher of kBoxes boxes, made once.
const std::string &patcher_file() {
    static const std::string text = [] {
        t_jpatcher *x = new_patcher();
        for (int i = 0; i < kBoxes; ++i)
            new_box(x, "{\"vekclass\": \"ptest_color\", \"level\": " + std::to_string(i) +
                           ", \"patching_rect\": [" + std::to_string(i % 700) + ", " +
                           std::to_string(i / 700 * 30) + ", 40, 20]}");
        std::string json = patcher_tojson(x);
        object_free(x);
        return json;
    }();
    return text;
}

t_jpatcher *build(t_dictionary *top) {
    t_dictionary *p = nullptr;
    dictionary_getdictionary(top, gensym("patcher"), &p);
    t_atom a;
    atom_setobj(&a, p);
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
}

void BM_PatcherLoadParse(benchmark::State &state) {
    const std::string &text = patcher_file();
    for (auto _ : state) {
        t_dictionary *d = json_parse(text);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_PatcherLoadParse)->Unit(benchmark::kMillisecond);

void BM_PatcherLoadBuild(benchmark::State &state) {
    const std::string &text = patcher_file();
    for (auto _ : state) {
        state.PauseTiming();
        t_dictionary *d = json_parse(text);
        state.ResumeTiming();
        t_jpatcher *x = build(d);
        benchmark::DoNotOptimize(x);
        state.PauseTiming();
        object_free(x);
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_PatcherLoadBuild)->Unit(benchmark::kMillisecond);

void BM_PatcherSave(benchmark::State &state) {
    t_dictionary *d = json_parse(patcher_file());
    t_jpatcher *x = build(d);
    size_t bytes = 0;
    for (auto _ : state) {
        t_dictionary *out = dictionary_new();
        jpatcher_appendtodictionary(x, out);
        std::string text = json_write(out);
        bytes = text.size();
        state.PauseTiming();
        object_free(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    object_free(x);
    object_free(d);
}
BENCHMARK(BM_PatcherSave)->Unit(benchmark::kMillisecond);

void BM_PatcherSaveWriterOnly(benchmark::State &state) {
    t_dictionary *d = json_parse(patcher_file());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json_write(d);
        bytes = text.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    object_free(d);
}
BENCHMARK(BM_PatcherSaveWriterOnly)->Unit(benchmark::kMillisecond);

} // namespace
