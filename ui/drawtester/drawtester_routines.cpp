// drawtester routines: the thirty demonstration drawings of the box "jgraphics_tester" and the
// two that draw its loaded image or SVG drawing; most draw in the unit square scaled to the box.
#include <cmath>

#include "ui/drawtester/drawtester.h"

namespace {

// Draws the demonstration pictures and hands them out as function pointers: a caller picks one by
// index, or takes the image or SVG routine, and calls it with a context and a size. Many routines
// first scale the context through unit(), so their coordinates run from 0 to 1 across the box; the
// others work directly in the box's own units. The image and SVG routines read two pointers that
// drawtester_set_current must have set beforehand. Surfaces, patterns, fonts and layouts made
// while painting are destroyed before the routine returns, except the strip chart, which carries
// its picture from one paint to the next.
constexpr double kDrawtesterPi = 3.14159265358979323846;
// A width in unit-square coordinates, so it grows with the box: at a scale of 200 it comes to 8.
constexpr double kUnitLine = 0.04;

// Borrowed pointers: the routines read them and do not destroy them, and a null one makes its
// routine draw nothing.
t_jsurface *g_drawtester_image = nullptr;
t_jsvg *g_drawtester_svg = nullptr;
t_jsurface *g_drawtester_strip = nullptr; // the strip chart, kept for the process
// The row of the next mark in the strip chart. It moves down by one at each paint and wraps at the
// strip's height.
t_atom_long g_drawtester_strip_row = 0;

// The scale multiplies whatever transform the context already has, so this is called once, before
// any coordinates in the range 0 to 1 are used. Routines that want another pen set the width again
// afterwards.
void unit(t_jgraphics *g, double w, double h) {
    jgraphics_scale(g, w, h);
    jgraphics_set_line_width(g, kUnitLine);
}

void rgba(t_jgraphics *g, double r, double gr, double b, double a) {
    jgraphics_set_source_rgba(g, r, gr, b, a);
}

void black(t_jgraphics *g) {
    rgba(g, 0, 0, 0, 1);
}

void line(t_jgraphics *g, double x1, double y1, double x2, double y2) {
    jgraphics_move_to(g, x1, y1);
    jgraphics_line_to(g, x2, y2);
}

// The square is centred on the origin, not on the box, so only its lower right quarter falls
// inside: the visible edges run along x = 0.5 and y = 0.5.
void r_square(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_rectangle(g, -0.5, -0.5, 1, 1);
    jgraphics_stroke(g);
}

// Both variants share the angles 45 and 180 degrees. The plain arc goes through the 135 degrees
// between them, the negative one through the other 225. The red dot and the two radii then mark
// the centre and the arc's ends.
void arc_demo(t_jgraphics *g, double w, double h, bool negative) {
    unit(g, w, h);
    const double a1 = kDrawtesterPi / 4, a2 = kDrawtesterPi;
    if (negative)
        jgraphics_arc_negative(g, 0.5, 0.5, 0.4, a1, a2);
    else
        jgraphics_arc(g, 0.5, 0.5, 0.4, a1, a2);
    jgraphics_stroke(g);
    rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_arc(g, 0.5, 0.5, 0.05, 0, 2 * kDrawtesterPi);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.03);
    // The ends come from centre plus radius times cosine and sine: 45 degrees gives about (0.783,
    // 0.783), and 180 degrees gives (0.1, 0.5).
    line(g, 0.5, 0.5, 0.5 + 0.4 * std::cos(a1), 0.5 + 0.4 * std::sin(a1));
    line(g, 0.5, 0.5, 0.5 + 0.4 * std::cos(a2), 0.5 + 0.4 * std::sin(a2));
    jgraphics_stroke(g);
}

void r_arc(t_jgraphics *g, double w, double h) {
    arc_demo(g, w, h, false);
}

void r_arc_negative(t_jgraphics *g, double w, double h) {
    arc_demo(g, w, h, true);
}

