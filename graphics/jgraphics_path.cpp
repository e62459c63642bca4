// jgraphics paths: building a context's path (lines, curves, arcs and shapes), copied paths,
// hit tests and extents, and the fast drawing that bypasses the path.
#include <algorithm>
#include <cmath>

#include "graphics/jgraphics_internal.h"

namespace {

// Collects a context's path and answers questions about it. Points and shapes arrive in user
// coordinates and go through state->user as they are added, so g->path holds mapped points and a
// later change of matrix does not move them; state->inverse leads back when the current point or
// the extents are reported. Closed shapes are first built in a local path and appended in one go,
// while arcs are added to g->path itself so that they can join what is there. The fast calls at
// the end leave the path alone: they map their corners with jgraphics_combined and draw at once in
// the state's fastcolor.
constexpr double kTwoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double kHalfPi = juce::MathConstants<double>::halfPi;
// Accuracy with which curves are flattened for the hit tests, in the units of the mapped path. It
// is not a margin around the shape.
constexpr float kHitTolerance = 1.0f;
constexpr float kFlattenTolerance = 0.6f;
constexpr float kExtentStart = 1e9f;
// Toolkit angles of the rounded rectangle's corners (clockwise from the top).
constexpr float kAngleLeft = 4.712389f;
constexpr float kAngleFull = 6.2831855f;
constexpr float kAngleRight = 1.5707964f;
constexpr float kAngleBottom = 3.1415927f;

juce::Point<float> user_point(const t_jgraphics *g, double x, double y) {
    return juce::Point<float>(static_cast<float>(x), static_cast<float>(y))
        .transformedBy(g->state->user);
}

// The toolkit reports the origin for an empty path, and that too goes through the inverse: with a
// user translation of (10, 0) the current point of an empty path is (-10, 0).
juce::Point<float> current_user_point(const t_jgraphics *g) {
    return g->path.getCurrentPosition().transformedBy(g->state->inverse);
}

// No element at all: a lone move still counts (the toolkit's own test would say empty).
bool has_no_elements(const juce::Path &path) {
    juce::Path::Iterator it(path);
    return !it.next();
}

void append_shape(t_jgraphics *g, const juce::Path &shape) {
    g->path.addPath(shape, g->state->user);
}

// The toolkit arc of the ellipse around (xc, yc), joined to the path unless it is empty.
void add_arc(t_jgraphics *g, double xc, double yc, double rx, double ry, double a1, double a2) {
    // Must be read before the arc is added: it decides whether the arc starts a subpath of its own
    // or is joined by a line from the current point.
    const bool empty = has_no_elements(g->path);
    const bool mapped = !g->state->user.isIdentity();
    // addArc works in the path's own coordinates, so the path is taken back to user space, where
    // the ellipse is upright, and then mapped forward again with the arc in it. The points already
    // there return to their places only because inverse undoes user. With an identity matrix both
    // passes are skipped, which spares the points the float rounding.
    if (mapped) g->path.applyTransform(g->state->inverse);
    // Toolkit angles start at the top, those of the callers at the right, hence the added quarter
    // turn: an angle of 0 becomes 1.5708, the point (xc + rx, yc).
    g->path.addArc(static_cast<float>(xc - rx), static_cast<float>(yc - ry),
                   static_cast<float>(2.0 * rx), static_cast<float>(2.0 * ry),
                   static_cast<float>(a1 + kHalfPi), static_cast<float>(a2 + kHalfPi), empty);
    if (mapped) g->path.applyTransform(g->state->user);
}

// The span from a1 to a2 raised or lowered by whole turns into one turn, with a1 taken to one
// turn too: huge angles, whose float steps could not advance the toolkit's arc, draw as their
// remainders, and a non-finite one draws nothing.
bool arc_reduce(double &a1, double &a2, double sign) {
    if (!std::isfinite(a1) || !std::isfinite(a2)) return false;
    // The span is measured in the drawing direction. From 0 to -pi/2 with sign 1 it is -1.5708,
    // which the next step raises to 4.7124, three quarters of a turn; with sign -1 it is 1.5708
    // and stays.
    double span = sign * (a2 - a1);
    // The remainder is exact; subtracting whole turns computed from a huge quotient is not.
    if (span < 0) span = std::fmod(span, kTwoPi) + kTwoPi;
    // A forward span of more than one turn becomes one full turn and not its remainder: 0 to 5 pi
    // draws the whole ellipse, not half of it.
    span = std::clamp(span, 0.0, kTwoPi);
    // Only after the span is known may a1 be reduced, since the span needs the original pair. The
    // new a2 is then rebuilt from the reduced a1, so the two stay at most one turn apart.
    a1 = std::fmod(a1, kTwoPi);
    a2 = a1 + sign * span;
    return true;
}

void arc_positive(t_jgraphics *g, double xc, double yc, double rx, double ry, double a1,
                  double a2) {
    if (arc_reduce(a1, a2, 1.0)) add_arc(g, xc, yc, rx, ry, a1, a2);
}

// The false keeps the arc in the current subpath: the toolkit draws a line from the current point
// to the start of the arc, which has no length when the two coincide.
void corner(juce::Path &p, float x, float y, float w, float h, float from, float to) {
    p.addArc(x, y, w, h, from, to, false);
}

juce::Point<float> mapped(const juce::AffineTransform &c, double x, double y) {
    return juce::Point<float>(static_cast<float>(x), static_cast<float>(y)).transformedBy(c);
}

} // namespace

