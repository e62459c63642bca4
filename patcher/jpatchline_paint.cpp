// patch cord drawing: the cord's cached path and its bounds, the hit test, the paint-method
// registry with the built-in signal and matrix drawings, and the default drawing.
#include <cmath>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "patcher/jpatchline_internal.h"
#include "vek_patcherview.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Of the patcher's twelve cord-style values the cord reads the last four.
enum { kEdgeContrast = 8, kCurvature = 9, kCordWidth = 10, kEdgeWidth = 11 };
// Used for a cord without a patcher. The four values read are edge contrast 0.3, curvature 0.3,
// cord width 3 and edge width 0.5.
constexpr double kDefaultStyle[12] = {0, 0.3, 1, 0.9, 0.4, 0.6, 1, 0.9, 0.3, 0.3, 3.0, 0.5};
// The extents measured are those of the bare path, without line width; the margin leaves room for
// the stroke around it.
constexpr double kBoundsMargin = 2.0;
constexpr double kStraightCorner = 3.0; // corner radius of straight cords
constexpr double kCurvedCorner = 50.0;  // times the curvature for curved cords
constexpr double kCurveLift = 100.0;    // control points lie this many times a above and below
constexpr double kCurveReach = 30.0;    // at most this far sideways when going up
constexpr double kTypeContrast = 0.75;  // the dashes of typed connections
constexpr double kSelectionWidth = 5.0;
constexpr t_jrgba kSelectionColor = {0, 0.2, 0.8, 0.35};
constexpr t_jrgba kTextureColor = {142 / 255.0, 198 / 255.0, 243 / 255.0, 1};
constexpr double kSignalDashes[2] = {2, 4};
constexpr double kMatrixDashes[2] = {4, 2};
constexpr size_t kMaxTraceSteps = 256; // pass-through chains longer than this are cycles

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// Points into the patcher's own array, so a changed style is seen at the next read; do not keep
// the pointer beyond the patcher's life.
const double *style(const t_jpatchline *x) {
    return x->patcher ? x->patcher->p_cordstyle : kDefaultStyle;
}

bool outline(const t_jpatchline *x) {
    return x->patcher ? x->patcher->p_cordoutline != 0 : true;
}

// One drawing context, never shown, in which every cord builds its path.
t_jgraphics *scratch() {
    // Being shared, it holds no state between uses: buildpath and the hit test each clear the
    // current path before and after their work.
    static t_jgraphics *g = jgraphics_create(nullptr);
    return g;
}

std::unordered_map<t_symbol *, t_jpatchline_paintmethod> &registry() {
    // Cords keep pointers to the entries. Adding to an unordered_map does not move existing
    // entries, so these stay valid as types are added; removing an entry would leave cords with a
    // dangling pointer.
    static auto *table = new std::unordered_map<t_symbol *, t_jpatchline_paintmethod>;
    return *table;
}

// The curvature and curved mode a path is built with now; animating while the change between
// straight and curved cords runs.
struct Curve {
    double c;
    bool curved;
    bool animating;
};

// Outside an animation this is the style's curvature and the preference. During one the curvature
// swings like a damped spring: with p = 0.2 towards curved, exp(-0.4) * cos(pi) is about -0.67, so
// f becomes 1.67 and a curvature of 0.3 is built as about 0.5 before it settles.
Curve curve_now(const t_jpatchline *x) {
    Curve k{style(x)[kCurvature], jpatchline_curved(), false};
    double p = 0;
    bool tocurved = false;
    if (jpatchlineanimator_progress(&p, &tocurved) && p < 1) {
        double f = std::exp(-(tocurved ? 2.0 : 3.0) * p) * std::cos(5 * std::numbers::pi * p);
        if (tocurved) f = 1 - f;
        // Curved is true in both directions, since cords on their way to straight are drawn as
        // curves of shrinking curvature. That factor can be negative, which bends the cord the
        // other way for a moment.
        k = {style(x)[kCurvature] * f, true, true};
    }
    return k;
}

// Puts a coordinate on a whole pixel plus the offset: 10.7 with 0.5 gives 10.5.
double cut(double v, double o) {
    return std::trunc(v) + o;
}

