// patch cord routing: a search over 3-pixel cells finds a way around the patcher's boxes, whose
// corners become the cord's midpoints; a failed search lines the cord up instead.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "patcher/jpatchline_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_astar.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

// Routes a cord in three stages that share the cord itself. jpatchline_route first builds the
// obstacle lists and hangs them on the cord, then runs the search, and movementcost reads the
// lists back through the search's owner, so they must be in place before the search starts and
// stay until it is freed. The cells found are reduced to their turning points by corners, and
// place fits these to the exact ends before handing them over as midpoints.
constexpr t_atom_long kCell = 3; // pixels per cell
constexpr t_atom_long kSearchLimitMs = 1500;
constexpr double kMargin = 10; // list B: the boxes grown by this much
// 7 to 5 is 1.4, close to the square root of 2, so integer costs still follow the length of a
// step.
constexpr t_ptr_int kDiagonalStep = 7;
constexpr t_ptr_int kStraightStep = 5;
// From here on the values are factors, not sums: a straight step costs 5 * 2 = 10 when it keeps
// its direction and 5 * 4 = 20 when it turns.
constexpr t_ptr_int kKeepDirection = 2;
constexpr t_ptr_int kTurn = 4;
constexpr t_ptr_int kOffCanvas = 10;
constexpr t_ptr_int kInBox = 50;
constexpr t_ptr_int kNearBox = 2;

// The rectangles the search steers around, alive while a route is sought.
struct Obstacles {
    std::vector<t_rect> boxes; // list A
    std::vector<t_rect> near;  // list B
};

t_rect integer_rect(const t_rect &r) {
    return {std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height)};
}

