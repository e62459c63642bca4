// Data view rows: a section's row map filled with N row ids, every id looked up, the map freed;
// and the lookups alone in a map of N rows. The peers: a vector and std::unordered_map doing the
// same. A lookup costs the same at a thousand rows and at a hundred thousand.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "ui/dataview/indexmap.h"
#include "vek.h"

namespace {

t_rowid row_id(int64_t i) {
    return static_cast<t_rowid>((i + 1) * 1021);
}

void BM_IndexMapAppendLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        t_indexmap *map = indexmap_new();
        for (int64_t i = 0; i < rows; ++i)
            indexmap_append(map, row_id(i));
        for (int64_t i = 0; i < rows; ++i)
            benchmark::DoNotOptimize(indexmap_getindex(map, row_id(i)));
        object_free(map);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_IndexMapPeerAppendLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        std::vector<t_rowid> order;
        std::unordered_map<t_rowid, int64_t> positions;
        for (int64_t i = 0; i < rows; ++i) {
            positions.emplace(row_id(i), static_cast<int64_t>(order.size()));
            order.push_back(row_id(i));
        }
        for (int64_t i = 0; i < rows; ++i)
            benchmark::DoNotOptimize(positions.find(row_id(i)));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_IndexMapLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    t_indexmap *map = indexmap_new();
    for (int64_t i = 0; i < rows; ++i)
        indexmap_append(map, row_id(i));
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(indexmap_getindex(map, row_id(i)));
        i = i + 1 == rows ? 0 : i + 1;
    }
    object_free(map);
}

void BM_IndexMapPeerLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    std::unordered_map<t_rowid, int64_t> positions;
    for (int64_t i = 0; i < rows; ++i)
        positions.emplace(row_id(i), i);
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(positions.find(row_id(i)));
        i = i + 1 == rows ? 0 : i + 1;
    }
}

BENCHMARK(BM_IndexMapLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapPeerLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapAppendLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapPeerAppendLookup)->Arg(1000)->Arg(100000);

} // namespace
