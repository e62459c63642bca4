// path tests: arcs and their angle rules, shapes, hit tests, extents, copies, fast drawing and
// the sources filled through paths.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "tests/graphics/graphics_test_support.h"

namespace {

constexpr double kPi = juce::MathConstants<double>::pi;

// Reads the point in user coordinates. The tolerance is needed because the toolkit's path stores
// its points as floats.
void expect_point(t_jgraphics *g, double x, double y) {
    double cx = 0, cy = 0;
    jgraphics_get_current_point(g, &cx, &cy);
    EXPECT_NEAR(cx, x, 1e-3);
    EXPECT_NEAR(cy, y, 1e-3);
}

// Fills e with left, top, right and bottom, not a width and height: the rectangle (1, 2, 3, 4)
// gives 1, 2, 4, 6. The array reference makes the compiler insist on four elements.
void extents(t_jgraphics *g, double (&e)[4]) {
    jgraphics_fill_extents(g, &e[0], &e[1], &e[2], &e[3]);
}

// Angles grow from positive x towards positive y, which is downward on the surface, so a quarter
// turn of radius 10 runs from (10, 0) to (0, 10). With no current point the arc opens its own
// subpath.
TEST(JgraphicsPath, ArcsRunFromTheirFirstAngleTowardsPositiveY) {
    Canvas c;
    jgraphics_arc(c.g, 0, 0, 10, 0, kPi / 2);
    t_jpath *p = jgraphics_copy_path(c.g);
    // The iterator refers to the copied path, so the copy is destroyed only after the last element
    // has been read.
    juce::Path::Iterator it(p->path);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_NEAR(it.x1, 10, 1e-3);
    EXPECT_NEAR(it.y1, 0, 1e-3);
    jgraphics_path_destroy(p);
    expect_point(c.g, 0, 10);

    jgraphics_new_path(c.g);
    jgraphics_move_to(c.g, 20, 0);
    jgraphics_arc(c.g, 0, 0, 10, 0, kPi / 2);
    double e[4];
    extents(c.g, e);
    EXPECT_NEAR(e[2], 20, 1e-3); // joined to (20, 0) by a line

    jgraphics_new_path(c.g);
    // An end below the start is raised by whole turns until it no longer is: 0 becomes 4 pi. The
    // arc then passes through negative y, giving the box from (10, 10) to (30, 20).
    jgraphics_arc(c.g, 20, 20, 10, 3 * kPi, 0); // 3 pi to 4 pi: the upper half
    extents(c.g, e);
    EXPECT_NEAR(e[0], 10, 1e-2);
    EXPECT_NEAR(e[1], 10, 1e-2);
    EXPECT_NEAR(e[2], 30, 1e-2);
    EXPECT_NEAR(e[3], 20, 1e-2);

    jgraphics_new_path(c.g);
    // The negative arc lowers its end instead, from pi / 2 to -3 pi / 2. It still finishes at the
    // point for pi / 2, which is (20, 30).
    jgraphics_arc_negative(c.g, 20, 20, 10, 0, kPi / 2); // three quarters through negative y
    extents(c.g, e);
    EXPECT_NEAR(e[1], 10, 1e-2);
    EXPECT_NEAR(e[3], 30, 1e-2);
    expect_point(c.g, 20, 30);
}

// Near 1.61e32 neighbouring doubles are about 1.8e16 apart, so adding or taking away 2 pi has no
// effect and a loop correcting by single turns would never end. The result must stay within the
// circle's box, 10 to 30 each way.
TEST(JgraphicsPath, HugeAnglesDrawAtMostOneTurn) {
    Canvas c(40, 40);
    for (double huge : {1.61e32, -1.61e32, 1e300, -1e300}) {
        for (bool negative : {false, true}) {
            // Without this the extents would also include the arcs of earlier rounds.
            jgraphics_new_path(c.g);
            if (negative)
                jgraphics_arc_negative(c.g, 20, 20, 10, huge, 0);
            else
                jgraphics_arc(c.g, 20, 20, 10, huge, 0);
            double e[4];
            extents(c.g, e);
            for (double v : e) {
                EXPECT_GE(v, 10 - 1e-2) << huge << (negative ? " negative" : "");
                EXPECT_LE(v, 30 + 1e-2) << huge << (negative ? " negative" : "");
            }
        }
    }
}

// The first half scales a circle, the second asks for unequal radii directly.
TEST(JgraphicsPath, ArcsFollowTheUserTransform) {
    Canvas c(60, 60);
    jgraphics_scale(c.g, 2, 1);
    jgraphics_arc(c.g, 10, 20, 10, 0, 2 * kPi);
    // The copy keeps the points as the scale placed them. Appended again under the identity matrix
    // it shows its device size: user x from 0 to 20 has become 0 to 40, while the height stays 20.
    t_jpath *copy = jgraphics_copy_path(c.g);
    jgraphics_identity_matrix(c.g);
    jgraphics_new_path(c.g);
    jgraphics_append_path(c.g, copy);
    jgraphics_path_destroy(copy);
    double e[4];
    extents(c.g, e);
    EXPECT_NEAR(e[2] - e[0], 40, 1e-2); // twice as wide as high
    EXPECT_NEAR(e[3] - e[1], 20, 1e-2);
    jgraphics_new_path(c.g);
    jgraphics_ovalarc(c.g, 30, 30, 20, 5, 0, 2 * kPi);
    extents(c.g, e);
    EXPECT_NEAR(e[2] - e[0], 40, 1e-2);
    EXPECT_NEAR(e[3] - e[1], 10, 1e-2);
}

TEST(JgraphicsPath, ShapesAndRoundedRectangles) {
    Canvas c(40, 40);
    double e[4];
    // Corners wider than the shape are limited to it. Point (1, 1) is then outside, as 0.9 squared
    // plus 0.8 squared is 1.45, more than 1.
    jgraphics_rectangle_rounded(c.g, 0, 0, 20, 10, 40, 40); // corners larger: an ellipse
    extents(c.g, e);
    EXPECT_NEAR(e[2], 20, 1e-2);
    EXPECT_NEAR(e[3], 10, 1e-2);
    EXPECT_EQ(jgraphics_in_fill(c.g, 10, 5), 1);
    EXPECT_EQ(jgraphics_in_fill(c.g, 1, 1), 0);
    jgraphics_new_path(c.g);
    jgraphics_rectangle_rounded(c.g, 0, 0, 20, 10, 0, 0);
    EXPECT_EQ(jgraphics_in_fill(c.g, 0.5, 0.5), 1);
    // Filling also empties the path. The ellipse below therefore stands alone, and the line along
    // y 0 meets nothing.
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(0, 0), kOpaqueBlack);
    EXPECT_EQ(c.at(19, 9), kOpaqueBlack);
    jgraphics_ellipse(c.g, 20, 20, 20, 20);
    EXPECT_EQ(jgraphics_in_fill(c.g, 30, 30), 1);
    EXPECT_EQ(jgraphics_in_fill(c.g, 21, 21), 0);
    EXPECT_EQ(jgraphics_path_intersects_line(c.g, 0, 30, 40, 30), 1);
    EXPECT_EQ(jgraphics_path_intersects_line(c.g, 0, 0, 10, 0), 0);
    jgraphics_new_path(c.g);
    jgraphics_oval(c.g, 0, 0, 10, 10);
    extents(c.g, e);
    EXPECT_NEAR(e[2], 10, 1e-2);
    jgraphics_new_path(c.g);
    // The body ends at y 15, but the extents reach down to 30, where the arrow's tip is.
    jgraphics_bubble(c.g, 5, 5, 20, 10, 3, 15, 30, 2, 0.5, 6);
    extents(c.g, e);
    EXPECT_NEAR(e[3], 30, 1e-2);
}

