// jpatcher snapping: a dragged point aligned with an edge or centre line of another box, the
// straight cord a dragged box may line up with, the grid, and the pass that marks moved boxes
// so that their cords are updated once at its end.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "patcher/boxgeometry_internal.h"
#include "patcher/jpatchline_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The order of the values matters, because the range check in jpatcher_snaptoboxes uses the first
// and last as its bounds.
enum SnapKind { kLeft = 1, kTop, kRight, kBottom, kVerticalCentre, kHorizontalCentre };

// Kinds 1, 3 and 6 move the point's x; 2, 4 and 5 its y.
bool moves_x(t_atom_long kind) {
    return kind == kLeft || kind == kRight || kind == kHorizontalCentre;
}

// The coordinate of the box's line for that kind: with x 10 and width 30, left gives 10, right 40
// and the horizontal centre 25. The default case serves kVerticalCentre, since
// jpatcher_snaptoboxes turns away values outside 1 to 6.
double line_of(const t_rect &r, t_atom_long kind) {
    switch (kind) {
    case kLeft: return r.x;
    case kRight: return r.x + r.width;
    case kHorizontalCentre: return r.x + r.width / 2;
    case kTop: return r.y;
    case kBottom: return r.y + r.height;
    default: return r.y + r.height / 2;
    }
}

struct Reach {
    t_symbol *attr;
    t_atom_long kind;
    // The dragged coordinate as it was before snapping, on the axis that the kind moves.
    double at;
    double threshold;
};

// Filter callback: a box whose rectangle cannot be read is dropped, and a distance equal to the
// threshold still counts.
t_atom_long within_reach(t_object *box, void *data) {
    const auto *r = static_cast<Reach *>(data);
    t_rect b{};
    return boxgeom_rect(box, r->attr, &b) && std::fabs(line_of(b, r->kind) - r->at) <= r->threshold;
}

// The canvas the view shows: its "getvisiblecanvasrect", else its "visiblecanvasrect"; false
// when it tells neither.
bool visible_canvas(t_object *view, t_rect *r) {
    if (!view) return false;
    if (zgetfn(view, gensym("getvisiblecanvasrect"))) {
        object_method(view, gensym("getvisiblecanvasrect"), r);
        return true;
    }
    return jbox_get_rect_for_sym(view, gensym("visiblecanvasrect"), r) == VEK_ERR_NONE;
}

std::vector<t_atom> candidates(t_object *patcher, t_atom_long count, const t_atom *atoms) {
    // The caller's atoms are copied, because the filters that follow work in place on the array.
    if (count > 0) return {atoms, atoms + count};
    t_atom *all = nullptr;
    jpatcher_getboxatoms(&all, patcher, &count);
    std::vector<t_atom> v(all, all + count);
    if (all) sysmem_freeptr(all);
    return v;
}

struct CordSnap {
    t_jpatchline *line = nullptr;
    t_atom_long index = -1;
    // Whether the box looked at holds the cord's inlet end; a cord from the box to itself counts
    // as such.
    bool atinlet = false;
    double ends[4] = {0, 0, 0, 0};
};

// Whether the cord at the box may replace the best so far: an outlet's cord never replaces an
// inlet's, and a lower iolet never a higher one.
bool may_replace(const CordSnap &best, bool atinlet, t_atom_long index) {
    if (!best.line) return true;
    // The index test holds across both kinds of end: after a cord at outlet 2, one at inlet 0 is
    // refused and one at inlet 2 taken. With equal indexes the later cord in the list wins, unless
    // it would put an outlet in place of an inlet.
    return !(best.atinlet && !atinlet) && index >= best.index;
}

void offer(CordSnap &best, t_jpatchline *l, t_jbox *box, double threshold) {
    const bool atinlet = l->box2 == box;
    const t_atom_long index = atinlet ? l->inletnum : l->outletnum;
    t_pt s{}, e{};
    if (!may_replace(best, atinlet, index) || !jpatchline_computestart(l, &s) ||
        !jpatchline_computeend(l, &e))
        return;
    // The start must have the smaller y and the two x values must lie within the threshold. From
    // (100, 50) to (103, 200) passes with threshold 5; a level cord fails.
    if (!(s.y < e.y) || std::fabs(s.x - e.x) > threshold) return;
    best.line = l;
    best.index = index;
    best.atinlet = atinlet;
    // The searched box's own end goes first, so for an inlet the cord's end point precedes its
    // start point.
    const t_pt &mine = atinlet ? e : s, &other = atinlet ? s : e;
    const double ends[4] = {mine.x, mine.y, other.x, other.y};
    std::copy(ends, ends + 4, best.ends);
}