// Four curves join the middles of the sides. Both control points of a curve lie on the same
// corner, which pulls it outwards: the first passes (0.85, 0.15) halfway on its way from (0.5,
// 0.1) to (0.9, 0.5).
void r_curved_square(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_curve_to(g, 0.9, 0.1, 0.9, 0.1, 0.9, 0.5);
    jgraphics_curve_to(g, 0.9, 0.9, 0.9, 0.9, 0.5, 0.9);
    jgraphics_curve_to(g, 0.1, 0.9, 0.1, 0.9, 0.1, 0.5);
    jgraphics_curve_to(g, 0.1, 0.1, 0.1, 0.1, 0.5, 0.1);
    jgraphics_close_path(g);
    rgba(g, 0.5, 0.5, 1, 1);
    // The preserving fill keeps the path for the stroke below; a plain fill would consume it and
    // leave nothing to outline.
    jgraphics_fill_preserve(g);
    rgba(g, 0.5, 0, 0, 0.5);
    jgraphics_stroke(g);
}

// Shows a curve with its construction: the red lines join each end to its own control point, (0.1,
// 0.5) to (0.4, 0.9) and (0.9, 0.5) to (0.6, 0.1).
void r_curve(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.4, 0.9, 0.6, 0.1, 0.9, 0.5);
    jgraphics_stroke(g);
    jgraphics_set_line_width(g, 0.03);
    rgba(g, 1, 0.2, 0.2, 0.6);
    line(g, 0.1, 0.5, 0.4, 0.9);
    line(g, 0.6, 0.1, 0.9, 0.5);
    jgraphics_stroke(g);
}

// Only builds the path and leaves it open at (0.5, 0.5), so the caller decides whether to close it
// back to (0.5, 0.1) and how to paint it. The relative line goes from (0.9, 0.9) to (0.5, 0.9).
void first_shape(t_jgraphics *g) {
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
}

// Expects a finished path in the context. The fill has to keep it, because the stroke uses the
// same path and then clears it.
void fill_blue_stroke_black(t_jgraphics *g) {
    rgba(g, 0, 0, 1, 1);
    jgraphics_fill_preserve(g);
    black(g);
    jgraphics_stroke(g);
}

void r_two_shapes(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    first_shape(g);
    jgraphics_close_path(g);
    // This move starts a second subpath, a diamond through (0.25, 0.1), (0.45, 0.3), (0.25, 0.5)
    // and (0.05, 0.3). Both shapes stay in one path and are painted by a single fill and stroke.
    jgraphics_move_to(g, 0.25, 0.1);
    jgraphics_rel_line_to(g, 0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, -0.2);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

void r_one_shape(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    first_shape(g);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

// A vertical ramp, white at the top and black at the bottom, lies behind a disc with a radial
// gradient. The off-centre circles of that gradient make the disc look like a lit ball.
void r_gradients(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source(g, p);
    jgraphics_fill(g);
    // Destroyed after the fill that uses it and before p is reused for the radial pattern, or the
    // first pattern would be lost.
    jgraphics_pattern_destroy(p);
    p = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, p);
    jgraphics_arc(g, 0.5, 0.5, 0.3, 0, 2 * kDrawtesterPi);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
}

// Looks the file up and loads it anew at each call. The caller owns the surface it gets and must
// destroy it; on failure an error is posted and null comes back.
t_jsurface *prototype_image() {
    char name[] = "prototypes1.png";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_jsurface *s = locatefile_extended(name, &path, &type, nullptr, 0) == 0
                        ? jgraphics_image_surface_create_from_file(name, path)
                        : nullptr;
    if (!s) error("can't find prototypes1.png");
    return s;
}

// Transforms act on points in reverse order of the calls: the centre is moved to the origin,
// turned there and moved back. The point (0.5, 0.5) therefore stays put, while at 45 degrees the
// corner (0, 0) lands at about (0.5, -0.207).
void about_centre(t_jgraphics *g, double angle) {
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, angle);
    jgraphics_translate(g, -0.5, -0.5);
}

void r_image_rotated(t_jgraphics *g, double w, double h) {
    t_jsurface *s = prototype_image();
    if (!s) return;
    unit(g, w, h);
    about_centre(g, kDrawtesterPi / 4);
    // Brings the image's pixel size down to one unit each way, so a 200 x 100 image also fills the
    // unit square.
    jgraphics_scale(g, 1.0 / static_cast<double>(jgraphics_image_surface_get_width(s)),
                    1.0 / static_cast<double>(jgraphics_image_surface_get_height(s)));
    jgraphics_set_source_surface(g, s, 0, 0);
    jgraphics_paint(g);
    jgraphics_surface_destroy(s);
}