void jgraphics_new_path(t_jgraphics *g) {
    g->path.clear();
}

void jgraphics_close_path(t_jgraphics *g) {
    g->path.closeSubPath();
}

void jgraphics_move_to(t_jgraphics *g, double x, double y) {
    g->path.startNewSubPath(user_point(g, x, y));
}

void jgraphics_line_to(t_jgraphics *g, double x, double y) {
    g->path.lineTo(user_point(g, x, y));
}

void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3,
                        double y3) {
    g->path.cubicTo(user_point(g, x1, y1), user_point(g, x2, y2), user_point(g, x3, y3));
}

// The offset is added in user space and mapped together with the point, so under a scale of 2 an
// offset of 10 moves 20 units in the path.
void jgraphics_rel_move_to(t_jgraphics *g, double x, double y) {
    const auto c = current_user_point(g);
    jgraphics_move_to(g, c.x + x, c.y + y);
}

void jgraphics_rel_line_to(t_jgraphics *g, double x, double y) {
    const auto c = current_user_point(g);
    jgraphics_line_to(g, c.x + x, c.y + y);
}

// All three points are offsets from the current point before the call, not from one another, which
// is why it is read once.
void jgraphics_rel_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3,
                            double y3) {
    const auto c = current_user_point(g);
    jgraphics_curve_to(g, c.x + x1, c.y + y1, c.x + x2, c.y + y2, c.x + x3, c.y + y3);
}

// Either result pointer may be null when the caller wants only one coordinate.
void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y) {
    const auto c = current_user_point(g);
    if (x) *x = c.x;
    if (y) *y = c.y;
}

void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1,
                   double angle2) {
    arc_positive(g, xc, yc, radius, radius, angle1, angle2);
}

void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy,
                       double angle1, double angle2) {
    arc_positive(g, xc, yc, radiusx, radiusy, angle1, angle2);
}

// Runs from angle1 towards smaller angles: 0 to pi/2 has a span of -pi/2 in this direction,
// becomes 3 pi/2 and ends at -3 pi/2, the same point reached the other way round.
void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1,
                            double angle2) {
    if (arc_reduce(angle1, angle2, -1.0)) add_arc(g, xc, yc, radius, radius, angle1, angle2);
}

// The rectangle is a closed subpath of its own; unlike an arc it is not joined to the current
// point.
void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height) {
    juce::Path p;
    p.addRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                   static_cast<float>(height));
    append_shape(g, p);
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height) {
    juce::Path p;
    p.addEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                 static_cast<float>(height));
    append_shape(g, p);
}

void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height) {
    juce::Path p;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    p.startNewSubPath(fx + fw / 2.0f, fy);
    // Toolkit angle 0 is the top of the ellipse, the very point the subpath was started at, so no
    // stray line leads into the arc. For x 0 and width 10 that is x 5.
    p.addArc(fx, fy, fw, fh, 0.0f, kAngleFull, false);
    p.closeSubPath();
    append_shape(g, p);
}

// Goes clockwise from the left end of the top left corner. ovalwidth and ovalheight are the full
// size of the corner ellipses, not radii: with width 100 and ovalwidth 20 the top edge runs from x
// 10 to x 90.
void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height,
                                 double ovalwidth, double ovalheight) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The oval is cut to the side first and raised to 0 last, so that a negative oval or a
    // negative width still ends as 0.
    const float ow = std::max(std::min(static_cast<float>(ovalwidth), w), 0.0f);
    const float oh = std::max(std::min(static_cast<float>(ovalheight), h), 0.0f);
    const bool corners = ow > 0.0f && oh > 0.0f;
    juce::Path p;
    p.startNewSubPath(fx, fy + oh / 2.0f);
    if (corners) corner(p, fx, fy, ow, oh, kAngleLeft, kAngleFull);
    // The straight edge is left out when the ovals fill the whole side, because the arcs then
    // meet: with w and ow both 20 the first arc ends at x 10 and the next one starts there.
    if (w - ow > 0.0f) p.lineTo(fx + w - ow / 2.0f, fy);
    if (corners) corner(p, fx + w - ow, fy, ow, oh, 0.0f, kAngleRight);
    if (h - oh > 0.0f) p.lineTo(fx + w, fy + h - oh / 2.0f);
    if (corners) corner(p, fx + w - ow, fy + h - oh, ow, oh, kAngleRight, kAngleBottom);
    if (w - ow > 0.0f) p.lineTo(fx + ow / 2.0f, fy + h);
    if (corners) corner(p, fx, fy + h - oh, ow, oh, kAngleBottom, kAngleLeft);
    // Closing also draws the left edge, from the end of the last corner up to the starting point.
    p.closeSubPath();
    append_shape(g, p);
}