// Rounds to the nearest multiple of g, halves away from zero: with g 15, 23 becomes 30.5 and then
// 30, and -8 becomes -15.5 and then -15. A g of zero or less leaves v alone, which also keeps fmod
// from dividing by zero.
double to_grid(double v, double g) {
    if (g <= 0) return v;
    const double t = v > 0 ? v + g / 2 : v - g / 2;
    return t - std::fmod(t, g);
}

} // namespace

t_object *jpatcher_snaptoboxes(t_atom_long count, t_object *patcher, t_object *view, double *x,
                               double *y, const t_atom *atoms, t_atom_long excludedcount,
                               const t_atom *excluded, t_atom_long kind, double threshold) {
    if (!patcher || !x || !y || kind < kLeft || kind > kHorizontalCentre) return nullptr;
    if ((count > 0 && !atoms) || (excludedcount > 0 && !excluded)) return nullptr;
    std::vector<t_atom> c = candidates(patcher, count, atoms);
    t_atom_long n = static_cast<t_atom_long>(c.size());
    t_symbol *attr = boxgeom_rectattr(view);
    jpatcher_filter_excluding(c.data(), excluded, patcher, excludedcount, &n);
    t_rect visible{};
    // When the view tells no visible area, the candidates are not narrowed by it.
    if (visible_canvas(view, &visible))
        jpatcher_filter_intersecting(c.data(), &n, attr, patcher, &visible);
    // A reference into the caller's point, so the assignment at the end moves one coordinate and
    // leaves the other. For kind 3, a right edge at 40, x 43 and threshold 5, x becomes 40.
    double &moved = moves_x(kind) ? *x : *y;
    Reach reach{attr, kind, moved, threshold};
    if (n > 0) jpatcher_filterboxatoms(c.data(), within_reach, &reach, &n);
    t_object *box = nullptr;
    // The nearest box is sought from the point as dragged, so this must come before the coordinate
    // is changed.
    jpatcher_nearestbox(view, patcher, n, c.data(), &box, *x, *y);
    t_rect r{};
    if (box && boxgeom_rect(box, attr, &r)) moved = line_of(r, kind);
    return box;
}

t_object *jpatcher_findlinetoboxes(t_object *patcher, t_object *box, const t_atom *atoms,
                                   t_atom_long count, double *outputs, t_atom_long skipiolet0,
                                   double threshold, t_atom_long *bestindex,
                                   t_atom_long *inletend) {
    if (!patcher || !box || (count > 0 && !atoms)) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(box);
    std::unordered_set<t_object *> given;
    for (t_atom_long i = 0; i < count; ++i)
        given.insert(boxgeom_object(atoms + i));
    CordSnap best;
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(boxgeom_patcher(patcher)->p_lines)) {
        const bool atinlet = l->box2 == b;
        if (!atinlet && l->box1 != b) continue;
        t_jbox *other = atinlet ? l->box1 : l->box2;
        const t_atom_long index = atinlet ? l->inletnum : l->outletnum;
        // Skipped are cords with points of their own, those at iolet 0 on request, and those whose
        // other box is among the given atoms.
        if (!jpatchline_points(l).empty() || (index == 0 && skipiolet0) ||
            given.count(reinterpret_cast<t_object *>(other)))
            continue;
        offer(best, l, b, threshold);
    }
    // Without a match the caller's outputs keep their old values.
    if (!best.line) return nullptr;
    if (outputs) std::copy(best.ends, best.ends + 4, outputs);
    if (bestindex) *bestindex = best.index;
    if (inletend) *inletend = best.atinlet ? 1 : 0;
    return &best.line->ob;
}

void jpatcher_snaptogrid(double *x, t_object *patcher, double *y) {
    if (!patcher) return;
    const t_size grid = boxgeom_patcher(patcher)->p_gridsize;
    if (x) *x = to_grid(*x, grid.width);
    if (y) *y = to_grid(*y, grid.height);
}

// The mark-moved flag counts the open passes, so that a pass begun inside another ends its own.
void jpatcher_beginmarkmoved(t_object *patcher) {
    if (!patcher) return;
    t_jpatcher *x = boxgeom_patcher(patcher);
    if (x->p_markmoved == std::numeric_limits<char>::max()) {
        postbug("jpatcher_beginmarkmoved: too many nested passes");
        return;
    }
    // The push comes before the clear, so that an enclosing pass keeps its marks while this one
    // starts with none.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    ++x->p_markmoved;
}

void jpatcher_endmarkmoved(t_object *patcher) {
    if (!patcher) return;
    t_jpatcher *x = boxgeom_patcher(patcher);
    // An end without an open pass stops here, so no pop happens without its push.
    if (x->p_markmoved <= 0) return;
    --x->p_markmoved;
    // The cords are updated before the pop, while the marks are still those of the pass being
    // ended.
    jpatcher_updatemarkedlines(x);
    jpatcher_box_poptemp(x);
}