void r_image_pattern(t_jgraphics *g, double w, double h) {
    t_jsurface *s = prototype_image();
    if (!s) return;
    unit(g, w, h);
    about_centre(g, kDrawtesterPi / 4);
    // Shrinks about the centre by the square root of two, so that the turned square fits in the
    // box: its corner (0, 0) ends at (0.5, 0) instead of above the edge.
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_scale(g, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0));
    jgraphics_translate(g, -0.5, -0.5);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_pattern_set_extend(p, JGRAPHICS_EXTEND_REPEAT);
    // The pattern's matrix leads from drawing coordinates to image pixels, so a larger factor
    // gives smaller copies. One unit spans five image widths and heights, which the repeat mode
    // fills with 5 x 5 tiles.
    jgraphics_pattern_scale(p, 5.0 * static_cast<double>(jgraphics_image_surface_get_width(s)),
                            5.0 * static_cast<double>(jgraphics_image_surface_get_height(s)));
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

void r_open_path(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    first_shape(g);
    jgraphics_stroke(g);
}

// The cap is applied when a line is stroked, so the three lines are stroked one by one. Round and
// square caps add half the width, 0.06, and reach from 0.14 to 0.86; the thin red lines show where
// the paths really end.
void r_caps(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.12);
    const t_atom_long caps[] = {JGRAPHICS_LINE_CAP_BUTT, JGRAPHICS_LINE_CAP_ROUND,
                                JGRAPHICS_LINE_CAP_SQUARE};
    for (int i = 0; i < 3; i++) {
        jgraphics_set_line_cap(g, caps[i]);
        line(g, 0.25 * (i + 1), 0.2, 0.25 * (i + 1), 0.8);
        jgraphics_stroke(g);
    }
    jgraphics_set_line_width(g, 0.01);
    rgba(g, 1, 0.2, 0.2, 1);
    for (int i = 0; i < 3; i++)
        line(g, 0.25 * (i + 1), 0.2, 0.25 * (i + 1), 0.8);
    jgraphics_stroke(g);
}

void r_joins(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.16);
    const t_atom_long joins[] = {JGRAPHICS_LINE_JOIN_MITER, JGRAPHICS_LINE_JOIN_BEVEL,
                                 JGRAPHICS_LINE_JOIN_ROUND};
    for (int i = 0; i < 3; i++) {
        jgraphics_move_to(g, 0.3, 0.33 + 0.3 * i);
        jgraphics_rel_line_to(g, 0.2, -0.2);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        // The join may be set after the path is built, because it takes effect at the stroke. The
        // three corners peak at y = 0.13, 0.43 and 0.73.
        jgraphics_set_line_join(g, joins[i]);
        jgraphics_stroke(g);
    }
}

void r_dashes(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    // Lengths alternate between drawn and skipped: 0.2 on, 0.05 off, 0.05 on, 0.05 off, repeating
    // after 0.35.
    const double dashes[] = {0.2, 0.05, 0.05, 0.05};
    jgraphics_set_dash(g, dashes, 4, 0);
    first_shape(g);
    jgraphics_stroke(g);
}

// The lines reach far beyond the box to exercise clipping. The first runs from y = -50 to 50,
// which in a box 200 high means -10000 to 10000; the last runs from -80 to 80.
void r_long_lines(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    const double colours[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; i++) {
        line(g, 0.1 * (i + 1), -50.0 - 10 * i, 0.1 * (i + 1), 50.0 + 10 * i);
        rgba(g, colours[i][0], colours[i][1], colours[i][2], 1);
        jgraphics_stroke(g);
    }
}

void r_three_lines(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.12);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    for (double y : {0.3, 0.5, 0.7})
        line(g, 0.2, y, 0.8, y);
    jgraphics_stroke(g);
}

// One continuous path draws the T: it goes right to 0.7, back to the middle and then down. The
// round join makes the reversal at 0.7 look like a round cap.
void r_tee(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.22);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_set_line_join(g, JGRAPHICS_LINE_JOIN_ROUND);
    jgraphics_move_to(g, 0.3, 0.3);
    jgraphics_line_to(g, 0.7, 0.3);
    jgraphics_line_to(g, 0.5, 0.3);
    jgraphics_line_to(g, 0.5, 0.7);
    jgraphics_stroke(g);
}