// The left and top edges belong to a rectangle and the right edge does not, so x 10 misses a width
// of 10. In the rounded version (0, 0) is cut away by the corner, but (10, 0) lies on the straight
// part of the top edge.
TEST(JgraphicsPath, PointTests) {
    EXPECT_EQ(jgraphics_ptinrect(0, 0, 0, 0, 10, 10), 1);
    EXPECT_EQ(jgraphics_ptinrect(10, 5, 0, 0, 10, 10), 0);
    EXPECT_EQ(jgraphics_ptinroundedrect(0, 0, 0, 0, 20, 20, 8, 8), 0); // a corner
    EXPECT_EQ(jgraphics_ptinroundedrect(10, 10, 0, 0, 20, 20, 8, 8), 1);
    EXPECT_EQ(jgraphics_ptinroundedrect(10, 0, 0, 0, 20, 20, 8, 8), 1); // the band
    EXPECT_EQ(jgraphics_ptinroundedrect(30, 10, 0, 0, 20, 20, 8, 8), 0);
}

TEST(JgraphicsPath, ExtentsAreInUserCoordinates) {
    Canvas c;
    double e[4];
    // An empty path answers an inverted box, with the minimum at 1e9 and the maximum at -1e9, and
    // not zeros that would look like a point at the origin.
    extents(c.g, e);
    EXPECT_EQ(e[0], 1e9);
    EXPECT_EQ(e[2], -1e9);
    // The translation must not show in the answers, since the extents are converted back to user
    // coordinates.
    jgraphics_translate(c.g, 5, 5);
    jgraphics_rectangle(c.g, 1, 2, 3, 4);
    extents(c.g, e);
    EXPECT_DOUBLE_EQ(e[0], 1);
    EXPECT_DOUBLE_EQ(e[1], 2);
    EXPECT_DOUBLE_EQ(e[2], 4);
    EXPECT_DOUBLE_EQ(e[3], 6);
    // Each of the four outputs may be left out.
    jgraphics_fill_extents(c.g, nullptr, nullptr, nullptr, nullptr);
}