void curveto(t_jgraphics *g, t_pt p, t_pt q, double c, double o) {
    double dx = std::fabs(q.x - p.x), dy = std::fabs(q.y - p.y);
    // Points exactly above or beside each other are joined by a straight line, whatever the
    // curvature.
    if (dx == 0 || dy == 0) {
        jgraphics_line_to(g, cut(q.x, o), cut(q.y, o));
        return;
    }
    // Short drops get a bend scaled by their height: with c = 0.3 and dy = 50, a is 0.3 * 0.75 =
    // 0.225, which puts the control points 22.5 below the start and 22.5 above the end.
    double a = dy < 100 ? c * (0.25 + dy * 0.01) : c;
    double x1 = p.x, x2 = q.x;
    if (p.y > q.y) { // going up: the curve swings out sideways
        // The sideways reach is limited by the rise, by the width times 2a and by kCurveReach.
        // With a = 0.3, a rise of 200 and a width of 100 the limits are 200, 60 and 30, so t is
        // 30.
        double t = std::min(p.y - q.y, std::min(dx * a * 2, kCurveReach));
        x1 = q.x <= p.x ? p.x - t : p.x + t;
        x2 = q.x <= p.x ? q.x + t : q.x - t;
    }
    jgraphics_curve_to(g, cut(x1, o), cut(p.y + kCurveLift * a, o), cut(x2, o),
                       cut(q.y - kCurveLift * a, o), cut(q.x, o), cut(q.y, o));
}

// Adds the cord's line to the context's current path, with corners still sharp; buildpath rounds
// them afterwards. Without a start point nothing is added.
void trace_path(t_jpatchline *x, t_jgraphics *g, const Curve &k) {
    const double *st = style(x);
    // The offset is 0 only for an outlined cord of even width. The default width of 3 gives 0.5,
    // so a point at (10.7, 20.2) is drawn at (10.5, 20.5).
    double o = outline(x) && std::fmod(st[kCordWidth], 2.0) == 0 ? 0 : 0.5;
    t_pt s{}, e{};
    if (!jpatchline_computestart(x, &s)) return;
    jgraphics_move_to(g, cut(s.x, o), cut(s.y, o));
    bool missing = !x->box1 || !x->box2;
    t_pt prev = s;
    const std::vector<t_pt> &m = jpatchline_points(x);
    for (size_t i = 0; i < m.size(); ++i) {
        // Only a pending cord, with a box missing at one end, curves towards a midpoint, and only
        // towards the first. All other segments that end at a midpoint are straight.
        if (k.curved && i == 0 && missing && x->straightthresh == 0)
            curveto(g, prev, m[i], k.c, o);
        else
            jgraphics_line_to(g, cut(m[i].x, o), cut(m[i].y, o));
        prev = m[i];
    }
    // Without a destination box the cord stops at its last midpoint.
    if (!x->box2 || !jpatchline_computeend(x, &e)) return;
    // A connected cord is curved only when it has no midpoints; once it has some, it is a chain of
    // straight segments even in curved mode.
    if (k.curved && (m.empty() || (m.size() == 1 && missing && x->straightthresh == 0)))
        curveto(g, prev, e, k.c, o);
    else
        jgraphics_line_to(g, cut(e.x, o), cut(e.y, o));
}

// Measures the context's current path, so it must run before buildpath clears it. Extents from
// (10, 20) to (50, 80) give the rectangle 8, 18, 44, 64.
void set_bounds(t_jpatchline *x, t_jgraphics *g) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    // Written as a negated test so that extents that are not numbers also end up here.
    if (!(x2 >= x1 && y2 >= y1)) { // nothing drawn: the start point alone
        t_pt s{};
        jpatchline_computestart(x, &s);
        x1 = x2 = s.x;
        y1 = y2 = s.y;
    }
    jpatchline_more(x).bounds = {x1 - kBoundsMargin, y1 - kBoundsMargin,
                                 x2 - x1 + 2 * kBoundsMargin, y2 - y1 + 2 * kBoundsMargin};
}

