// jpatcher geometry: the box nearest a point, the nearest inlet or outlet of a box, the span of
// a group of boxes with their cords, and the neighbour of a box in one of the four directions.
#include <algorithm>
#include <vector>

#include "patcher/boxgeometry_internal.h"
#include "patcher/jpatchline_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// How far a coordinate lies outside the span from lo to lo + extent; 0 inside it.
double gap(double v, double lo, double extent) {
    // Both ends count as inside, so a point on the far edge gives 0. With lo 10 and extent 20, v =
    // 4 gives 6, v = 30 gives 0 and v = 35 gives 5.
    if (v < lo) return lo - v;
    return v > lo + extent ? v - (lo + extent) : 0;
}

// Half open: the left and top edges belong to the rectangle, the right and bottom edges do not. A
// point on the edge shared by two abutting boxes therefore falls in just one of them, and a
// rectangle without width or height contains no point.
bool contains(const t_rect &r, double x, double y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// The running union of rectangles, from bounds that any rectangle replaces.
struct Bounds {
    double left = 1e10, top = 1e10, right = -1e10, bottom = -1e10;
    // Tells an empty union from a real one. Without it, rect() would turn the starting bounds into
    // a width and height of -2e10.
    bool any = false;

    void add(const t_rect &r) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
        any = true;
    }
    t_rect rect() const {
        return any ? t_rect{left, top, right - left, bottom - top} : t_rect{0, 0, 0, 0};
    }
};

// Adds the rectangles the view shows. An atom without an object, a box hidden in this view and a
// box for which boxgeom_rect gives no rectangle are passed over, so bounds may stay empty.
void add_boxes(Bounds &bounds, t_object *view, t_atom_long count, const t_atom *atoms) {
    t_symbol *attr = boxgeom_rectattr(view);
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *o = boxgeom_object(atoms + i);
        t_rect r{};
        if (o && !jbox_hiddeninview(view, reinterpret_cast<t_jbox *>(o)) &&
            boxgeom_rect(o, attr, &r))
            bounds.add(r);
    }
}

// Hidden cords count only where the view shows them: unlocked.
void add_cords(Bounds &bounds, t_jpatcher *x, t_object *view, t_atom_long count,
               const t_atom *atoms) {
    t_atom_long n = 0;
    t_atom *lines = nullptr;
    jpatcher_getlinesbetween(x, &n, count, const_cast<t_atom *>(atoms), &lines);
    // Without a view nothing counts as locked, so hidden cords are then included.
    const bool locked = view && object_attr_getlong(view, gensym("locked"));
    for (t_atom_long i = 0; i < n; ++i) {
        auto *line = reinterpret_cast<t_jpatchline *>(boxgeom_object(lines + i));
        t_rect r{};
        if (!line || (line->hidden && locked)) continue;
        object_method(&line->ob, gensym("getbounds"), &r);
        bounds.add(r);
    }
    // The array was handed over by jpatcher_getlinesbetween and is released here; the cords it
    // refers to stay with the patcher.
    if (lines) sysmem_freeptr(lines);
}

struct Edges {
    double left, top, right, bottom;
};

Edges edges_of(t_object *box, t_symbol *which) {
    t_rect r{};
    boxgeom_rect(box, which, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// How far the candidate lies along the direction; 0 or less when it does not lie that way.
double primary(const Edges &from, const Edges &c, t_atom_long kind) {
    double d = 0;
    switch (kind) {
    // The clear distance between the facing edges comes first. If the spans overlap it is
    // negative, and the distance between the far edges decides instead. Going up from top 100, a
    // box with bottom 80 gives 20; one from 90 to 110 gives 100 - 90 = 10 and still counts; one
    // with top 105 gives -5 and does not.
    case 1: d = from.top - c.bottom; return d < 0 ? from.top - c.top : d;
    case 2: d = c.top - from.bottom; return d < 0 ? c.bottom - from.bottom : d;
    case 3: d = from.left - c.right; return d < 0 ? from.left - c.left : d;
    default: d = c.left - from.right; return d < 0 ? c.right - from.right : d;
    }
}

// How far the candidate lies off to the side: 0 when the spans across overlap.
double secondary(const Edges &from, const Edges &c, t_atom_long kind) {
    const bool vertical = kind == 1 || kind == 2;
    const double lo = vertical ? from.left : from.top, hi = vertical ? from.right : from.bottom;
    const double clo = vertical ? c.left : c.top, chi = vertical ? c.right : c.bottom;
    // Strict comparisons: spans that merely touch do not overlap.
    if (clo < hi && chi > lo) return 0;
    // Measured between the leading edges, not across the empty space. From a span of 0 to 50, a
    // candidate starting at 80 lies 80 off, not 30.
    return clo > lo ? clo - lo : lo - clo;
}

// A candidate straight ahead (s of 0) beats one off to the side, however far away it is: p 200
// with s 0 wins over p 10 with s 5. Between two of the same sort the smaller p wins, and on a tie
// the later candidate does. The size of s is not compared.
bool better(double p, double s, double bestp, double bests) {
    if ((s == 0) != (bests == 0)) return s == 0;
    return p <= bestp;
}

} // namespace

// One pass keeps two answers: the frontmost box that contains the point, and the box whose
// rectangle is nearest. The second is used only if no box contains the point, so a point in empty
// space still yields a box. No boxes at all is no error and leaves *box null.
t_errcode jpatcher_nearestbox(t_object *view, t_object *patcher, t_atom_long count,
                              const t_atom *atoms, t_object **box, double x, double y) {
    if (!box) return VEK_ERR_GENERIC;
    *box = nullptr;
    if (count > 0 && !atoms) return VEK_ERR_GENERIC;
    t_symbol *attr = boxgeom_rectattr(view);
    t_object *front = nullptr, *nearest = nullptr;
    t_atom_long frontz = -1;
    double best = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *o = boxgeom_object(atoms + i);
        t_rect r{};
        if (!boxgeom_rect(o, attr, &r)) continue;
        if (contains(r, x, y)) {
            const t_atom_long z = boxgeom_zindex(boxgeom_patcher(patcher), o);
            // On equal z the earlier box of the array stays.
            if (!front || z > frontz) front = o, frontz = z;
        }
        const double dx = gap(x, r.x, r.width), dy = gap(y, r.y, r.height);
        // Squared distances order boxes just as real ones do, so no root is taken. The first of
        // equally near boxes stays.
        if (!nearest || dx * dx + dy * dy < best) nearest = o, best = dx * dx + dy * dy;
    }
    *box = front ? front : nearest;
    return VEK_ERR_NONE;
}

