// symbol benchmarks: finding an existing name drawn at random, interning a new one and a static
// one with 10^4 to 10^7 names in the table, each beside the standard library's hash set of the
// same names, and reading a patcher-like JSON text with and without two million
// other names in the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/formats/jsonreader_internal.h"
#include "vek.h"
#include "vek_symbol.h"

namespace {

std::string fill_name(long i) {
    char text[32];
    std::snprintf(text, sizeof text, "bench_fill_%ld", i);
    return text;
}

// The process's resident memory in bytes, from the system's status file.
double resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
    return 0;
}

// Makes numbered names until this process has added `count` of them; the table only grows, so a
// benchmark of a smaller size run after a larger one finds the larger table. Reports the
// resident memory that the names of its last filling took, per name.
double fill_table(long count) {
    static long filled = 0;
    static double perName = 0;
    if (filled >= count) return perName;
    long first = filled;
    double before = resident_bytes();
    for (; filled < count; ++filled)
        gensym(fill_name(filled).c_str());
    perName = (resident_bytes() - before) / static_cast<double>(filled - first);
    return perName;
}

// Indices drawn at random from the whole fill, many enough that the names they give fall
// anywhere in the table: the figure is what finding a name costs when the table is large.
const std::vector<uint32_t> &random_indices(long count) {
    static std::vector<uint32_t> indices;
    static long drawnFrom = 0;
    if (drawnFrom != count) {
        std::mt19937_64 random(0x5eed);
        std::uniform_int_distribution<long> pick(0, count - 1);
        indices.resize(size_t{1} << 20);
        for (uint32_t &index : indices)
            index = static_cast<uint32_t>(pick(random));
        drawnFrom = count;
    }
    return indices;
}

// Writes the fill's name of an index in a few nanoseconds (both sides of a comparison pay it).
class FillName {
  public:
    std::string_view of(uint32_t index) {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + index % 10);
            index /= 10;
        } while (index);
        for (int k = 0; k < n; ++k)
            text_[kPrefix + k] = digits[n - 1 - k];
        text_[kPrefix + n] = 0;
        return {text_, static_cast<size_t>(kPrefix + n)};
    }

  private:
    static constexpr int kPrefix = 11; // "bench_fill_"
    char text_[32] = "bench_fill_";
};

void BM_GensymExisting(benchmark::State &state) {
    state.counters["bytes_per_name"] = fill_table(state.range(0));
    const std::vector<uint32_t> &indices = random_indices(state.range(0));
    FillName name;
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(name.of(indices[next++ & (indices.size() - 1)]).data()));
}
BENCHMARK(BM_GensymExisting)->Arg(10000)->Arg(1000000)->Arg(10000000);

// The peer: the standard library's hash set of the same names, looked up without a copy.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The set of the first `count` fill names, made anew when the size changes (one at a time: they
// are large).
NameSet &name_set(long count) {
    static std::unique_ptr<NameSet> set;
    static long madeFor = 0;
    if (!set || madeFor != count) {
        set.reset();
        set = std::make_unique<NameSet>();
        for (long i = 0; i < count; ++i)
            set->insert(fill_name(i));
        madeFor = count;
    }
    return *set;
}

void BM_NameSetFind(benchmark::State &state) {
    const NameSet &set = name_set(state.range(0));
    const std::vector<uint32_t> &indices = random_indices(state.range(0));
    FillName name;
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(set.find(name.of(indices[next++ & (indices.size() - 1)])));
}
BENCHMARK(BM_NameSetFind)->Arg(10000)->Arg(1000000)->Arg(10000000);

// A decimal counter kept as text, so that making the next new name costs a few nanoseconds.
class NameCounter {
  public:
    NameCounter() : text_("bench_new_0000000000") {}
    const char *next() {
        size_t i = text_.size() - 1;
        while (text_[i] == '9')
            text_[i--] = '0';
        ++text_[i];
        return text_.c_str();
    }

  private:
    std::string text_;
};

// As many new names as the table held: the table doubles, so the figure carries the share of
// a growth that a long run of new names pays.
void BM_GensymNew(benchmark::State &state) {
    static NameCounter names; // names stay new across repetitions
    fill_table(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(names.next()));
}
BENCHMARK(BM_GensymNew)->Arg(10000)->Iterations(10000);
BENCHMARK(BM_GensymNew)->Arg(1000000)->Iterations(1000000);
BENCHMARK(BM_GensymNew)->Arg(10000000)->Iterations(10000000);

// The peer of BM_GensymNew: as many new names inserted into the hash set of the same size, with
// its share of the set's rehashes.
void BM_NameSetInsert(benchmark::State &state) {
    NameSet &set = name_set(state.range(0));
    static NameCounter names; // names stay new across repetitions
    for (auto _ : state)
        benchmark::DoNotOptimize(set.insert(names.next()));
}
BENCHMARK(BM_NameSetInsert)->Arg(10000)->Iterations(10000);
BENCHMARK(BM_NameSetInsert)->Arg(1000000)->Iterations(1000000);
BENCHMARK(BM_NameSetInsert)->Arg(10000000)->Iterations(10000000);

void BM_GensymStatic(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym("bang"));
}
BENCHMARK(BM_GensymStatic);

// A patcher-like text: boxes with their keys, ids and texts, and the lines between them.
std::string patcher_text(int boxes) {
    std::string text = "{\"patcher\":{\"fileversion\":1,\"boxes\":[";
    char piece[512];
    for (int i = 0; i < boxes; ++i) {
        std::snprintf(piece, sizeof piece,
                      "%s{\"box\":{\"id\":\"obj-%d\",\"maxclass\":\"%s\",\"numinlets\":2,"
                      "\"numoutlets\":1,\"outlettype\":[\"bang\"],\"patching_rect\":[%d.5,%d.0,"
                      "50.0,22.0],\"text\":\"metro %d\",\"fontsize\":12.0}}",
                      i ? "," : "", i, i % 3 ? "newobj" : "message", i % 50 * 10, i % 37 * 30, i);
        text += piece;
    }
    text += "],\"lines\":[";
    for (int i = 0; i + 1 < boxes; ++i) {
        std::snprintf(
            piece, sizeof piece,
            "%s{\"patchline\":{\"source\":[\"obj-%d\",0],\"destination\":[\"obj-%d\",1]}}",
            i ? "," : "", i, i + 1);
        text += piece;
    }
    return text + "]}}";
}

void read_once(t_jsonreader *reader, const std::string &text) {
    t_atom result{};
    jsonreader_parse_len(reader, text.data(), static_cast<t_ptr_int>(text.size()), &result);
    benchmark::DoNotOptimize(result.a_value.w_obj);
    if (atomisdictionary(&result)) object_free(result.a_value.w_obj);
}

// The reader interns every key and string: its speed must not depend on the names it does not
// use. The first read, which makes the document's own names, is not timed.
void BM_SymbolJsonRead(benchmark::State &state) {
    static const std::string text = patcher_text(10000);
    fill_table(state.range(0));
    t_jsonreader *reader = jsonreader_new();
    read_once(reader, text);
    for (auto _ : state)
        read_once(reader, text);
    object_free(reader);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SymbolJsonRead)->Arg(0)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
