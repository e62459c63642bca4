// patcher benchmarks: a 10,000-box patcher file (test box class, no cords) parsed by the JSON
// reader beside the patcher built from the parsed dictionary, and the patcher saved (its
// dictionary made and written) beside the JSON writer alone on the same dictionary; a file of
// 10,000 object boxes and 10,000 cords parsed and built, beside the same file with every box
// naming a missing class (each box a placeholder that posts its line); an int through a chain of
// 100 object boxes of a loaded patcher beside 100 plain objects chained with outlet_add.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_pass.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/platform/files_internal.h"
#include "runtime/platform/folders_internal.h"
#include "tools/console.h"
#include "storage/paths/path_internal.h"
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
// next() gives the file of each build, outside the timing.
template <typename Next>
t_atom_long build_each(benchmark::State &state, Next next, t_atom_long boxes) {
    t_atom_long cords = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t_dictionary *d = json_parse(next());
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

t_atom_long build_loop(benchmark::State &state, const std::string &text, t_atom_long boxes) {
    return build_each(
        state, [&text]() -> const std::string & { return text; }, boxes);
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

// The test box classes and "bench_pass".
void pass_initclass() {
    patcher_test_initclasses();
    bench_pass_initclass();
}

std::string object_file(int n, bool wrap) {
    pass_initclass();
    return bench_pass_file(n, wrap);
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

// Placeholder boxes: the same file with each box's text naming a class that nothing on the
// search path holds, so that every box becomes a placeholder and posts "No such object". A
// search folder of kSearchFiles files is on the search path. Fresh names are names no box had
// before; seen names are those of the previous build. The argument is the number of boxes,
// joined by one cord fewer.
constexpr int kSearchFiles = 2000;
constexpr int kPlaceholderBoxes = 20000; // the size of a large patcher of missing classes

// The search folder, made and put on the search path once, removed when the process ends.
struct SearchFolder {
    std::string root;
    SearchFolder() {
        std::string pattern = platform_folders::temp() + "/vekbogusbenchXXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root = platform_folders::real_name(pattern.c_str());
        for (int i = 0; i < kSearchFiles; ++i)
            std::ofstream(root + "/file" + std::to_string(i) + ".txt") << "x";
        path_addpath(path_idfromfoldername(root.c_str()), 0, 0);
    }
    ~SearchFolder() {
        if (!root.empty()) platform_files::remove_tree(root.c_str());
    }
};

void search_folder() {
    static SearchFolder folder;
}

// A file of n placeholder boxes and n - 1 cords.
std::string missing_file(int n, const std::string &prefix) {
    return bench_pass_boxesfile(n, false, [&prefix](int i) { return prefix + std::to_string(i); });
}

void count_missing(void *arg, t_object *, t_atom_long kind, t_atom_long, const char *text) {
    if (kind == 1 && std::strstr(text, ": No such object")) ++*static_cast<t_atom_long *>(arg);
}

// Builds the files next() gives, counting the "No such object" lines of each build.
template <typename Next> void placeholder_loop(benchmark::State &state, Next next) {
    search_folder();
    pass_initclass();
    t_atom_long lines = 0;
    tools_setpostlistener(count_missing, &lines);
    t_atom_long cords = build_each(state, next, static_cast<t_atom_long>(state.range(0)));
    tools_setpostlistener(nullptr, nullptr);
    state.counters["cords"] = static_cast<double>(cords);
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
    if (static_cast<int64_t>(lines) != static_cast<int64_t>(state.iterations()) * state.range(0))
        state.SkipWithError("a placeholder was silent");
}

void BM_PlaceholderPatcherLoadBuildFreshNames(benchmark::State &state) {
    int round = 0;
    std::string text;
    placeholder_loop(state, [&]() -> const std::string & {
        text = missing_file(static_cast<int>(state.range(0)),
                            "bench_missing_" + std::to_string(++round) + "_");
        return text;
    });
}
BENCHMARK(BM_PlaceholderPatcherLoadBuildFreshNames)
    ->Arg(kObjectBoxes)
    ->Arg(kPlaceholderBoxes)
    ->Unit(benchmark::kMillisecond);

void BM_PlaceholderPatcherLoadBuildSeenNames(benchmark::State &state) {
    static const std::string text = missing_file(static_cast<int>(state.range(0)), "bench_seen_");
    search_folder(); // before the first build: a new search folder makes every name new again
    t_dictionary *first = json_parse(text);
    object_free(build(first)); // the names are searched for once, before the timing
    object_free(first);
    placeholder_loop(state, []() -> const std::string & { return text; });
}
BENCHMARK(BM_PlaceholderPatcherLoadBuildSeenNames)
    ->Arg(kObjectBoxes)
    ->Unit(benchmark::kMillisecond);

// Bytes the allocator holds now.
size_t held_bytes() {
    return mallinfo2().uordblks;
}

// Sends ints into the first object of a chain; the bytes allocated over the run are reported.
void run_chain(benchmark::State &state, Pass *first) {
    t_atom_long n = 0;
    size_t before = held_bytes();
    for (auto _ : state)
        bench_pass_int(first, ++n);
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
        chain.push_back(bench_pass_new());
        if (i) outlet_add(chain[i - 1]->out, &chain[i]->ob);
    }
    run_chain(state, chain.front());
    for (Pass *p : chain)
        object_free(p);
}
BENCHMARK(BM_PlainObjectChain);

} // namespace