// The colour overlaid with black (light colours) or white of the alpha.
t_jrgba contrasting(t_jrgba c, double a) {
    // Light means that the components add up to more than 383 of 765. A grey of 0.8 adds up to 612
    // and with an alpha of 0.75 darkens to 0.2; black becomes a grey of 0.75. The colour's own
    // alpha is kept.
    double over = (c.red + c.green + c.blue) * 255 > 383 ? 0 : 1;
    return {c.red * (1 - a) + over * a, c.green * (1 - a) + over * a, c.blue * (1 - a) + over * a,
            c.alpha};
}

double stroke_width(const t_jpatchline *x) {
    double w = style(x)[kCordWidth];
    // One pixel less than the cord width, so 3 gives 2; widths of 1 or less are used as they are.
    return w > 1 ? w - 1 : w;
}

// Leaves its line width and colour set in the context; paint saves the state before and restores
// it after.
void stroke_path(t_jgraphics *g, t_jpath *path, double width, const t_jrgba &colour) {
    jgraphics_new_path(g);
    jgraphics_append_path(g, path);
    jgraphics_set_line_width(g, width);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_stroke(g);
}

// The outline of the cord's path at the width, its edge stroked in the colour.
void stroke_edge(t_jpatchline *x, t_jgraphics *g, const t_jrgba &colour) {
    t_jpath *edge = jgraphics_path_createstroked(jpatchline_peek(x).path, stroke_width(x));
    if (!edge) return;
    stroke_path(g, edge, style(x)[kEdgeWidth], colour);
    // The stroked outline is a new path belonging to this function, unlike the cord's cached path,
    // which must not be destroyed here.
    jgraphics_path_destroy(edge);
}

t_jrgba own_or(const t_jpatchline *x, t_jrgba fallback) {
    return x->owncolor ? jpatchline_peek(x).color : fallback;
}

// A solid stroke in one colour, then dashes in the other, then the outline's edge.
void paint_typed(t_jpatchline *x, t_jgraphics *g, const t_jrgba &solid, const t_jrgba &dashed,
                 const double *dashes, const t_jrgba &edge) {
    double w = stroke_width(x);
    // The solid stroke comes first so that its colour shows through the gaps of the dashes laid
    // over it.
    stroke_path(g, jpatchline_peek(x).path, w, solid);
    jgraphics_set_dash(g, dashes, 2, 0);
    stroke_path(g, jpatchline_peek(x).path, w, dashed);
    // Without this reset the edge below would be dashed too.
    jgraphics_set_dash(g, nullptr, 0, 0);
    if (outline(x)) stroke_edge(x, g, edge);
}

void paint_signal(t_object *line, t_object *view, char, char) {
    auto *x = reinterpret_cast<t_jpatchline *>(line);
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    // The cord's own colour wins over the patcher's signal colour; jpatchline_color serves only a
    // cord without a patcher.
    t_jrgba c = own_or(x, x->patcher ? x->patcher->p_default_sigplcolor : jpatchline_color(x));
    t_jrgba k = contrasting(c, kTypeContrast);
    paint_typed(x, g, c, k, kSignalDashes, k);
}

void paint_matrix_in(t_jpatchline *x, t_object *view, t_jrgba c) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_jrgba k = contrasting(c, kTypeContrast);
    // The reverse of a signal cord: the contrasting colour is the solid ground and the cord's
    // colour makes the dashes.
    paint_typed(x, g, k, c, kMatrixDashes, k);
}

void paint_matrix(t_object *line, t_object *view, char, char) {
    auto *x = reinterpret_cast<t_jpatchline *>(line);
    paint_matrix_in(
        x, view, own_or(x, x->patcher ? x->patcher->p_default_matrixplcolor : jpatchline_color(x)));
}

void paint_texture(t_object *line, t_object *view, char, char) {
    auto *x = reinterpret_cast<t_jpatchline *>(line);
    // Textures have no colour in the patcher's settings here, so a constant stands behind the
    // cord's own.
    paint_matrix_in(x, view, own_or(x, kTextureColor));
}

