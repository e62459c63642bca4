// A* search tests: the trivial search, diagonal and four-way paths with their costs, owners
// that price cells, the time budget, and paths that are not there.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/unique_name.h"
#include "vek_astar.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using Points = std::vector<std::pair<t_atom_long, t_atom_long>>;

// Collects the path as a vector of points from the flat block x0, y0, x1, y1 and so on.
// astar_getpath is expected to return -1 after found and failed searches alike, so only count
// tells them apart. The block belongs to the caller and is freed here once the points are copied.
Points path_of(t_astar *x) {
    t_atom_long count = -1;
    t_atom_long *points = nullptr;
    EXPECT_EQ(astar_getpath(x, &count, &points), -1);
    Points out;
    for (t_atom_long i = 0; i < count; ++i)
        out.emplace_back(points[2 * i], points[2 * i + 1]);
    sysmem_freeptr(points);
    return out;
}

// Looks a cell up in the closed table under a packed key: the low 16 bits of y above the low 16
// bits of x, so (3, 3) becomes 0x00030003. Without the mask a negative x would overwrite the y
// half. Callers use the result unchecked, so they must ask for a cell that the search has closed.
t_astarnode *closed_node(t_astar *x, t_atom_long cx, t_atom_long cy) {
    t_object *found = nullptr;
    auto key = (static_cast<uint32_t>(cy) << 16) | (static_cast<uint32_t>(cx) & 0xFFFFu);
    hashtab_lookup(x->a_closedtable, reinterpret_cast<t_symbol *>(t_ptr_uint{key}), &found);
    return reinterpret_cast<t_astarnode *>(found);
}

// An owner that prices listed cells at a huge cost and counts its heuristic calls.
struct Pricer {
    // The object header comes first, so that a Pricer pointer and a t_object pointer can be cast
    // into each other.
    t_object ob;
    // Borrowed from the test. It is a pointer because object_alloc gives raw memory and runs no
    // C++ constructor.
    std::set<std::pair<t_atom_long, t_atom_long>> *walls;
    t_atom_long heuristics;
};

// A step that changes both x and y costs 14 and a straight one 10: from (0, 0), the cell (1, 1)
// costs 14 and (0, 1) costs 10.
t_ptr_int pricer_movement(t_astar *x, t_astarnode *n, t_atom_long cx, t_atom_long cy, t_atom_long) {
    auto *p = reinterpret_cast<Pricer *>(x->a_owner);
    if (p->walls->count({cx, cy})) return t_ptr_int{2000000000};
    return cx != n->n_x && cy != n->n_y ? 14 : 10;
}

// Ten for each step of the distance along the axes, so 40 from (0, 0) to a goal at (4, 0).
t_ptr_int pricer_heuristic(t_astar *x, t_atom_long cx, t_atom_long cy) {
    auto *p = reinterpret_cast<Pricer *>(x->a_owner);
    p->heuristics++;
    return 10 * (std::abs(cx - x->a_goalx) + std::abs(cy - x->a_goaly));
}

t_class *pricer_class() {
    // The static initialiser runs once, so the class is registered a single time however many
    // tests ask for it.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("astar_pricer").c_str(), nullptr, nullptr,
                               sizeof(Pricer), nullptr, 0);
        class_addmethod(k, as_method(pricer_movement), "movementcost", ATOM_CCALL, 0);
        class_addmethod(k, as_method(pricer_heuristic), "heuristiccost", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A search freed at the end of the scope.
struct Search {
    t_astar *x;
    explicit Search(t_object *owner = nullptr, t_atom_long budget = 1500)
        : x(astar_new(owner, budget)) {}
    ~Search() { object_free(x); }
    // A copy would free the same search a second time.
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;
};

TEST(AstarTest, ASearchObjectStartsEmptyInItsClass) {
    Search s;
    ASSERT_NE(s.x, nullptr);
    EXPECT_STREQ(object_classname(s.x)->s_name, "astar");
    EXPECT_EQ(s.x->a_timebudget, 1500);
    EXPECT_EQ(s.x->a_fourway, 0);
    EXPECT_EQ(linklist_getsize(s.x->a_open), 0);
    EXPECT_EQ(s.x->a_opentable->h_slotcount, 997);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("astarnode")), nullptr);
}