// Edges may coincide, so a rectangle encloses its equal.
bool encloses(const t_rect &outer, const t_rect &inner) {
    return outer.x <= inner.x && outer.y <= inner.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The comparisons are strict: rectangles that merely share an edge do not overlap.
bool overlaps(const t_rect &a, const t_rect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool overlaps_any(const t_rect &r, const std::vector<t_rect> &list) {
    for (const t_rect &o : list)
        if (overlaps(r, o)) return true;
    return false;
}

Obstacles *build_obstacles(t_jpatchline *x) {
    auto *o = new Obstacles;
    for (t_jbox *b : jpatcher_boxes(x->patcher)) {
        // A box lying around an end box is left out, since the end sits inside it and steps there
        // would carry the in-box price. The end boxes themselves stay obstacles.
        bool end = b == x->box1 || b == x->box2;
        if (!end && ((x->box1 && encloses(b->b_patching_rect, x->box1->b_patching_rect)) ||
                     (x->box2 && encloses(b->b_patching_rect, x->box2->b_patching_rect))))
            continue;
        t_rect r = integer_rect(b->b_patching_rect);
        o->boxes.push_back(r);
        o->near.push_back(
            {r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin});
    }
    return o;
}

// The price of a step from the node's cell to (cx, cy): straight steps that keep their
// direction are cheap, turns dear, and cells in or near boxes dearer.
t_ptr_int movementcost(t_astar *search, t_astarnode *node, t_atom_long cx, t_atom_long cy,
                       t_atom_long direction) {
    t_ptr_int dx = std::abs(cx - node->n_x), dy = std::abs(cy - node->n_y);
    t_ptr_int cost = dx == dy ? kDiagonalStep * dx : kStraightStep * (dx + dy);
    // The first node has no parent, so the first step is priced as a turn whatever its direction.
    cost *= node->n_parent && node->n_direction == direction ? kKeepDirection : kTurn;
    auto *x = reinterpret_cast<t_jpatchline *>(search ? search->a_owner : nullptr);
    auto *o = x ? static_cast<Obstacles *>(jpatchline_peek(x).obstacles) : nullptr;
    t_rect cell{static_cast<double>(kCell * cx), static_cast<double>(kCell * cy), kCell, kCell};
    // One factor applies, the first that matches. A straight step that keeps its direction costs
    // 10 on free ground, 20 near a box, 500 in one and 100 off the canvas, even if a box lies
    // there. Only the left and top borders count.
    if (cell.x < 0 || cell.y < 0)
        cost *= kOffCanvas;
    else if (o && overlaps_any(cell, o->boxes))
        cost *= kInBox;
    else if (o && overlaps_any(cell, o->near))
        cost *= kNearBox;
    return cost;
}

// The cells where the path turns, with its ends, in pixels.
std::vector<t_pt> corners(const t_atom_long *cells, t_atom_long count) {
    std::vector<t_pt> pts;
    auto at = [cells](t_atom_long i) {
        return t_pt{static_cast<double>(cells[2 * i] * kCell),
                    static_cast<double>(cells[2 * i + 1] * kCell)};
    };
    for (t_atom_long i = 0; i < count; ++i) {
        bool turn = false;
        // A cell is a corner when the step into it differs from the step out of it. Cells (0,0)
        // (1,0) (2,0) (2,1) give the points (0,0) (6,0) (6,3).
        if (i > 0 && i + 1 < count) {
            t_atom_long ax = cells[2 * i] - cells[2 * i - 2],
                        ay = cells[2 * i + 1] - cells[2 * i - 1];
            t_atom_long bx = cells[2 * i + 2] - cells[2 * i],
                        by = cells[2 * i + 3] - cells[2 * i + 1];
            turn = ax != bx || ay != by;
        }
        if (i == 0 || i + 1 == count || turn) pts.push_back(at(i));
    }
    return pts;
}

void place(t_jpatchline *x, std::vector<t_pt> pts, t_pt s, t_pt e) {
    // A route without turns becomes one level segment at the first point's height, which joins the
    // two ends even when their x differ.
    if (pts.size() == 2) {
        pts[1].y = pts[0].y;
    } else if (pts.size() > 2) {
        // When an outer leg is vertical, its outer point adds nothing to the line running from the
        // cord's end to the corner, so the corner takes its place.
        if (pts[pts.size() - 1].x == pts[pts.size() - 2].x) pts.pop_back();
        if (pts.size() > 1 && pts[0].x == pts[1].x) pts.erase(pts.begin());
    }
    if (pts.empty()) return;
    // Cell positions are multiples of 3; taking x from the real ends keeps the outer legs exactly
    // vertical.
    pts.front().x = s.x;
    pts.back().x = e.x;
    std::vector<double> values;
    for (const t_pt &p : pts) {
        values.push_back(p.x);
        values.push_back(p.y);
    }
    jpatchline_placemidpoints(x, values);
}

std::atomic<t_jpatchline_routesearch> g_search{astar_search};

// Both the cast and the division cut toward zero: 31.9 gives cell 10, and -2 gives cell 0.
t_atom_long cell_of(double v) {
    return static_cast<t_atom_long>(v) / kCell;
}

} // namespace

void jpatchline_route(t_jpatchline *x) {
    t_pt s{}, e{};
    if (!x->patcher || !jpatchline_computestart(x, &s) || !jpatchline_computeend(x, &e)) return;
    jpatchline_more(x).obstacles = build_obstacles(x);
    t_astar *search = astar_new(&x->ob, kSearchLimitMs);
    t_atom_long count = 0;
    t_atom_long *cells = nullptr;
    bool found = false;
    if (search) {
        // The search runs from one cell below the start to one cell above the end: y 20 to 80
        // means cells 7 to 25.
        search->a_fourway = 1;
        found = g_search.load()(search, cell_of(s.x), cell_of(s.y) + 1, cell_of(e.x),
                                cell_of(e.y) - 1) == VEK_ERR_NONE;
        if (found) astar_getpath(search, &count, &cells); // answers -1 even with a path
        object_free(search);
    }
    // The pointer is cleared as the lists are deleted, so the cord does not keep a dangling one.
    delete static_cast<Obstacles *>(std::exchange(jpatchline_more(x).obstacles, nullptr));
    if (!found) {
        if (cells) sysmem_freeptr(cells);
        jpatchline_lineup(x);
        return;
    }
    if (count > 0) {
        std::vector<t_atom_long> path(cells, cells + 2 * count);
        // With two equal cells place takes its two-point branch and can give each point the x of
        // its own end.
        if (count == 1) path.insert(path.end(), {cells[0], cells[1]}); // one cell is doubled
        place(x, corners(path.data(), static_cast<t_atom_long>(path.size() / 2)), s, e);
    }
    if (cells) sysmem_freeptr(cells);
}

void jpatchline_addroutemethods(t_class *c) {
    class_addmethod(c, as_method(movementcost), "movementcost", ATOM_CCALL, 0);
}

// Returns the search that was in use, so that a caller can put it back; null restores
// astar_search.
t_jpatchline_routesearch jpatchline_setroutesearch(t_jpatchline_routesearch search) {
    return g_search.exchange(search ? search : astar_search);
}