void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth,
                      double bodyheight, double cornersize, double arrowtipx, double arrowtipy,
                      t_atom_long, double, double arrowwidth) {
    // The toolkit puts the arrow on the side of the body that faces the tip.
    juce::Path p;
    const juce::Rectangle<float> body(static_cast<float>(bodyx), static_cast<float>(bodyy),
                                      static_cast<float>(bodywidth),
                                      static_cast<float>(bodyheight));
    const juce::Point<float> tip(static_cast<float>(arrowtipx), static_cast<float>(arrowtipy));
    // The second rectangle is the area the toolkit may use for the arrow. Joining the body with a
    // two by two square around the tip keeps the tip inside it wherever the caller puts it.
    p.addBubble(body, body.getUnion(juce::Rectangle<float>(tip, tip).expanded(1.0f)), tip,
                static_cast<float>(cornersize), static_cast<float>(arrowwidth));
    append_shape(g, p);
}

// The copy is independent of the context's later path calls. The caller owns it and gives it back
// with jgraphics_path_destroy; null means that memory ran out.
t_jpath *jgraphics_copy_path(t_jgraphics *g) {
    auto *p = new (std::nothrow) t_jpath;
    if (p) p->path = g->path;
    return p;
}

// The points are copied into the context's path, so the caller still owns the appended one. Null
// appends nothing.
void jgraphics_append_path(t_jgraphics *g, t_jpath *path) {
    if (path) append_shape(g, path->path);
}

// Gives a new path that is the outline of the stroke, to be filled, with mitred joints and butt
// ends. The thickness is in the units of p's own points, as no transform is applied, and p is not
// changed. The caller owns the result.
t_jpath *jgraphics_path_createstroked(t_jpath *p, double thickness) {
    if (!p) return nullptr;
    auto *out = new (std::nothrow) t_jpath;
    if (!out) return nullptr;
    juce::PathStrokeType(static_cast<float>(thickness), juce::PathStrokeType::mitered,
                         juce::PathStrokeType::butt)
        .createStrokedPath(out->path, p->path, {}, 1.0f);
    return out;
}

void jgraphics_path_destroy(t_jpath *path) {
    delete path;
}

// Replaces the whole path. The radius applies to points that are already mapped, so the user
// matrix does not scale it.
void jgraphics_path_roundcorners(t_jgraphics *g, double cornerRadius) {
    g->path = g->path.createPathWithRoundedCorners(static_cast<float>(cornerRadius));
}

// The point is mapped like the path's own points were, so the test takes place in path space under
// the current user matrix.
t_atom_long jgraphics_in_fill(t_jgraphics *g, double x, double y) {
    return g->path.contains(user_point(g, x, y), kHitTolerance) ? 1 : 0;
}

t_atom_long jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2,
                                           double y2) {
    const juce::Line<float> line(user_point(g, x1, y1), user_point(g, x2, y2));
    return g->path.intersectsLine(line, kHitTolerance) ? 1 : 0;
}

