// patcher benchmarks: a 10,000-box patcher file (test box class, no cords) parsed by the JSON
// reader beside the patcher built from the parsed dictionary, and the patcher saved (its
// dictionary made and written) beside the JSON writer alone on the same dictionary; a file of
// 10,000 object boxes and 10,000 cords parsed and built; an int through a chain of 100 object
// boxes of a loaded patcher beside 100 plain objects chained with outlet_add.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <mutex>
#include <string>
#include <vector>

#include "patcher/jnewobj.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_inout.h"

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

// The JSON parse of the file alone, in boxes per second.
void parse_loop(benchmark::State &state, const std::string &text, t_atom_long boxes) {
    for (auto _ : state) {
        t_dictionary *d = json_parse(text);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * boxes);
}

// The patcher built from the parsed file alone, in boxes per second; the cords of the last one.
t_atom_long build_loop(benchmark::State &state, const std::string &text, t_atom_long boxes) {
    t_atom_long cords = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t_dictionary *d = json_parse(text);
        state.ResumeTiming();
        t_jpatcher *x = build(d);
        benchmark::DoNotOptimize(x);
        state.PauseTiming();
        cords = x && x->p_lines ? linklist_getsize(x->p_lines) : 0;
        object_free(x);
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * boxes);
    return cords;
}

void BM_PatcherLoadParse(benchmark::State &state) {
    parse_loop(state, patcher_file(), kBoxes);
}
BENCHMARK(BM_PatcherLoadParse)->Unit(benchmark::kMillisecond);

void BM_PatcherLoadBuild(benchmark::State &state) {
    build_loop(state, patcher_file(), kBoxes);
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

// Object boxes: "newobj" boxes holding an object of a class that passes an int on through its
// outlet, loaded with their cords from a file, beside the same objects chained by hand.
namespace {

constexpr int kObjectBoxes = 10000;
constexpr int kHops = 100;

struct Pass {
    t_object ob;
    t_outlet *out;
    t_atom_long total;
};

t_class *g_pass = nullptr;

void *pass_int(Pass *x, t_atom_long n) {
    x->total += n;
    outlet_int(x->out, n);
    return x;
}

void *pass_new() {
    auto *x = static_cast<Pass *>(object_alloc(g_pass));
    if (x) x->out = outlet_construct(&x->ob, gensym("int"));
    return x;
}

void pass_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_pass = class_new("bench_pass", as_method(pass_new), nullptr, sizeof(Pass), nullptr, 0);
        class_addmethod(g_pass, as_method(pass_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_pass);
    });
}

std::string box_entry(int i) {
    return "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"bench_pass\", \"id\": \"obj-" +
           std::to_string(i + 1) + "\", \"patching_rect\": [" + std::to_string(i % 700) + ", " +
           std::to_string(i / 700 * 30) + ", 60, 22], \"numinlets\": 1, \"numoutlets\": 1}}";
}

std::string cord_entry(int from, int to) {
    return "{\"patchline\": {\"source\": [\"obj-" + std::to_string(from + 1) +
           "\", 0], \"destination\": [\"obj-" + std::to_string(to + 1) + "\", 0]}}";
}

// A file of n object boxes and cords from each box to the next (with wrap when wrap is set,
// so that there are as many cords as boxes).
std::string object_file(int n, bool wrap) {
    pass_initclass();
    std::string text = "{\"patcher\": {\"boxes\": [";
    for (int i = 0; i < n; ++i)
        text += (i ? ", " : "") + box_entry(i);
    text += "], \"lines\": [";
    int cords = wrap ? n : n - 1;
    for (int i = 0; i < cords; ++i)
        text += (i ? ", " : "") + cord_entry(i, (i + 1) % n);
    return text + "]}}";
}

const std::string &object_patcher_file() {
    static const std::string text = object_file(kObjectBoxes, true);
    return text;
}

void BM_ObjectPatcherLoadParse(benchmark::State &state) {
    parse_loop(state, object_patcher_file(), kObjectBoxes);
}
BENCHMARK(BM_ObjectPatcherLoadParse)->Unit(benchmark::kMillisecond);

void BM_ObjectPatcherLoadBuild(benchmark::State &state) {
    t_atom_long cords = build_loop(state, object_patcher_file(), kObjectBoxes);
    state.counters["cords"] = static_cast<double>(cords);
}
BENCHMARK(BM_ObjectPatcherLoadBuild)->Unit(benchmark::kMillisecond);

// Bytes the allocator holds now.
size_t held_bytes() {
    return mallinfo2().uordblks;
}

// Sends ints into the first object of a chain; the bytes allocated over the run are reported.
void run_chain(benchmark::State &state, Pass *first) {
    t_atom_long n = 0;
    size_t before = held_bytes();
    for (auto _ : state)
        pass_int(first, ++n);
    size_t after = held_bytes();
    state.counters["allocated"] = static_cast<double>(after > before ? after - before : 0);
    state.counters["hops"] = kHops;
    state.SetItemsProcessed(state.iterations() * kHops);
}

void BM_ObjectBoxChain(benchmark::State &state) {
    t_dictionary *top = json_parse(object_file(kHops, false));
    t_jpatcher *x = build(top);
    t_jbox *box = jpatcher_boxbyid(x, gensym("obj-1"));
    auto *first = box ? reinterpret_cast<Pass *>(jnewobj_getobject(&box->b_ob)) : nullptr;
    if (first && linklist_getsize(x->p_lines) == kHops - 1)
        run_chain(state, first);
    else
        state.SkipWithError("the chain did not load");
    object_free(x);
    object_free(top);
}
BENCHMARK(BM_ObjectBoxChain);

void BM_PlainObjectChain(benchmark::State &state) {
    pass_initclass();
    std::vector<Pass *> chain;
    for (int i = 0; i < kHops; ++i) {
        chain.push_back(static_cast<Pass *>(pass_new()));
        if (i) outlet_add(chain[i - 1]->out, &chain[i]->ob);
    }
    run_chain(state, chain.front());
    for (Pass *p : chain)
        object_free(p);
}
BENCHMARK(BM_PlainObjectChain);

} // namespace