t_errcode jpatcher_nearestiolet(const t_atom *box, t_object *view, t_atom_long inlets,
                                t_atom_long *index, double x, double y) {
    // -1 stays as the answer when no inlet or outlet qualifies, and it also marks "none yet" in
    // the loop below.
    if (index) *index = -1;
    t_object *o = boxgeom_object(box);
    if (!o || !index) return VEK_ERR_GENERIC;
    auto *b = reinterpret_cast<t_jbox *>(o);
    t_rect at{};
    if (!boxgeom_rect(o, boxgeom_rectattr(view), &at)) return VEK_ERR_NONE;
    const t_atom_long n = inlets ? jbox_countinlets(b) : jbox_countoutlets(b);
    double best = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        t_rect r{};
        if (jbox_getioletrect(b, view, i, &r, nullptr, inlets ? 0 : 1) != 0) continue;
        // The rectangle of an inlet or outlet is relative to its box, so the box position is added
        // before its centre is measured. A box at x 100 with an inlet at 5, 10 wide, gives a
        // centre of 110.
        const double dx = at.x + r.x + r.width / 2 - x, dy = at.y + r.y + r.height / 2 - y;
        if (*index < 0 || dx * dx + dy * dy < best) *index = i, best = dx * dx + dy * dy;
    }
    return VEK_ERR_NONE;
}

t_errcode jpatcher_boxspan(t_object *patcher, t_object *view, t_atom_long count,
                           const t_atom *atoms, t_rect *span) {
    if (!patcher || !span || (count > 0 && !atoms)) return VEK_ERR_GENERIC;
    t_atom *all = nullptr;
    // A count of 0 or less asks for the span of all boxes. That array is held in all, so that only
    // it, and not an array of the caller's, is freed at the end.
    if (count <= 0) {
        jpatcher_getboxatoms(&all, patcher, &count);
        atoms = all;
    }
    Bounds bounds;
    add_boxes(bounds, view, count, atoms);
    // Cords widen the span only where the view places boxes by their patching rectangle; other
    // views get the boxes alone.
    if (boxgeom_rectattr(view) == gensym("patching_rect"))
        add_cords(bounds, boxgeom_patcher(patcher), view, count, atoms);
    if (all) sysmem_freeptr(all);
    *span = bounds.rect();
    return VEK_ERR_NONE;
}

t_errcode jpatcher_neighborbox(t_object *view, t_object *patcher, t_object *from, t_atom_long kind,
                               t_object **out) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    if (!patcher || !from || kind < 1 || kind > 4) return VEK_ERR_GENERIC;
    t_symbol *which = boxgeom_rectattr(view);
    const Edges f = edges_of(from, which);
    double bestp = 0, bests = 0;
    for (t_jbox *box : jpatcher_boxes(boxgeom_patcher(patcher))) {
        t_object *b = &box->b_ob;
        if (b == from) continue;
        const Edges c = edges_of(b, which);
        const double p = primary(f, c, kind), s = secondary(f, c, kind);
        // The first box lying in the direction is taken unconditionally, since bestp and bests
        // mean nothing until *out is set.
        if (p <= 0 || (*out && !better(p, s, bestp, bests))) continue;
        *out = b;
        bestp = p;
        bests = s;
    }
    return VEK_ERR_NONE;
}