void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2) {
    // Seeds that the first segment replaces. A path without segments keeps them, so under an
    // identity matrix it reports 1e9 for x1 and y1 and -1e9 for x2 and y2: a first corner beyond
    // the second means there was nothing to measure.
    float minx = kExtentStart, miny = kExtentStart, maxx = -kExtentStart, maxy = -kExtentStart;
    for (juce::PathFlatteningIterator it(g->path, {}, kFlattenTolerance); it.next();) {
        // Both ends of each flattened segment count, because the start of a subpath shows up only
        // as the first end of its first segment.
        minx = std::min({minx, it.x1, it.x2});
        miny = std::min({miny, it.y1, it.y2});
        maxx = std::max({maxx, it.x1, it.x2});
        maxy = std::max({maxy, it.y1, it.y2});
    }
    float ax = minx, ay = miny, bx = minx + (maxx - minx), by = miny + (maxy - miny);
    // Only two opposite corners are mapped back, and they are not sorted afterwards. With a user
    // scale of -1, a path from -30 to -10 gives x1 30 and x2 10; under a rotation the corners do
    // not span the user space bounds.
    g->state->inverse.transformPoints(ax, ay, bx, by);
    if (x1) *x1 = ax;
    if (y1) *y1 = ay;
    if (x2) *x2 = bx;
    if (y2) *y2 = by;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: from x 0 with
// width 10 the point 10 is outside, so neighbouring rectangles do not both claim it. A width or
// height of 0 contains nothing.
t_atom_long jgraphics_ptinrect(double px, double py, double x, double y, double width,
                               double height) {
    return x <= px && px < x + width && y <= py && py < y + height;
}

t_atom_long jgraphics_ptinroundedrect(double px, double py, double x, double y, double width,
                                      double height, double ovalwidth, double ovalheight) {
    if (!jgraphics_ptinrect(px, py, x, y, width, height)) return 0;
    // Quick answers for the bands clear of the corners, first the upright one, then the level one.
    // With x 0, width 100 and ovalwidth 20 a px from 20 up to but not including 80 is inside
    // without building a path. The first comparison keeps the band out of use when the two corners
    // would overlap.
    if (width >= 2 * ovalwidth && x + ovalwidth <= px && px < x + width - ovalwidth) return 1;
    if (height >= 2 * ovalheight && y + ovalheight <= py && py < y + height - ovalheight) return 1;
    juce::Path p;
    p.addRoundedRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                          static_cast<float>(height), static_cast<float>(ovalwidth),
                          static_cast<float>(ovalheight));
    return p.contains(static_cast<float>(px), static_cast<float>(py), kHitTolerance) ? 1 : 0;
}

void jgraphics_diagonal_line_fill(t_jgraphics *g, double pixels, double, double y, double width,
                                  double height) {
    jgraphics_save(g);
    // One unit now equals the width, so sizes given in pixels are divided by it. For pixels 2,
    // width 100 and height 50 the line width is 0.02, the step 0.05 and the limit 4, about 80
    // lines.
    jgraphics_scale(g, width, width);
    jgraphics_set_line_width(g, pixels / width);
    const double step = 2.5 * pixels / width;
    const double limit = std::max(2.0 * height / width, 2.0 * width / height);
    // The test of step stops the loop from running forever when pixels is 0 or negative.
    for (double s = 0.0; step > 0.0 && s < limit; s += step) {
        jgraphics_move_to(g, s, y);
        const auto c = current_user_point(g);
        jgraphics_line_to(g, c.x - height / width, c.y + height / width);
        jgraphics_stroke_path(g, 1.0);
        // Drops the line just stroked; otherwise the next stroke would draw it again.
        jgraphics_new_path(g);
    }
    jgraphics_restore(g);
}

// Maps two opposite corners only, so the result stays upright even under a rotation. The size is
// rounded from the unrounded difference of the corners, not from their rounded positions.
void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width,
                                   double height) {
    const juce::AffineTransform c = jgraphics_combined(g);
    const auto p = mapped(c, x, y), q = mapped(c, x + width, y + height);
    juce::Graphics &tg = jgraphics_toolkit(g);
    tg.setColour(g->state->fastcolor);
    tg.fillRect(jgraphics_round(p.x), jgraphics_round(p.y), jgraphics_round(q.x - p.x),
                jgraphics_round(q.y - p.y));
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double border) {
    const juce::AffineTransform c = jgraphics_combined(g);
    const auto p = mapped(c, x, y), q = mapped(c, x + width, y + height);
    // A point one border inside the corner is mapped as well, so the border grows with the matrix:
    // under a scale of 2 a border of 1 is drawn 2 wide. Only its x distance is used.
    const auto b = mapped(c, x + border, y + border);
    juce::Graphics &tg = jgraphics_toolkit(g);
    tg.setColour(g->state->fastcolor);
    tg.drawRect(jgraphics_round(p.x), jgraphics_round(p.y), jgraphics_round(q.x - p.x),
                jgraphics_round(q.y - p.y), jgraphics_round(b.x - p.x));
}

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2,
                              double linewidth) {
    const juce::AffineTransform c = jgraphics_combined(g);
    const auto a = mapped(c, x1, y1), b = mapped(c, x2, y2);
    // The width is mapped the same way, through a point moved by linewidth on both axes. Unlike
    // the fast rectangles, the line keeps its unrounded ends.
    const auto w = mapped(c, x1 + linewidth, y1 + linewidth);
    juce::Graphics &tg = jgraphics_toolkit(g);
    tg.setColour(g->state->fastcolor);
    tg.drawLine(a.x, a.y, b.x, b.y, w.x - a.x);
}