void paint_default(t_jpatchline *x, t_jgraphics *g) {
    t_jrgba c = own_or(x, x->patcher ? x->patcher->p_default_plcolor : jpatchline_color(x));
    if (!outline(x)) {
        // Without an outline the line is 1 wide, whatever the style's cord width.
        stroke_path(g, jpatchline_peek(x).path, 1, c);
        return;
    }
    t_jpath *shape = jgraphics_path_createstroked(jpatchline_peek(x).path, stroke_width(x));
    if (!shape) return;
    jgraphics_new_path(g);
    jgraphics_append_path(g, shape);
    jgraphics_set_source_jrgba(g, &c);
    // Filling with preserve keeps the shape as the current path, so the stroke below can draw its
    // edge without appending it again.
    jgraphics_fill_preserve(g);
    jgraphics_set_line_width(g, style(x)[kEdgeWidth]);
    t_jrgba edge = contrasting(c, style(x)[kEdgeContrast]);
    jgraphics_set_source_jrgba(g, &edge);
    jgraphics_stroke(g);
    jgraphics_path_destroy(shape);
}

void *paint(t_jpatchline *x, t_object *view, char selected, char flag) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    Curve k = curve_now(x);
    // A cached path is dropped while cords animate or when its curvature or mode no longer
    // matches. This also replaces the last frame of an animation: a path built curved on the way
    // to straight differs in mode once the run is over.
    if (const t_jpatchline_more &built = jpatchline_peek(x);
        built.path && (k.animating || built.builtcurvature != k.c || built.builtcurved != k.curved))
        jpatchline_droppath(x);
    if (!g || !jpatchline_buildpath(x)) return result(VEK_ERR_GENERIC);
    const t_jpatchline_more &m = jpatchline_more(x); // made by the path
    // Paint methods may change width, colour and dashes freely, as the state is put back after the
    // selection is drawn.
    jgraphics_save(g);
    jgraphics_set_line_width(g, 1);
    if (m.paintmethod)
        m.paintmethod->paint(&x->ob, view, selected, flag);
    else
        paint_default(x, g);
    // Drawn last, as a translucent band over the cord, and left out while the cord is being
    // edited.
    if (selected && !x->editactive) stroke_path(g, m.path, kSelectionWidth, kSelectionColor);
    jgraphics_restore(g);
    return result(VEK_ERR_NONE);
}

void *getbounds(t_jpatchline *x, t_rect *r) {
    if (!r) return result(VEK_ERR_INVALID_PTR);
    *r = jpatchline_buildpath(x) ? jpatchline_peek(x).bounds : t_rect{0, 0, 0, 0};
    return result(VEK_ERR_NONE);
}

void *getpath(t_jpatchline *x) {
    // The path stays the cord's: callers must not destroy it, and it is gone after the next
    // jpatchline_droppath.
    return jpatchline_buildpath(x);
}

// A segment touches the rectangle when it crosses or touches an edge; one wholly inside or
// with both ends beyond the same side does not.
bool segmenthitsrect(t_pt a, t_pt b, const t_rect &r) {
    double l = r.x, t = r.y, rr = r.x + r.width, bb = r.y + r.height;
    // More than a shortcut: a segment on the line of an edge but beyond its ends makes all four
    // side values 0, which crosses would count as a meeting. Such a segment has both ends past one
    // side and is turned away here.
    if ((a.x < l && b.x < l) || (a.x > rr && b.x > rr) || (a.y < t && b.y < t) ||
        (a.y > bb && b.y > bb))
        return false;
    auto inside = [&](t_pt p) { return l < p.x && p.x < rr && t < p.y && p.y < bb; };
    if (inside(a) && inside(b)) return false;
    // Does the segment meet one of the four edges?
    auto side = [](t_pt p, t_pt q, t_pt s) {
        // The sign tells on which side of the line from p to q the point s lies; 0 means on the
        // line.
        return (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x);
    };
    // Two segments meet when each has its ends on opposite sides of the other, with 0 counting as
    // either side. For the rectangle 0, 0, 10, 10 and a segment from (-5, 5) to (15, 5), the right
    // edge gives -100 and 100, then 150 and -50, so they cross.
    auto crosses = [&](t_pt p, t_pt q) {
        double d1 = side(a, b, p), d2 = side(a, b, q), d3 = side(p, q, a), d4 = side(p, q, b);
        return ((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)) &&
               ((d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0));
    };
    t_pt tl{l, t}, tr{rr, t}, bl{l, bb}, br{rr, bb};
    return crosses(tl, tr) || crosses(tr, br) || crosses(br, bl) || crosses(bl, tl);
}