// Relative amounts are user units and count from the current point: (1, 1) goes to (4, 1), then to
// (4, 3), and the curve's end offset (3, 3) leads to (7, 6). The scale of 2 must not appear in any
// of them.
TEST(JgraphicsPath, RelativeMovesAndCurves) {
    Canvas c;
    jgraphics_scale(c.g, 2, 2);
    jgraphics_move_to(c.g, 1, 1);
    jgraphics_rel_line_to(c.g, 3, 0);
    expect_point(c.g, 4, 1);
    jgraphics_rel_move_to(c.g, 0, 2);
    jgraphics_rel_curve_to(c.g, 1, 0, 2, 0, 3, 3);
    expect_point(c.g, 7, 6);
    jgraphics_curve_to(c.g, 8, 6, 9, 6, 10, 10);
    jgraphics_close_path(c.g);
    jgraphics_get_current_point(c.g, nullptr, nullptr);
}

TEST(JgraphicsPath, StrokedCopiesAndRoundedCorners) {
    Canvas c;
    jgraphics_move_to(c.g, 10, 10);
    jgraphics_line_to(c.g, 30, 10);
    t_jpath *line = jgraphics_copy_path(c.g);
    // Gives a new path and leaves the line as it was, so both have to be destroyed. A width of 4
    // about y 10 spans 8 to 12.
    t_jpath *outline = jgraphics_path_createstroked(line, 4);
    jgraphics_new_path(c.g);
    jgraphics_append_path(c.g, outline);
    double e[4];
    extents(c.g, e);
    EXPECT_NEAR(e[1], 8, 1e-3);
    EXPECT_NEAR(e[3], 12, 1e-3);
    EXPECT_NEAR(e[0], 10, 1e-3); // butt caps
    jgraphics_path_destroy(line);
    jgraphics_path_destroy(outline);
    jgraphics_path_destroy(nullptr);
    jgraphics_new_path(c.g);
    jgraphics_rectangle(c.g, 0, 0, 20, 20);
    // Changes the current path in place: the point (0.2, 0.2) was inside the square and is now cut
    // off by the corner.
    jgraphics_path_roundcorners(c.g, 5);
    EXPECT_EQ(jgraphics_in_fill(c.g, 0.2, 0.2), 0);
}

TEST(JgraphicsPath, FastRectanglesRoundHalvesUp) {
    Canvas c(20, 20);
    // The position 0.5 rounds to 1 and the size stays 10, so pixels 1 to 10 are filled and both 0
    // and 11 are clear.
    jgraphics_rectangle_fill_fast(c.g, 0.5, 0.5, 10, 10);
    EXPECT_EQ(c.at(0, 0), kClear);
    EXPECT_EQ(c.at(1, 1), kOpaqueBlack);
    EXPECT_EQ(c.at(10, 10), kOpaqueBlack);
    EXPECT_EQ(c.at(11, 11), kClear);
    EXPECT_EQ(c.at(11, 1), kClear);
    Canvas d(20, 20);
    // The frame's thickness lies inside the rectangle: columns 2 and 3 are drawn and 4 is already
    // clear.
    jgraphics_rectangle_draw_fast(d.g, 2, 2, 10, 10, 2);
    EXPECT_EQ(d.at(3, 7), kOpaqueBlack);
    EXPECT_EQ(d.at(4, 7), kClear);
    jgraphics_line_draw_fast(d.g, 0, 16, 20, 16, 2);
    EXPECT_EQ(d.at(10, 16), kOpaqueBlack);
}

