// graph benchmarks: an A* search across a 200 x 200 grid whose walls leave a winding way (the
// cord router gives a search 1500 ms), and a parallel iteration over a 1,000-node lattice of
// 25 x 40 nodes, each feeding its right and lower neighbours, with four workers beside one, for
// nodes without work and with about a microsecond of it. Real time: the workers run at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "vek_astar.h"
#include "vek_class.h"
#include "vek_multigraph.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kGrid = 200;
constexpr t_atom_long kWallEvery = 40; // a wall every 40 columns, open at alternate ends
constexpr t_atom_long kGap = 10;
constexpr t_ptr_int kWallCost = 1000000;

bool is_wall(t_atom_long x, t_atom_long y) {
    if (x < 0 || y < 0 || x >= kGrid || y >= kGrid) return true;
    if (x == 0 || x % kWallEvery != 0) return false;
    bool open_at_bottom = (x / kWallEvery) % 2 == 1;
    return open_at_bottom ? y < kGrid - kGap : y >= kGap;
}

t_ptr_int grid_movement(t_astar *, t_astarnode *n, t_atom_long x, t_atom_long y, t_atom_long) {
    if (is_wall(x, y)) return kWallCost;
    return x != n->n_x && y != n->n_y ? 14 : 10;
}

t_class *grid_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("astarbench_grid", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(grid_movement), "movementcost", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
    });
    return c;
}

void BM_AstarGridWithWalls(benchmark::State &state) {
    auto *owner = static_cast<t_object *>(object_alloc(grid_class()));
    t_atom_long points = 0;
    for (auto _ : state) {
        t_astar *search = astar_new(owner, 1500);
        if (astar_search(search, 0, 0, kGrid - 1, kGrid - 1) != 0) state.SkipWithError("no path");
        t_atom_long *path = nullptr;
        astar_getpath(search, &points, &path);
        sysmem_freeptr(path);
        object_free(search);
    }
    state.counters["points"] = static_cast<double>(points);
    object_free(owner);
}
BENCHMARK(BM_AstarGridWithWalls)->Unit(benchmark::kMillisecond);

constexpr int kRows = 25;
constexpr int kColumns = 40;

// A node's work: a few steps of arithmetic per unit, the sum kept.
struct LatticeWork {
    std::atomic<long> sum{0};
    long units = 0;
};

void touch_node(t_sysparallel_worker *, t_multinode *node, void *data) {
    auto *work = static_cast<LatticeWork *>(data);
    long v = node->m_numinputs;
    for (long i = 0; i < work->units; ++i)
        v = v * 1103515245 + 12345;
    benchmark::DoNotOptimize(v);
    work->sum.fetch_add(v & 1, std::memory_order_relaxed);
}

t_multigraph *lattice_new() {
    t_multigraph *g = multigraph_new(nullptr, 0);
    std::vector<t_multinode *> nodes;
    for (int i = 0; i < kRows * kColumns; ++i) {
        nodes.push_back(multinode_new(2, 2, nullptr, MULTIGRAPH_DATA_REF));
        multigraph_add(g, nodes.back());
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            t_multinode *n = nodes[r * kColumns + c];
            if (c + 1 < kColumns)
                multigraph_connect_relaxed(g, n, 0, nodes[r * kColumns + c + 1], 0, nullptr, 0);
            if (r + 1 < kRows)
                multigraph_connect_relaxed(g, n, 1, nodes[(r + 1) * kColumns + c], 1, nullptr, 0);
        }
    return g;
}

void BM_ParallelIterationLattice(benchmark::State &state) {
    t_multigraph *g = lattice_new();
    t_multigraph_scheduler *s = multigraph_scheduler_new(g);
    LatticeWork work;
    work.units = state.range(1);
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(
        s, &work, touch_node, static_cast<t_atom_long>(state.range(0)), 0);
    for (auto _ : state) {
        multigraph_parallel_iterator_execute(it);
        multigraph_scheduler_complete(s);
    }
    benchmark::DoNotOptimize(work.sum.load());
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    multigraph_parallel_iterator_free(it);
    object_free(s);
    object_free(g);
}
// Arguments: workers, units of work per node (0: none; 2000: about a microsecond).
BENCHMARK(BM_ParallelIterationLattice)
    ->ArgNames({"workers", "work"})
    ->Args({4, 0})
    ->Args({1, 0})
    ->Args({4, 2000})
    ->Args({1, 2000})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