// Returns the index of the first segment hit, or -1. With two midpoints, 0 is start to first
// midpoint, 1 lies between the midpoints and 2 runs to the end. When there is no start point,
// segment 0 is skipped.
t_atom_long hittest_midpoints(t_jpatchline *x, const t_rect &r) {
    const std::vector<t_pt> &m = jpatchline_points(x);
    t_pt prev{};
    bool have = jpatchline_computestart(x, &prev);
    for (size_t k = 0; k < m.size(); ++k) {
        if (have && segmenthitsrect(prev, m[k], r)) return static_cast<t_atom_long>(k);
        prev = m[k];
        have = true;
    }
    t_pt e{};
    // The list is not empty when hittest calls this, so prev is the last midpoint here.
    if (x->box2 && jpatchline_computeend(x, &e) && segmenthitsrect(prev, e, r))
        return static_cast<t_atom_long>(m.size());
    return -1;
}

// Tests the drawn path, curve included, against the rectangle's four edges, so a path wholly
// inside is no hit, as in segmenthitsrect. A cord without midpoints is one segment, hence the
// index 0.
t_atom_long hittest_path(t_jpatchline *x, const t_rect &r) {
    t_jpath *path = jpatchline_buildpath(x);
    if (!path) return -1;
    t_jgraphics *g = scratch();
    jgraphics_new_path(g);
    jgraphics_append_path(g, path);
    double l = r.x, t = r.y, rr = r.x + r.width, bb = r.y + r.height;
    bool hit = jgraphics_path_intersects_line(g, l, t, rr, t) ||
               jgraphics_path_intersects_line(g, rr, t, rr, bb) ||
               jgraphics_path_intersects_line(g, rr, bb, l, bb) ||
               jgraphics_path_intersects_line(g, l, bb, l, t);
    jgraphics_new_path(g);
    return hit ? 0 : -1;
}

void *hittest(t_jpatchline *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // A miss is -1 because 0 already names the first segment. The four atoms are x, y, width and
    // height.
    if (argc < 4 || !argv) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
             atom_getfloat(argv + 3)};
    t_atom_long hit = jpatchline_points(x).empty() ? hittest_path(x, r) : hittest_midpoints(x, r);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(hit));
}

// The inlet is kept as a plain object; this check must pass before it is cast to t_inlet and its
// type is read.
bool is_core_inlet(t_object *o) {
    return o && object_classname(o) == JSYM("inlet");
}

void register_builtins() {
    jpatchline_addpaintmethod(gensym("signal"), paint_signal, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("qom_matrix"), paint_matrix, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("qom_gl_texture"), paint_texture, 3.0, 3.0);
}

} // namespace

void jpatchline_droppath(t_jpatchline *x) {
    if (!x->more) return;
    jgraphics_path_destroy(x->more->path);
    // Null is what makes buildpath build again. The record itself stays, with its midpoints,
    // colour and the old bounds.
    x->more->path = nullptr;
}

// Returns the cached path, or traces the cord in the scratch context, rounds its corners, and
// keeps a copy with its bounds. The result is null without a start point or a context.
t_jpath *jpatchline_buildpath(t_jpatchline *x) {
    if (t_jpath *built = jpatchline_peek(x).path) return built;
    t_pt s{};
    // Checked before jpatchline_more, so a cord that cannot be drawn does not get a record.
    if (!jpatchline_computestart(x, &s)) return nullptr;
    Curve k = curve_now(x);
    t_jpatchline_more &m = jpatchline_more(x);
    // Paint compares these two with the current curve to decide whether the path is out of date.
    m.builtcurvature = k.c;
    m.builtcurved = k.curved ? 1 : 0;
    t_jgraphics *g = scratch();
    if (!g) return nullptr;
    jgraphics_new_path(g);
    trace_path(x, g, k);
    // The default curvature of 0.3 gives curved cords a radius of 15.
    jgraphics_path_roundcorners(g, k.curved ? kCurvedCorner * k.c : kStraightCorner);
    // A copy is needed because the next cord is built in the same context.
    m.path = jgraphics_copy_path(g);
    set_bounds(x, g);
    jgraphics_new_path(g);
    return m.path;
}