TEST(JgraphicsPath, DiagonalStripes) {
    Canvas c(40, 40);
    jgraphics_diagonal_line_fill(c.g, 2, 0, 0, 40, 40);
    int covered = 0;
    // Counts the pixels more than half covered along one row. The bounds require both stripes and
    // gaps without fixing where the stripes begin.
    for (int x = 0; x < 40; x++)
        covered += c.alpha(x, 20) > 128;
    EXPECT_GT(covered, 10);
    EXPECT_LT(covered, 35);
    // Drawing the stripes must not leave a changed line width behind.
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
}

TEST(JgraphicsPattern, KindsTypesAndExtends) {
    t_jsurface *s = jgraphics_image_surface_create(0, 2, 2);
    // The order matters: each index is also the type number expected below, from 0 for a solid to
    // 3 for a radial gradient.
    t_jpattern *p[] = {jgraphics_pattern_create_rgba(0, 0, 0, 1),
                       jgraphics_pattern_create_for_surface(s),
                       jgraphics_pattern_create_linear(0, 0, 1, 0),
                       jgraphics_pattern_create_radial(0, 0, 1, 0, 1, 2)};
    // The surface pattern must keep its own hold on the surface, since the test gives up its
    // reference here.
    jgraphics_surface_destroy(s);
    for (t_atom_long i = 0; i < 4; i++) {
        EXPECT_EQ(jgraphics_pattern_get_type(p[i]), i);
        EXPECT_EQ(jgraphics_pattern_get_extend(p[i]), i < 2 ? 0 : 3);
        // Also sent to the solid and the surface pattern, which have no ramp and must take it
        // without harm.
        jgraphics_pattern_add_color_stop_rgba(p[i], 0.5, 1, 0, 0, 1);
    }
    jgraphics_pattern_set_extend(p[0], 1);
    EXPECT_EQ(jgraphics_pattern_get_extend(p[0]), 1);
    t_jmatrix m;
    jgraphics_pattern_scale(p[2], 2, 2);
    jgraphics_pattern_rotate(p[2], 0);
    jgraphics_pattern_get_matrix(p[2], &m);
    EXPECT_EQ(m.xx, 2.0);
    jgraphics_pattern_identity_matrix(p[2]);
    jgraphics_pattern_get_matrix(p[2], &m);
    EXPECT_EQ(m.xx, 1.0);
    jgraphics_pattern_set_matrix(p[2], &m);
    jgraphics_pattern_translate(nullptr, 1, 1);
    // Taking a reference answers the same pointer and adds a holder, so p[0] needs two destroys:
    // the one below and the one in the loop.
    EXPECT_EQ(jgraphics_pattern_reference(p[0]), p[0]);
    jgraphics_pattern_destroy(p[0]);
    for (t_jpattern *x : p)
        jgraphics_pattern_destroy(x);
}

// Components are limited to 0 to 1 when drawn, so (2, -1, 0.5) becomes ff, 00, 80. The half
// transparent fill comes before the full one to show that its alpha is not kept in the shared
// pattern.
TEST(JgraphicsPattern, SolidsDrawClampedAndEachUseAtItsOwnAlpha) {
    Canvas c;
    t_jpattern *solid = jgraphics_pattern_create_rgba(2, -1, 0.5, 1);
    jgraphics_set_source(c.g, solid);
    jgraphics_rectangle(c.g, 0, 0, 5, 5);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(2, 2), 0xffff0080u);
    jgraphics_rectangle(c.g, 10, 0, 5, 5);
    jgraphics_fill_with_alpha(c.g, 0.5);
    jgraphics_rectangle(c.g, 20, 0, 5, 5);
    jgraphics_fill_with_alpha(c.g, 1.0);
    EXPECT_NEAR(c.alpha(12, 2), 128, 1);
    EXPECT_EQ(c.alpha(22, 2), 255);
    jgraphics_pattern_destroy(solid);
}

