// container benchmarks: hash-table store and lookup against std::unordered_map with the same
// symbol keys; list append and walk over 10,000 items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "runtime/containers/linklist_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek.h"

namespace {

// Times the same key set in a hash table and in std::unordered_map, then appends to and walks a
// linked list. The table benchmarks fill their container before the timed loop, so the loop meets
// only keys that are present: stores overwrite and lookups hit. Keys are interned symbols,
// compared by pointer in the standard map. Rates count single operations, not passes, so a pass
// over 4096 keys adds 4096 items.
constexpr int LIST_ITEMS = 10000;
// With 64 keys there are far more requested slots than keys; with 4096 there are about 4.1 keys
// for each one.
constexpr t_atom_long TABLE_SLOTS = 997;

// gensym gives the same pointer for the same text, so both containers are measured with identical
// keys. The buffer holds the ten-character prefix, up to 19 digits and the terminator.
std::vector<t_symbol *> bench_keys(int64_t count) {
    std::vector<t_symbol *> keys;
    char text[32];
    for (int64_t i = 0; i < count; i++) {
        std::snprintf(text, sizeof text, "bench_key_%lld", static_cast<long long>(i));
        keys.push_back(gensym(text));
    }
    return keys;
}

// The key doubles as its value, which saves allocating objects; the benchmarks never dereference
// it as a t_object.
t_object *as_value(t_symbol *s) {
    return reinterpret_cast<t_object *>(s);
}

// Stores over keys already present: the common case of a table that keeps being updated.
void BM_HashtabStore(benchmark::State &state) {
    std::vector<t_symbol *> keys = bench_keys(state.range(0));
    t_hashtab *table = hashtab_new(TABLE_SLOTS);
    for (t_symbol *k : keys)
        hashtab_store(table, k, as_value(k));
    for (auto _ : state)
        for (t_symbol *k : keys)
            benchmark::DoNotOptimize(hashtab_store(table, k, as_value(k)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(table);
}
BENCHMARK(BM_HashtabStore)->Arg(64)->Arg(4096);

void BM_UnorderedMapStore(benchmark::State &state) {
    std::vector<t_symbol *> keys = bench_keys(state.range(0));
    std::unordered_map<t_symbol *, t_object *> map;
    for (t_symbol *k : keys)
        map[k] = as_value(k);
    for (auto _ : state)
        for (t_symbol *k : keys)
            benchmark::DoNotOptimize(map[k] = as_value(k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapStore)->Arg(64)->Arg(4096);

void BM_HashtabLookup(benchmark::State &state) {
    std::vector<t_symbol *> keys = bench_keys(state.range(0));
    t_hashtab *table = hashtab_new(TABLE_SLOTS);
    for (t_symbol *k : keys)
        hashtab_store(table, k, as_value(k));
    t_object *value = nullptr;
    for (auto _ : state)
        for (t_symbol *k : keys)
            benchmark::DoNotOptimize(hashtab_lookup(table, k, &value));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(table);
}
BENCHMARK(BM_HashtabLookup)->Arg(64)->Arg(4096);

void BM_UnorderedMapLookup(benchmark::State &state) {
    std::vector<t_symbol *> keys = bench_keys(state.range(0));
    std::unordered_map<t_symbol *, t_object *> map;
    for (t_symbol *k : keys)
        map[k] = as_value(k);
    for (auto _ : state)
        for (t_symbol *k : keys)
            benchmark::DoNotOptimize(map.find(k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(64)->Arg(4096);

void BM_LinklistAppend(benchmark::State &state) {
    for (auto _ : state) {
        // Making the list and chucking it are inside the timing, so the figure per item includes a
        // share of both.
        t_linklist *list = linklist_new();
        // Items are the integers 0 to 9999 cast to pointers, the first being null, so nothing may
        // treat them as objects.
        for (t_ptr_uint i = 0; i < LIST_ITEMS; i++)
            linklist_append(list, reinterpret_cast<void *>(i));
        linklist_chuck(list);
    }
    state.SetItemsProcessed(state.iterations() * LIST_ITEMS);
}
BENCHMARK(BM_LinklistAppend);

void *count_item(void *, void *count) {
    ++*static_cast<int64_t *>(count);
    return nullptr;
}

void BM_LinklistFunall(benchmark::State &state) {
    t_linklist *list = linklist_new();
    for (t_ptr_uint i = 0; i < LIST_ITEMS; i++)
        linklist_append(list, reinterpret_cast<void *>(i));
    // Runs on across iterations without a reset: three passes leave 30,000.
    int64_t count = 0;
    for (auto _ : state)
        linklist_funall(list, as_method(count_item), &count);
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * LIST_ITEMS);
    linklist_chuck(list);
}
BENCHMARK(BM_LinklistFunall);

} // namespace