std::vector<t_symbol *> jpatchline_tracetypes(t_jpatchline *x) {
    std::vector<t_symbol *> types;
    std::unordered_set<t_outlet *> seen;
    // Steps from an outlet to the inlet feeding it, then to the outlet of the connection at
    // i_incoming. It stops at an outlet without a feeder, at one already seen, or at the step
    // limit. Outlets without a type add nothing but are still followed.
    for (t_outlet *o = x->outlet; o && seen.insert(o).second && seen.size() < kMaxTraceSteps;) {
        if (o->o_type) types.push_back(o->o_type);
        t_inlet *feeder = o->o_source;
        o = feeder && feeder->i_incoming ? feeder->i_incoming->d_outlet : nullptr;
    }
    return types;
}

t_symbol *jpatchline_tracetype(t_jpatchline *x) {
    // The last outlet of the pass-through chain is the one that produces the data.
    t_outlet *o = x->outlet;
    auto fed = [](const t_outlet *from) {
        return from->o_source && from->o_source->i_incoming && from->o_source->i_incoming->d_outlet;
    };
    std::unordered_set<t_outlet *> seen; // filled only along a chain: most outlets have no feeder
    // Testing fed first means an outlet without a feeder never touches the set. In a cycle the
    // walk stops at an outlet it has met before, and that one's type counts.
    while (o && fed(o) && seen.insert(o).second && seen.size() < kMaxTraceSteps)
        o = o->o_source->i_incoming->d_outlet;
    // The producing outlet comes first, then the type of the inlet at the cord's end, then the
    // cord's named method. Types of outlets passed on the way are not considered.
    if (o && o->o_type) return o->o_type;
    if (is_core_inlet(x->inlet) && reinterpret_cast<t_inlet *>(x->inlet)->i_type)
        return reinterpret_cast<t_inlet *>(x->inlet)->i_type;
    if (t_symbol *named = jpatchline_peek(x).defpaintmethod) return named;
    return nullptr;
}

void jpatchline_choosepaintmethod(t_jpatchline *x) {
    t_symbol *type = jpatchline_tracetype(x);
    auto it = type ? registry().find(type) : registry().end();
    t_jpatchline_paintmethod *chosen = it == registry().end() ? nullptr : &it->second;
    // A cord without a record gets one only when there is a method to store. An existing record is
    // written even with null, so that a method chosen for an earlier type does not remain.
    if (chosen || x->more) jpatchline_more(x).paintmethod = chosen;
}

namespace {

// "tracedestination": the type that the cord's data finally carries, which a cord re-attached
// in its place takes as its "defpaintmethod"; the empty symbol when there is none.
void *tracedestination(t_jpatchline *x) {
    t_symbol *type = jpatchline_tracetype(x);
    return type ? type : JSYM("");
}

} // namespace

void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn paint, double a, double b) {
    // A call with a null type or function is ignored. Registering a type again overwrites its
    // entry in place, so cords already pointing at it draw with the new function; cords that found
    // no entry keep the default drawing until they choose again.
    if (type && paint) registry()[type] = {paint, a, b};
}

void jpatchline_addpaintmethods(t_class *c) {
    static std::once_flag once;
    // The built-in types are registered once, even if methods are added to a class again, so a
    // later replacement of one is not undone.
    std::call_once(once, register_builtins);
    class_addmethod(c, fn(paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, fn(getbounds), "getbounds", ATOM_CCALL, 0);
    class_addmethod(c, fn(getpath), "getpath", ATOM_CCALL, 0);
    // Registered with a list of arguments because hittest takes a symbol, a count and atoms; the
    // other methods take their arguments directly.
    class_addmethod(c, fn(hittest), "hittest", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(tracedestination), "tracedestination", ATOM_CCALL, 0);
}
