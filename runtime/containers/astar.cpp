// A* search: open nodes in a list sorted by total cost with a table by cell, closed nodes in a
// second table, costs asked of the owner or taken from the defaults.
#include "runtime/core/class_internal.h"
#include "vek_astar.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systimer.h"

namespace {

// Finds a path between two grid cells and hands it back as x, y pairs. A search moves nodes from
// the open set to the closed table one at a time, cheapest total first, and opens or improves the
// neighbours of each node it closes. Nodes point back at their parents, and the closed table keeps
// those parents alive, so the path can be read only after a search has closed the goal and before
// the search object is freed.
constexpr t_atom_long kAstarSlots = 997;
// Whole-number costs in the ratio of a side to a diagonal: 14 / 10 is close to the square root of
// 2.
constexpr t_atom_long kStraightCost = 10;
constexpr t_atom_long kDiagonalCost = 14;
// Odd directions change one coordinate and even ones change both: 0 is (-1, -1), 3 is (1, 0).
// kFourWay relies on this order.
constexpr int kDx[ASTAR_DIRECTIONS] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kDy[ASTAR_DIRECTIONS] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kFourWay[] = {1, 3, 5, 7};
constexpr int kEightWay[] = {0, 1, 2, 3, 4, 5, 6, 7};

// Costs add without wrapping: a huge step cost stays huge rather than turning cheap.
t_atom_long cost_add(t_atom_long a, t_atom_long b) {
    int64_t sum = int64_t{a} + int64_t{b};
    return static_cast<t_atom_long>(std::clamp<int64_t>(
        sum, std::numeric_limits<t_atom_long>::min(), std::numeric_limits<t_atom_long>::max()));
}

t_atom_long cost_of(t_ptr_int answer) {
    // An answer outside the range is pinned to the nearest limit; a plain cast could turn a huge
    // cost into a small or negative one.
    return static_cast<t_atom_long>(std::clamp<t_ptr_int>(
        answer, std::numeric_limits<t_atom_long>::min(), std::numeric_limits<t_atom_long>::max()));
}

// Cells whose x or y differ by a multiple of 65536 share a key.
t_symbol *cell_key(t_atom_long x, t_atom_long y) {
    // The mask keeps a negative x out of the half that holds y. Cell (3, 2) gives 2 * 65536 + 3 =
    // 131075. The result is a number in a symbol's type and must not be read as a symbol.
    uint32_t key = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu);
    return reinterpret_cast<t_symbol *>(static_cast<t_ptr_uint>(key));
}

t_symbol *node_key(const t_astarnode *n) {
    return cell_key(n->n_x, n->n_y);
}

t_class *node_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("astarnode", nullptr, nullptr, sizeof(t_astarnode), nullptr, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    });
}

// The open table's nodes are the open list's: the list frees them, the table only lets go.
void astar_free(t_astar *x) {
    // A field may be null here, since astar_new also frees a search whose containers were only
    // partly made.
    if (x->a_opentable) hashtab_chuck(x->a_opentable);
    if (x->a_closedtable) object_free(x->a_closedtable);
    if (x->a_open) object_free(x->a_open);
}

t_class *astar_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        node_class();
        t_class *k =
            class_new("astar", nullptr, as_method(astar_free), sizeof(t_astar), nullptr, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    });
}

t_hashtab *table_new() {
    t_hashtab *t = hashtab_new(kAstarSlots);
    if (t) hashtab_flags(t, HASHTAB_FLAG_NONOTIFY);
    return t;
}

t_astarnode *lookup(t_hashtab *table, t_symbol *key) {
    t_object *found = nullptr;
    // The tables are given &n->n_ob, so this cast back needs the header to be the node's first
    // field.
    return hashtab_lookup(table, key, &found) == VEK_ERR_NONE
               ? reinterpret_cast<t_astarnode *>(found)
               : nullptr;
}