void r_clock(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    rgba(g, 1, 1, 1, 1);
    jgraphics_paint(g);
    jgraphics_set_line_width(g, 0.1);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    black(g);
    jgraphics_arc(g, 0.5, 0.5, 0.4, 0, 2 * kDrawtesterPi);
    jgraphics_stroke(g);
    rgba(g, 1, 1, 1, 0.6);
    // The angle is negative because y grows downwards: minus 60 degrees puts the dot at about
    // (0.7, 0.154), the place of one o'clock.
    jgraphics_arc(g, 0.5 + 0.4 * std::cos(-kDrawtesterPi / 3),
                  0.5 + 0.4 * std::sin(-kDrawtesterPi / 3), 0.05, 0, 2 * kDrawtesterPi);
    jgraphics_fill(g);
    rgba(g, 0.2, 0.2, 1, 0.6);
    line(g, 0.5, 0.5, 0.5, 0.1);
    line(g, 0.5, 0.5, 0.7, 0.5);
    jgraphics_stroke(g);
}

void group_body(t_jgraphics *g) {
    jgraphics_rectangle(g, 0.2, 0.2, 0.6, 0.6);
    rgba(g, 0, 1, 0, 1);
    jgraphics_fill_preserve(g);
    rgba(g, 0, 0, 1, 1);
    jgraphics_stroke(g);
}

// The body is drawn opaque into a group and then painted once at half strength. Fading the fill
// and the outline separately would let the green show through the inner half of the blue line.
void r_group(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    rgba(g, 1, 0, 0, 1);
    jgraphics_paint(g);
    jgraphics_push_group(g);
    group_body(g);
    jgraphics_pop_group_to_source(g);
    jgraphics_paint_with_alpha(g, 0.5);
}

// The size is cut to whole pixels and is at least 1 x 1: 120.7 becomes 120 and 0 becomes 1. The
// caller owns the surface.
t_jsurface *box_surface(double w, double h) {
    return jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32,
                                          static_cast<t_atom_long>(std::max(1.0, w)),
                                          static_cast<t_atom_long>(std::max(1.0, h)));
}

