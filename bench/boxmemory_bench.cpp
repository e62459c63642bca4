// Box memory: what a loaded patcher of 10,000 object boxes and 10,000 cords costs per box plus
// cord. Each box holds a small object with one outlet. The figures are those of the first load
// or build of the process (later ones reuse the blocks the first gave back), so each benchmark
// measures in a fresh process of its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "bench/bench_heap.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_inout.h"
#include "vek_loading.h"
#include "storage/paths/path_internal.h"

namespace {

constexpr int kBoxes = 10000;

// The boxes' object: it counts the ints it receives and has one outlet, as small as an object
// of the load benchmark.
struct Small {
    t_object ob;
    t_outlet *out;
    t_atom_long count;
};

t_class *small_class();

void *small_int(Small *x, t_atom_long) {
    ++x->count;
    return x;
}

void *small_new() {
    auto *x = static_cast<Small *>(object_alloc(small_class()));
    if (x) x->out = outlet_construct(&x->ob, gensym("int"));
    return x;
}

// Registered in "box" once, with the test box classes.
t_class *small_class() {
    static t_class *c = [] {
        patcher_test_initclasses();
        t_class *k =
            class_new("boxmem_small", as_method(small_new), nullptr, sizeof(Small), nullptr, 0);
        class_addmethod(k, as_method(small_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// n "newobj" boxes of the class above and a cord from each box to the next, the last to the
// first.
std::string ring_file(int n) {
    std::string file = "{\"patcher\": {\"boxes\": [";
    for (int i = 0; i < n; ++i)
        file += std::string(i ? ", " : "") +
                "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"boxmem_small\", \"id\": \"obj-" +
                std::to_string(i + 1) + "\", \"patching_rect\": [" + std::to_string(i % 700) +
                ", " + std::to_string(i / 700 * 30) +
                ", 60, 22], \"numinlets\": 1, \"numoutlets\": 1}}";
    file += "], \"lines\": [";
    for (int i = 0; i < n; ++i)
        file += std::string(i ? ", " : "") + "{\"patchline\": {\"source\": [\"obj-" +
                std::to_string(i + 1) + "\", 0], \"destination\": [\"obj-" +
                std::to_string((i + 1) % n + 1) + "\", 0]}}";
    return file + "]}}";
}

size_t resident_bytes() {
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

double per_box(double before, double after) {
    return after > before ? (after - before) / kBoxes : 0.0;
}

// What the first build of the process added, per box plus cord.
struct Figures {
    double file = 0;
    double heap = 0;
    double rss = 0;
    double kept = 0;
    double pool = 0;
};

t_atom_long cords_of(t_object *patcher) {
    auto *x = reinterpret_cast<t_jpatcher *>(patcher);
    return x && x->p_lines ? linklist_getsize(x->p_lines) : 0;
}

// Parses the file and builds its patcher, measuring the first time only (later builds reuse
// the blocks the first one gave back); the cords the patcher holds.
t_atom_long build_measured(benchmark::State &state, std::string &file, Figures &first,
                           bool &measured) {
    state.PauseTiming();
    double heap0 = static_cast<double>(bench_held_bytes());
    double inuse0 = static_cast<double>(bench_pool_inuse());
    t_dictionary *d = json_parse(file);
    double heap1 = static_cast<double>(bench_held_bytes());
    double rss1 = static_cast<double>(resident_bytes());
    state.ResumeTiming();
    t_jpatcher *x = patcher_fromdictionary(d);
    state.PauseTiming();
    if (!measured) {
        first.file = per_box(heap0, heap1);
        first.heap = per_box(heap1, static_cast<double>(bench_held_bytes()));
        first.rss = per_box(rss1, static_cast<double>(resident_bytes()));
    }
    t_atom_long cords = cords_of(reinterpret_cast<t_object *>(x));
    object_free(d);
    if (!measured) first.kept = per_box(inuse0, static_cast<double>(bench_pool_inuse()));
    measured = true;
    object_free(x);
    state.ResumeTiming();
    return cords;
}

// A file of the text in a folder of its own, removed at the end of the process.
struct TextFile {
    std::filesystem::path folder;
    t_pathid path = 0;
    explicit TextFile(const std::string &text) {
        char name[] = "/tmp/vek-boxmemory-XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        std::ofstream(folder / "ring.vekpat", std::ios::binary) << text;
        path = path_idfromfoldername(name);
    }
    ~TextFile() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
};

// The file of the text, written on the first call for that text.
const TextFile &file_of(const std::string &text) {
    static std::map<std::string, TextFile> files;
    return files.try_emplace(text, text).first->second;
}

// The patcher of the text, opened from its file as the program opens one.
t_object *load(const std::string &text) {
    char name[] = "ring.vekpat";
    return jpatcher_load(name, static_cast<short>(file_of(text).path), 0, nullptr);
}

// The whole load as the program opens a file: read, parse, build, the text and the parsed file
// freed. The figures are those of the first large load of the process, after a small one has
// made what the process makes once (the object database, the loaders).
t_atom_long load_measured(benchmark::State &state, std::string &text, Figures &first,
                          bool &measured) {
    state.PauseTiming();
    if (!measured) {
        std::string small = ring_file(2);
        object_free(load(small));
    }
    file_of(text); // the benchmark's own copy of the text and its file are not the load's
    double heap0 = static_cast<double>(bench_held_bytes());
    double rss0 = static_cast<double>(resident_bytes());
    double pool0 = static_cast<double>(bench_pool_inuse());
    state.ResumeTiming();
    t_object *x = load(text);
    state.PauseTiming();
    if (!measured) {
        first.heap = per_box(heap0, static_cast<double>(bench_held_bytes()));
        first.rss = per_box(rss0, static_cast<double>(resident_bytes()));
        first.pool = per_box(pool0, static_cast<double>(bench_pool_inuse()));
    }
    measured = true;
    t_atom_long cords = cords_of(x);
    if (x) object_free(x);
    state.ResumeTiming();
    return cords;
}

using Measure = t_atom_long (*)(benchmark::State &, std::string &, Figures &, bool &);

// Runs the benchmark's loop over the measuring step; the figures of its first time.
template <Measure measure> const Figures &first_figures(benchmark::State &state) {
    small_class();
    static std::string text = ring_file(kBoxes);
    static Figures first;
    static bool measured = false;
    t_atom_long cords = 0;
    for (auto _ : state)
        cords = measure(state, text, first, measured);
    if (cords != kBoxes) state.SkipWithError("the cords did not load");
    return first;
}

// What a loaded patcher costs once the program has opened its file: "rss_per_box", the resident
// memory the load adds; "heap_per_box", the allocator bytes it adds, of which "pool_per_box" are
// the object allocator's blocks (the rest is the heap's).
void BM_BoxMemory(benchmark::State &state) {
    const Figures &first = first_figures<load_measured>(state);
    state.counters["heap_per_box"] = first.heap;
    state.counters["rss_per_box"] = first.rss;
    state.counters["pool_per_box"] = first.pool;
}
BENCHMARK(BM_BoxMemory)->Unit(benchmark::kMillisecond);

// The build alone, its parsed file still held: "build_heap_per_box" and "build_rss_per_box",
// what the build adds; "kept_per_box", the allocator's blocks the patcher holds once the file is
// freed; "file_per_box", the heap bytes of the parsed file.
void BM_BoxBuildMemory(benchmark::State &state) {
    const Figures &first = first_figures<build_measured>(state);
    state.counters["file_per_box"] = first.file;
    state.counters["build_heap_per_box"] = first.heap;
    state.counters["build_rss_per_box"] = first.rss;
    state.counters["kept_per_box"] = first.kept;
}
BENCHMARK(BM_BoxBuildMemory)->Unit(benchmark::kMillisecond);

} // namespace
