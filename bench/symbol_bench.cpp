// symbol benchmarks: finding an existing name, interning a new one and a static one with 10^4 to
// 10^7 names in the table, and reading a patcher-like JSON text with and without two million
// other names in the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/symbol_internal.h"
#include "runtime/platform/pages_internal.h"
#include "storage/formats/jsonreader_internal.h"
#include "vek.h"
#include "vek_symbol.h"

namespace {

using platform_pages::pages_free;
using platform_pages::pages_new;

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

// A fixed set of existing names spread over the whole fill, few enough to stay in the caches:
// the figure is the table's cost, not the memory's for a name picked at random.
std::vector<std::string> existing_names(long count) {
    constexpr long kSet = 2048;
    std::vector<std::string> names;
    for (long i = 0; i < kSet; ++i)
        names.push_back(fill_name(i * std::max(count / kSet, 1L) % count));
    return names;
}

void BM_GensymExisting(benchmark::State &state) {
    state.counters["bytes_per_name"] = fill_table(state.range(0));
    std::vector<std::string> names = existing_names(state.range(0));
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(names[next++ & (names.size() - 1)].c_str()));
}
BENCHMARK(BM_GensymExisting)->Arg(10000)->Arg(1000000)->Arg(10000000);

// The floor of a lookup on this machine: a plain open-addressed table of the same names, their
// texts packed in one arena and a slot holding a text's place, hashed as the symbol table hashes
// them, with no tag, no lock-free publication and no static names; its slots and texts are on
// large pages as the symbol table's are. Its figure at each size is what finding one of the same
// few thousand names costs this machine's caches and address translation; the symbol table's
// figure is judged against it.
class PlainTable {
  public:
    // Room for the texts of room names; at most three quarters of the slots are used, as in the
    // symbol table's index, which doubles as this one does.
    PlainTable(long count, long room)
        : count_(count), textBytes_(static_cast<size_t>(room) * 32 + (size_t{1} << 20)),
          texts_(static_cast<char *>(pages_new(textBytes_))) {
        grow(std::bit_ceil(static_cast<size_t>(count) * 4 / 3 + 1));
        for (long i = 0; i < count; ++i)
            intern(fill_name(i).c_str());
    }
    ~PlainTable() {
        pages_free(slots_, (mask_ + 1) * sizeof(uint64_t));
        pages_free(texts_, textBytes_);
    }
    PlainTable(const PlainTable &) = delete;
    PlainTable &operator=(const PlainTable &) = delete;

    long count() const { return count_; }

    const char *find(const char *text) const {
        std::string_view name(text, std::strlen(text));
        for (size_t i = symbol_name_hash(name) & mask_;; i = (i + 1) & mask_) {
            uint64_t at = slots_[i];
            if (!at) return nullptr;
            const char *stored = texts_ + at - 1;
            if (std::memcmp(stored, text, name.size() + 1) == 0) return stored;
        }
    }

    // The stored text, added when absent; null when the room or the memory is used up.
    const char *intern(const char *text) {
        if (const char *found = find(text)) return found;
        size_t bytes = std::strlen(text) + 1;
        if (!slots_ || !texts_ || used_ + bytes > textBytes_) return nullptr;
        if ((names_ + 1) * 4 > (mask_ + 1) * 3 && !grow((mask_ + 1) * 2)) return nullptr;
        std::memcpy(texts_ + used_, text, bytes);
        place(used_ + 1);
        used_ += bytes;
        ++names_;
        return texts_ + used_ - bytes;
    }

  private:
    void place(uint64_t at) {
        size_t i = symbol_name_hash(texts_ + at - 1) & mask_;
        while (slots_[i])
            i = (i + 1) & mask_;
        slots_[i] = at;
    }

    bool grow(size_t capacity) {
        auto *fresh = static_cast<uint64_t *>(pages_new(capacity * sizeof(uint64_t)));
        if (!fresh) return false;
        uint64_t *old = std::exchange(slots_, fresh);
        size_t oldCapacity = old ? mask_ + 1 : 0;
        mask_ = capacity - 1;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i]) place(old[i]);
        if (old) pages_free(old, oldCapacity * sizeof(uint64_t));
        return true;
    }

    long count_;
    size_t textBytes_;
    char *texts_;
    uint64_t *slots_ = nullptr;
    size_t mask_ = 0;
    size_t used_ = 0;
    size_t names_ = 0;
};

// The table of the size asked for, made anew when the size changes (one at a time: they are
// large), with room for five times as many new names (repetitions of the new-name run).
PlainTable &plain_table(long count) {
    static std::unique_ptr<PlainTable> table;
    if (!table || table->count() != count) {
        table.reset();
        table = std::make_unique<PlainTable>(count, 6 * count + 1);
    }
    return *table;
}

// The peer of BM_GensymExisting: the same names found in a plain table of the same size.
void BM_SymbolFloor(benchmark::State &state) {
    const PlainTable &table = plain_table(state.range(0));
    std::vector<std::string> names = existing_names(state.range(0));
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.find(names[next++ & (names.size() - 1)].c_str()));
}
BENCHMARK(BM_SymbolFloor)->Arg(10000)->Arg(1000000)->Arg(10000000);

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

// The peer of BM_GensymNew: as many new names added to a plain table of the same size, with its
// share of the table's growths.
void BM_SymbolFloorNew(benchmark::State &state) {
    PlainTable &table = plain_table(state.range(0));
    static NameCounter names; // names stay new across repetitions
    for (auto _ : state)
        if (!table.intern(names.next())) {
            state.SkipWithError("the plain table is full");
            break;
        }
}
BENCHMARK(BM_SymbolFloorNew)->Arg(10000)->Iterations(10000);
BENCHMARK(BM_SymbolFloorNew)->Arg(1000000)->Iterations(1000000);
BENCHMARK(BM_SymbolFloorNew)->Arg(10000000)->Iterations(10000000);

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