// Gets the effect of r_group with an off-screen surface of its own. Here g stays unscaled, since
// the surface already has the box's size and only its own context works in the unit square.
void r_surface_group(t_jgraphics *g, double w, double h) {
    t_jsurface *s = box_surface(w, h);
    t_jgraphics *sg = jgraphics_create(s);
    unit(sg, w, h);
    group_body(sg);
    // The surface's context is finished before the surface is used as a pattern.
    jgraphics_destroy(sg);
    rgba(g, 1, 0, 0, 1);
    jgraphics_paint(g);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_set_source(g, p);
    jgraphics_paint_with_alpha(g, 0.5);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

// Works in box units with two fixed 100 x 100 squares in opposite corners. Under the even-odd rule
// an overlap counts twice and stays empty: in a 150 x 150 box that is the area from 50 to 100 each
// way.
void r_two_squares(t_jgraphics *g, double w, double h) {
    jgraphics_set_fill_rule(g, JGRAPHICS_FILL_RULE_EVEN_ODD);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_rectangle(g, w - 100, h - 100, 100, 100);
    rgba(g, 0.2, 0.8, 0, 1);
    jgraphics_fill(g);
}

void r_hatched(t_jgraphics *g, double w, double h) {
    t_jsurface *s = box_surface(w, h);
    t_jgraphics *sg = jgraphics_create(s);
    jgraphics_scale(sg, w, w);
    jgraphics_set_line_width(sg, 5.0 / w);
    black(sg);
    // Starts at -1 because each line moves one unit right on its way down; starting at 0 would
    // leave the lower left half bare.
    for (double d = -1; d < 2; d += 12.5 / w)
        line(sg, d, 0, d + 1, 1);
    jgraphics_stroke(sg);
    jgraphics_destroy(sg);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_rectangle_rounded(g, 0, 0, w, h, w, h);
    jgraphics_set_source(g, p);
    jgraphics_fill_preserve(g);
    black(g);
    jgraphics_set_line_width(g, 2);
    jgraphics_stroke(g);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

// Compares line placement on the pixel grid. With w = 200 the line at 100.5 covers pixel column
// 100 exactly, while the one at 110 straddles columns 109 and 110.
void r_pixel_lines(t_jgraphics *g, double w, double h) {
    jgraphics_set_line_width(g, 1);
    black(g);
    line(g, w / 2 + 0.5, 0, w / 2 + 0.5, h);
    line(g, w / 2 + 10, 0, w / 2 + 10, h);
    line(g, w / 2 + 10, 0, w / 2 + 100, h);
    line(g, w / 2 - 10.5, 0, w / 2 - 100.5, h);
    jgraphics_stroke(g);
}

void r_pixels(t_jgraphics *g, double w, double h) {
    constexpr int side = 256;
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, side, side);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            jgraphics_image_surface_set_pixel(s, x, y, {x / 255.0, y / 255.0, 0.5, 1});
    jgraphics_image_surface_draw(g, s, {0, 0, side, side}, {0, 0, w, h});
    jgraphics_surface_destroy(s);
}

void r_text_grid(t_jgraphics *g, double w, double h) {
    const t_atom_long justifications[] = {9, 33, 17, 12, 36, 20, 10, 34, 18};
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    t_jtextlayout *layout = jtextlayout_create();
    const t_jrgba text = {0, 0, 0, 1};
    jgraphics_set_line_width(g, 1);
    for (int i = 0; i < 9; i++) {
        // The remainder gives the column and the integer quotient the row: i = 5 is column 2, row
        // 1. The one layout is refilled for each cell.
        double cx = (i % 3) * w / 3, cy = (i / 3) * h / 3;
        black(g);
        jgraphics_rectangle(g, cx, cy, w / 3, h / 3);
        jgraphics_stroke(g);
        jtextlayout_set(layout, "testing the textlayout stuff", font, cx, cy, w / 3, h / 3,
                        justifications[i], 0);
        jtextlayout_settextcolor(layout, &text);
        jtextlayout_draw(layout, g);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// The strip takes its size from the first paint and is stretched to the box later on. It is shared
// by whichever boxes paint this routine, and each paint advances it one step.
void r_strip_chart(t_jgraphics *g, double w, double h) {
    if (!g_drawtester_strip) {
        g_drawtester_strip = box_surface(w, h);
        t_jgraphics *sg = jgraphics_create(g_drawtester_strip);
        rgba(sg, 0.7, 0.7, 0.7, 1);
        jgraphics_paint(sg);
        jgraphics_destroy(sg);
    }
    t_atom_long sw = jgraphics_image_surface_get_width(g_drawtester_strip);
    t_atom_long sh = jgraphics_image_surface_get_height(g_drawtester_strip);
    // Moves the picture one pixel to the right, so that column 0 can be repainted with a light
    // background and one dark mark.
    jgraphics_image_surface_scroll(g_drawtester_strip, 0, 0, sw, sh, 1, 0, nullptr);
    for (t_atom_long y = 0; y < sh; y++)
        jgraphics_image_surface_set_pixel(g_drawtester_strip, 0, y, {0.9, 0.9, 0.9, 1});
    jgraphics_image_surface_set_pixel(g_drawtester_strip, 0, g_drawtester_strip_row % sh,
                                      {0.3, 0.3, 0.3, 1});
    g_drawtester_strip_row = (g_drawtester_strip_row + 1) % sh;
    jgraphics_image_surface_draw(g, g_drawtester_strip,
                                 {0, 0, static_cast<double>(sw), static_cast<double>(sh)},
                                 {0, 0, w, h});
}

void r_letter(t_jgraphics *g, double, double) {
    rgba(g, 0.7, 0.7, 0.7, 1);
    jgraphics_set_line_width(g, 2);
    jgraphics_select_font_face(g, "Arial", 0, 1);
    jgraphics_set_font_size(g, 8);
    jgraphics_move_to(g, 5, 13);
    jgraphics_show_text(g, "f");
}

// The stroke is centred on the outline, so 25 of its 50 units lie outside the rectangle: with w =
// 300 the rectangle spans 50 to 250 and the ink 25 to 275.
void r_thick_rounded(t_jgraphics *g, double w, double h) {
    black(g);
    jgraphics_set_line_width(g, 50);
    jgraphics_rectangle_rounded(g, 50, 50, w - 100, h - 100, 10, 10);
    jgraphics_stroke(g);
}

void r_text_twice(t_jgraphics *g, double w, double h) {
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    t_jtextlayout *layout = jtextlayout_create();
    const t_jrgba text = {0, 0, 0, 1};
    jtextlayout_set(layout, "herding cats", font, 0, 0, w, h / 2, 36, 0);
    jtextlayout_settextcolor(layout, &text);
    jtextlayout_draw(layout, g);
    // Moves the origin instead of setting the layout again, so the same layout is drawn in the
    // lower half.
    jgraphics_translate(g, 0, h / 2);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void r_oval_and_line(t_jgraphics *g, double w, double h) {
    jgraphics_scale(g, 0.5, 0.5);
    jgraphics_oval(g, 0, 0, w, h);
    rgba(g, 1, 0, 0, 1);
    jgraphics_stroke(g);
    line(g, w, 0, 0, h);
    rgba(g, 0, 1, 0, 1);
    jgraphics_stroke(g);
}

void r_image(t_jgraphics *g, double w, double h) {
    if (!g_drawtester_image) return;
    unit(g, w, h);
    jgraphics_scale(
        g, 1.0 / static_cast<double>(jgraphics_image_surface_get_width(g_drawtester_image)),
        1.0 / static_cast<double>(jgraphics_image_surface_get_height(g_drawtester_image)));
    jgraphics_set_source_surface(g, g_drawtester_image, 0, 0);
    jgraphics_paint(g);
}

void r_svg(t_jgraphics *g, double w, double h) {
    if (!g_drawtester_svg) return;
    double sw = 0, sh = 0;
    jsvg_get_size(g_drawtester_svg, &sw, &sh);
    // The sizes are divisors below, so an empty drawing or box ends here, before the context is
    // changed.
    if (sw <= 0 || sh <= 0 || h <= 0) return;
    jgraphics_scale(g, h, h);
    jgraphics_set_line_width(g, kUnitLine);
    // Together with the scale by h this makes each copy h x h, whatever the drawing's proportions:
    // a 50 x 20 drawing in a box 100 high is scaled by 2 and 5.
    jgraphics_scale(g, 1 / sw, 1 / sh);
    // The cast cuts the fraction: w = 400 and h = 100 give 400 / 105 + 1, about 4.8, so 4 copies.
    long copies = static_cast<long>(w / (h + 5) + 1);
    for (long i = 0; i < copies; i++) {
        jsvg_render(g_drawtester_svg, g);
        // The step is in the drawing's own units, after scaling: for a width of 50 and h = 100, 55
        // units come to 110 in the box.
        jgraphics_translate(g, sw + 5, 0);
    }
}

// An entry's position is the index that callers pass, so reordering changes which drawing a number
// selects. Too few entries would leave null pointers at the end.
constexpr t_drawtester_routine kDrawtesterTable[kDrawtesterRoutines] = {
    r_square,    r_arc,           r_arc_negative,  r_curved_square, r_curve,       r_two_shapes,
    r_one_shape, r_gradients,     r_image_rotated, r_image_pattern, r_open_path,   r_caps,
    r_joins,     r_dashes,        r_long_lines,    r_three_lines,   r_tee,         r_clock,
    r_group,     r_surface_group, r_two_squares,   r_hatched,       r_pixel_lines, r_pixels,
    r_text_grid, r_strip_chart,   r_letter,        r_thick_rounded, r_text_twice,  r_oval_and_line,
};

} // namespace

// An index outside 0 to 29 gives null, which the caller must check before calling.
t_drawtester_routine drawtester_routine(int index) {
    return index >= 0 && index < kDrawtesterRoutines ? kDrawtesterTable[index] : nullptr;
}

t_drawtester_routine drawtester_image_routine() {
    return r_image;
}

t_drawtester_routine drawtester_svg_routine() {
    return r_svg;
}

// Stores the pointers without taking ownership. Passing null for both makes the image and SVG
// routines return at once.
void drawtester_set_current(t_jsurface *image, t_jsvg *svg) {
    g_drawtester_image = image;
    g_drawtester_svg = svg;
}