TEST(AstarTest, StartAtTheGoalGivesOnePoint) {
    Search s;
    EXPECT_EQ(astar_search(s.x, 5, -2, 5, -2), 0);
    // The negative coordinate must come back with its sign.
    EXPECT_EQ(path_of(s.x), (Points{{5, -2}}));
}

TEST(AstarTest, EightWayFollowsTheDiagonal) {
    Search s;
    ASSERT_EQ(astar_search(s.x, 0, 0, 3, 3), 0);
    EXPECT_EQ(path_of(s.x), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    // Three diagonal steps, of which two are priced at 14.
    EXPECT_EQ(closed_node(s.x, 3, 3)->n_g, 28); // the step into the goal adds nothing
    EXPECT_EQ(closed_node(s.x, 3, 3)->n_direction, 4);
}

TEST(AstarTest, FourWayGoesAlongYThenX) {
    Search s;
    // Must be set before the search, which reads it while it runs.
    s.x->a_fourway = 1;
    ASSERT_EQ(astar_search(s.x, 0, 0, 3, 3), 0);
    EXPECT_EQ(path_of(s.x), (Points{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    // Six straight steps, of which five are priced at 10; the one into the goal is free again.
    EXPECT_EQ(closed_node(s.x, 3, 3)->n_g, 50);
}

TEST(AstarTest, AnExpensiveCellIsAvoided) {
    // The wall spans y from -1 to 1 at x = 2, so the path has to cross that column at y = 2 or
    // beyond, or at y = -2 or beyond.
    std::set<std::pair<t_atom_long, t_atom_long>> walls{{2, 0}, {2, 1}, {2, -1}};
    auto *owner = static_cast<Pricer *>(object_alloc(pricer_class()));
    owner->walls = &walls;
    {
        // The inner scope frees the search before its owner, to which it keeps a pointer.
        Search s(&owner->ob);
        ASSERT_EQ(astar_search(s.x, 0, 0, 4, 0), 0);
        Points path = path_of(s.x);
        ASSERT_GE(path.size(), 5u);
        EXPECT_EQ(path.front(), (std::pair<t_atom_long, t_atom_long>{0, 0}));
        EXPECT_EQ(path.back(), (std::pair<t_atom_long, t_atom_long>{4, 0}));
        for (const auto &p : path)
            EXPECT_EQ(walls.count(p), 0u) << p.first << "," << p.second;
        EXPECT_GT(owner->heuristics, 0);
    }
    object_free(owner);
}

// The two wall steps make 4000000000, which would wrap to -294967296 and beat a detour priced in
// tens.
TEST(AstarTest, AHugeCostDoesNotWrapIntoACheapPath) {
    // Two wall cells lie between start and goal: through them the costs add to more than a
    // 32-bit long holds, which must stay the most expensive way rather than wrap below zero.
    std::set<std::pair<t_atom_long, t_atom_long>> walls{{1, 0}, {2, 0}};
    auto *owner = static_cast<Pricer *>(object_alloc(pricer_class()));
    owner->walls = &walls;
    {
        Search s(&owner->ob);
        s.x->a_fourway = 1;
        ASSERT_EQ(astar_search(s.x, 0, 0, 3, 0), 0);
        for (const auto &p : path_of(s.x))
            EXPECT_EQ(walls.count(p), 0u);
    }
    object_free(owner);
}

TEST(AstarTest, AnExhaustedBudgetGivesNoPath) {
    // A budget below zero is already spent when the search starts.
    Search s(nullptr, -1);
    EXPECT_EQ(astar_search(s.x, 0, 0, 3, 3), -1);
    EXPECT_TRUE(path_of(s.x).empty());
}

TEST(AstarTest, GetpathWithoutASearchAllocatesNothing) {
    Search s;
    // Starts at 9 so that the expected 0 shows that the call wrote it.
    t_atom_long count = 9;
    t_atom_long *points = nullptr;
    EXPECT_EQ(astar_getpath(s.x, &count, &points), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(astar_search(nullptr, 0, 0, 1, 1), -1);
}

} // namespace