TEST(JgraphicsPattern, GradientsInUserSpace) {
    Canvas c(100, 100);
    t_jpattern *lin = jgraphics_pattern_create_linear(0, 0, 100, 0);
    jgraphics_pattern_add_color_stop_rgba(lin, 0, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(lin, 1, 0, 0, 1, 1);
    jgraphics_set_source(c.g, lin);
    jgraphics_paint(c.g);
    EXPECT_GT((c.at(1, 5) >> 16) & 0xff, 240u);
    EXPECT_GT(c.at(98, 5) & 0xff, 240u);
    // The pattern's matrix maps user space to pattern space, so adding 50 makes user x 50 read the
    // ramp at 100, its blue end.
    jgraphics_pattern_translate(lin, 50, 0);
    jgraphics_set_source_rgb(c.g, 0, 0, 0);
    jgraphics_set_source(c.g, lin);
    jgraphics_paint(c.g);
    EXPECT_GT(c.at(50, 5) & 0xff, 240u); // the ramp moved 50 to the left
    jgraphics_pattern_destroy(lin);

    Canvas r(100, 100);
    // The end radius comes from the distance between the two centres, here 50, and not from the 40
    // passed. The stops at 0.999 and 1 make an almost sharp rim: 48 from the centre is white,
    // while offset (35, 40), about 53 away, is black.
    t_jpattern *rad = jgraphics_pattern_create_radial(50, 50, 0, 50, 100, 40);
    jgraphics_pattern_add_color_stop_rgba(rad, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(rad, 0.999, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(rad, 1, 0, 0, 0, 1);
    jgraphics_set_source(r.g, rad);
    jgraphics_paint(r.g);
    EXPECT_EQ(r.at(50 + 48, 50), kOpaqueWhite); // radius 50, not 40
    EXPECT_EQ(r.at(50, 50 + 48), kOpaqueWhite);
    EXPECT_EQ(r.at(50 + 35, 50 + 40), kOpaqueBlack);
    jgraphics_pattern_destroy(rad);
}

// A gradient that comes out longer than any drawing reaches paints the colours near its start
// (the toolkit sizes its colour table by the gradient's length in device pixels, in an int, and
// a length past that overflowed it); one whose points cannot be placed paints its first colour.
TEST(JgraphicsPattern, GradientsFarLongerThanAnyDrawingPaintTheirNearColours) {
    struct Case {
        const char *what;
        double x1; // the far point of a ramp from (0, 5), linear or radial
        bool radial;
        double scale; // of the pattern's matrix
    };
    // In the second row the matrix takes user space to pattern space, so a scale of 1e-8 stretches
    // a ramp of 10 to 10 / 1e-8 = 1e9 user units.
    const Case cases[] = {
        {"a ramp 10^9 long", 1e9, false, 1},
        {"a ramp 10 long, its pattern drawn 10^8 times larger", 10, false, 1e-8},
        {"a radial ramp 4*10^8 long", 4e8, true, 1},
        {"a ramp to an infinite point", INFINITY, false, 1},
        {"a radial ramp to an undefined point", NAN, true, 1},
    };
    for (const Case &c : cases) {
        Canvas canvas(100, 10);
        t_jpattern *p = c.radial ? jgraphics_pattern_create_radial(0, 5, 0, c.x1, 5, 0)
                                 : jgraphics_pattern_create_linear(0, 5, c.x1, 5);
        jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
        jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
        if (c.scale != 1) jgraphics_pattern_scale(p, c.scale, c.scale);
        jgraphics_set_source(canvas.g, p);
        jgraphics_paint(canvas.g);
        // Even at x 98 the shortest finite ramp, 4e8 long, has advanced by less than a millionth,
        // so red must still be almost full across the whole width.
        for (int x : {1, 50, 98}) {
            EXPECT_EQ(canvas.alpha(x, 5), 255) << c.what << " at " << x;
            EXPECT_GT((canvas.at(x, 5) >> 16) & 0xff, 250u) << c.what << " at " << x;
        }
        jgraphics_pattern_destroy(p);
    }
}

} // namespace