t_atom_long open_before(void *a, void *b) {
    return static_cast<t_astarnode *>(a)->n_f <= static_cast<t_astarnode *>(b)->n_f ? 1 : 0;
}

// The costs of one search: the owner's methods or the defaults.
struct Costs {
    t_astar_movementcost movement = nullptr;
    t_astar_heuristiccost heuristic = nullptr;

    explicit Costs(t_object *owner) {
        // Without an owner both defaults apply; an owner may also supply just one of the two
        // methods.
        if (!owner) return;
        if (method m = zgetfn(owner, gensym("movementcost")))
            movement = method_as<t_astar_movementcost>(m);
        if (method m = zgetfn(owner, gensym("heuristiccost")))
            heuristic = method_as<t_astar_heuristiccost>(m);
    }
    t_atom_long step(t_astar *x, t_astarnode *n, t_atom_long cx, t_atom_long cy, int dir) const {
        if (movement) return cost_of(movement(x, n, cx, cy, dir));
        t_atom_long dx = std::abs(cx - n->n_x), dy = std::abs(cy - n->n_y);
        // For a neighbour, (1, 1) costs 14 and (1, 0) costs 10.
        return dx == dy ? kDiagonalCost * dx : kStraightCost * (dx + dy);
    }
    t_atom_long estimate(t_astar *x, t_atom_long cx, t_atom_long cy) const {
        if (heuristic) return cost_of(heuristic(x, cx, cy));
        // Counts straight moves only, even when diagonals are allowed: 3 across and 2 down gives
        // 30 + 20 = 50.
        return cost_add(kStraightCost * std::abs(cx - x->a_goalx),
                        kStraightCost * std::abs(cy - x->a_goaly));
    }
};

// Adds the node to the open set unless its cell is closed (it is then freed).
void open_add(t_astar *x, t_astarnode *n) {
    t_symbol *key = node_key(n);
    if (lookup(x->a_closedtable, key)) {
        object_free(n);
        return;
    }
    linklist_insert_sorted(x->a_open, n, open_before);
    hashtab_store(x->a_opentable, key, &n->n_ob);
}

// The best open node, out of the open set; null when none is left.
t_astarnode *open_take(t_astar *x) {
    auto *n = static_cast<t_astarnode *>(linklist_getindex(x->a_open, 0));
    if (!n) return nullptr;
    // List and table must let go together, or expand would find a node here that is no longer
    // queued.
    hashtab_chuckkey(x->a_opentable, node_key(n));
    linklist_chuckindex(x->a_open, 0);
    return n;
}

t_astarnode *node_new() {
    return static_cast<t_astarnode *>(object_alloc(node_class()));
}

// Opens or improves the neighbour of n in direction dir.
void expand(t_astar *x, const Costs &costs, t_astarnode *n, int dir) {
    t_atom_long cx = n->n_x + kDx[dir], cy = n->n_y + kDy[dir];
    t_symbol *key = cell_key(cx, cy);
    // A closed cell is final: it is not reopened, even for a cheaper way in.
    if (lookup(x->a_closedtable, key)) return;
    bool goal = cx == x->a_goalx && cy == x->a_goaly;
    t_atom_long g = goal ? n->n_g : cost_add(n->n_g, costs.step(x, n, cx, cy, dir));
    t_astarnode *m = lookup(x->a_opentable, key);
    if (m) {
        // Only a strictly lower cost replaces the parent. With n at 20, a default diagonal step
        // gives 34: an open neighbour at 40 is improved, one at 34 stays.
        if (g >= m->n_g) return;
        // The node leaves the sorted list before its total changes, because its position is worked
        // out only on insertion; open_add puts it back.
        linklist_chuckobject(x->a_open, m);
        hashtab_chuckkey(x->a_opentable, key);
    } else if (!(m = node_new())) {
        // Without memory this neighbour is skipped and the search goes on with the others.
        return;
    }
    m->n_g = g;
    m->n_h = costs.estimate(x, cx, cy);
    m->n_f = cost_add(g, m->n_h);
    m->n_parent = n;
    m->n_direction = dir;
    m->n_x = cx;
    m->n_y = cy;
    open_add(x, m);
}

t_atom_long now_ms() {
    return static_cast<t_atom_long>(systimer_now());
}

} // namespace

t_astar *astar_new(t_object *owner, t_atom_long timebudget) {
    auto *x = static_cast<t_astar *>(object_alloc(astar_class()));
    if (!x) return nullptr;
    // The owner is borrowed: astar_free does not free it.
    x->a_owner = owner;
    x->a_timebudget = timebudget;
    x->a_open = linklist_new();
    x->a_opentable = table_new();
    x->a_closedtable = table_new();
    if (x->a_open && x->a_opentable && x->a_closedtable) return x;
    object_free(x);
    return nullptr;
}

t_errcode astar_search(t_astar *x, t_atom_long startx, t_atom_long starty, t_atom_long goalx,
                       t_atom_long goaly) {
    if (!x) return VEK_ERR_GENERIC;
    t_atom_long began = now_ms();
    x->a_startx = startx;
    x->a_starty = starty;
    x->a_goalx = goalx;
    x->a_goaly = goaly;
    Costs costs(x->a_owner);
    t_astarnode *start = node_new();
    if (!start) return VEK_ERR_GENERIC;
    // Only the position is set. The start counts on object_alloc for a zero cost and a null
    // parent, which ends the walk in astar_getpath.
    start->n_x = startx;
    start->n_y = starty;
    open_add(x, start);
    const int *dirs = x->a_fourway ? kFourWay : kEightWay;
    int ndirs = x->a_fourway ? 4 : ASTAR_DIRECTIONS;
    while (t_astarnode *n = open_take(x)) {
        // The clock is read once per node taken, so slow owner methods can overrun the budget.
        // Begun at 5000 with a budget of 20, the search still runs at 5020 and stops at 5021.
        if (now_ms() > cost_add(began, x->a_timebudget)) {
            // This node is in neither set now, so nothing else would free it; it was not expanded,
            // so no node has it as parent.
            object_free(n);
            return VEK_ERR_GENERIC;
        }
        // Closing comes before the goal test because astar_getpath looks the goal up in this
        // table, and before expansion because the neighbours will point at n.
        hashtab_store(x->a_closedtable, node_key(n), &n->n_ob);
        if (n->n_x == goalx && n->n_y == goaly) return VEK_ERR_NONE;
        for (int i = 0; i < ndirs; ++i)
            expand(x, costs, n, dirs[i]);
    }
    return VEK_ERR_GENERIC;
}

t_errcode astar_getpath(t_astar *x, t_atom_long *count, t_atom_long **points) {
    if (count) *count = 0;
    if (!x || !count || !points) return VEK_ERR_GENERIC;
    std::vector<t_astarnode *> path;
    // Follows the parents from goal to start, so the cells are gathered in reverse.
    for (t_astarnode *n = lookup(x->a_closedtable, cell_key(x->a_goalx, x->a_goaly)); n;
         n = n->n_parent)
        path.push_back(n);
    if (path.empty()) return VEK_ERR_GENERIC;
    // Two numbers per cell, in a block that passes to the caller.
    auto *out = static_cast<t_atom_long *>(
        sysmem_newptr(static_cast<t_ptr_int>(path.size() * 2 * sizeof(t_atom_long))));
    if (!out) return VEK_ERR_GENERIC;
    size_t i = 0;
    // Reading backwards puts the start first: (1, 1), (2, 1), (3, 1) becomes 1 1 2 1 3 1, with a
    // count of 3 cells, not 6 numbers.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        out[i++] = (*it)->n_x;
        out[i++] = (*it)->n_y;
    }
    *count = static_cast<t_atom_long>(path.size());
    *points = out;
    return VEK_ERR_GENERIC;
}
