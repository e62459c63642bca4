// drawing context tests, read as pixels of offscreen surfaces: defaults, transforms and stroke
// widths, dashes, sources and their colour scales, states and groups.
#include <gtest/gtest.h>

#include "graphics/jgraphics_internal.h"
#include "tests/graphics/graphics_test_support.h"

namespace {

// A horizontal line across the canvas at user y.
void hline(t_jgraphics *g, double y, double x0 = 0, double x1 = 40) {
    // Only the path is laid here; the caller sets the width and strokes it.
    jgraphics_move_to(g, x0, y);
    jgraphics_line_to(g, x1, y);
}

// Opaque pixels down a column.
int opaque_column(const Canvas &c, int x, int y0, int y1) {
    // Partly covered pixels do not count, so the result equals the stroke's width only when its
    // edges fall on pixel borders.
    int n = 0;
    for (int y = y0; y < y1; y++)
        n += c.alpha(x, y) == 255;
    return n;
}

TEST(JgraphicsContext, AFreshContextFillsBlackAndStrokesOneWideButtMiterWinding) {
    Canvas c;
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
    EXPECT_EQ(jgraphics_get_line_cap(c.g), JGRAPHICS_LINE_CAP_BUTT);
    EXPECT_EQ(jgraphics_get_line_join(c.g), JGRAPHICS_LINE_JOIN_MITER);
    EXPECT_EQ(jgraphics_get_fill_rule(c.g), JGRAPHICS_FILL_RULE_WINDING);
    jgraphics_rectangle(c.g, 2, 2, 6, 6);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(4, 4), kOpaqueBlack);
    EXPECT_EQ(c.at(9, 9), kClear);
    // A line one wide centred on 20.5 covers exactly row 20; centred on 20 it would spread half
    // coverage over two rows.
    hline(c.g, 20.5, 10, 30);
    jgraphics_stroke(c.g);
    EXPECT_EQ(opaque_column(c, 20, 10, 30), 1);
    EXPECT_EQ(c.opaque_run(20, 0, 40), 20); // butt caps end exactly at the points
    // Two overlapping squares of one path stay filled where they overlap under winding.
    jgraphics_rectangle(c.g, 20, 0, 10, 10);
    jgraphics_rectangle(c.g, 25, 0, 10, 10);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(27, 5), kOpaqueBlack);
    jgraphics_set_fill_rule(c.g, JGRAPHICS_FILL_RULE_EVEN_ODD);
    // White tells this fill from the black one beneath. The path is built again because the fill
    // before it used it up, and the overlap at x = 27 keeps its earlier black.
    jgraphics_set_source_rgb(c.g, 1, 1, 1);
    jgraphics_rectangle(c.g, 20, 0, 10, 10);
    jgraphics_rectangle(c.g, 25, 0, 10, 10);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(27, 5), kOpaqueBlack); // the overlap is a hole under even-odd
    EXPECT_EQ(c.at(22, 5), kOpaqueWhite);
}

TEST(JgraphicsContext, ScaleAndZoomWidenStrokesAlike) {
    Canvas scaled;
    // The line lands at device y = 20 and is 3 x 2 = 6 pixels wide, from 17 to 23, so six rows are
    // fully covered.
    jgraphics_scale(scaled.g, 2, 2);
    jgraphics_set_line_width(scaled.g, 3);
    hline(scaled.g, 10, 0, 20);
    jgraphics_stroke(scaled.g);
    EXPECT_EQ(opaque_column(scaled, 10, 0, 40), 6);

    // The zoom belongs to the surface: the stroke is as wide as under a scale of 2, yet the matrix
    // the user reads back is still the identity.
    Canvas zoomed(40, 40, 2.0);
    jgraphics_set_line_width(zoomed.g, 3);
    hline(zoomed.g, 10, 0, 20);
    jgraphics_stroke(zoomed.g);
    EXPECT_EQ(opaque_column(zoomed, 10, 0, 40), 6);
    t_jmatrix m;
    jgraphics_get_matrix(zoomed.g, &m);
    EXPECT_EQ(m.xx, 1.0);
    EXPECT_EQ(m.yy, 1.0);
    EXPECT_EQ(m.x0, 0.0);
}

TEST(JgraphicsContext, DashesScaleWithTheUserTransform) {
    Canvas c;
    jgraphics_scale(c.g, 2, 2);
    const double dashes[] = {2, 2};
    jgraphics_set_dash(c.g, dashes, 2, 0);
    // User y 5.25 is device 10.5, and the default width of 1 becomes 2 pixels, from 9.5 to 11.5.
    // Row 10 is therefore wholly covered, and the dashes can be read there without edge blending.
    hline(c.g, 5.25, 0, 20);
    jgraphics_stroke(c.g);
    // Dashes and gaps of 4 pixels from x = 0.
    for (int x = 0; x < 40; x++)
        EXPECT_EQ(c.alpha(x, 10) > 128, (x / 4) % 2 == 0) << x;
}

TEST(JgraphicsContext, ColourScalesAndOffsetsApplyToLaterSources) {
    Canvas c;
    // The scale must be set before the source, as it works on colours set after it: 0.5 x 2 = 1
    // gives white.
    jgraphics_scale_source_rgba(c.g, 2, 2, 2, 1);
    jgraphics_set_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(0, 0), kOpaqueWhite);

    Canvas d;
    // Red becomes 0.5 - 1 = -0.5 and is held at 0, while green and blue stay at 0x80.
    jgraphics_translate_source_rgba(d.g, -1, 0, 0, 0);
    jgraphics_set_source_rgba(d.g, 0.5, 0.5, 0.5, 1);
    jgraphics_paint(d.g);
    EXPECT_EQ(d.at(0, 0), 0xff008080u);
}

TEST(JgraphicsContext, SharedCheckerboardAndSurfaceSources) {
    Canvas c(16, 16);
    jgraphics_set_source_shared(c.g, 0);
    jgraphics_paint(c.g);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(c.at(x, y), (x + y) % 2 ? kOpaqueWhite : kOpaqueBlack) << x << "," << y;

    t_jsurface *img = jgraphics_image_surface_create(0, 4, 4);
    jgraphics_image_surface_set_pixel(img, 0, 0, {1, 0, 0, 1});
    jgraphics_image_surface_set_pixel(img, 1, 0, {0, 1, 0, 1});
    Canvas d(40, 40);
    // The image's corner is placed at user (10, 20), so its pixel (1, 0) shows at (11, 20).
    jgraphics_set_source_surface(d.g, img, 10, 20);
    jgraphics_surface_destroy(img); // the source holds it
    // The rectangle matches the image's four by four pixels, so the column just left of it must
    // stay clear.
    jgraphics_rectangle(d.g, 10, 20, 4, 4);
    jgraphics_fill(d.g);
    EXPECT_EQ(d.at(10, 20), 0xffff0000u);
    EXPECT_EQ(d.at(11, 20), 0xff00ff00u);
    EXPECT_EQ(d.at(9, 20), kClear);
}

TEST(JgraphicsContext, SaveAndRestoreBringBackWidthSourceAndTransform) {
    Canvas c;
    jgraphics_save(c.g);
    jgraphics_set_line_width(c.g, 7);
    jgraphics_set_source_rgb(c.g, 1, 1, 1);
    jgraphics_translate(c.g, 5, 5);
    jgraphics_restore(c.g);
    jgraphics_restore(c.g); // an empty stack: nothing
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
    t_jmatrix m;
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.x0, 0.0);
    // A leftover translation would put this square at (5, 5), and a leftover source would make it
    // white; black at the corner rules out both.
    jgraphics_rectangle(c.g, 0, 0, 2, 2);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(0, 0), kOpaqueBlack);
}

TEST(JgraphicsContext, TransformsAndTheirInverse) {
    Canvas c;
    jgraphics_translate(c.g, 10, 0);
    double x = 10, y = 0;
    // Device 10 minus the translation of 10 is user 0.
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    // On a context the newest transform is applied to points first: x is 1 x 2 + 10 = 12, not (1 +
    // 10) x 2 = 22. jgraphics_matrix_scale works the other way and scales what the matrix already
    // does.
    jgraphics_scale(c.g, 2, 3);
    x = 1, y = 1;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(y, 3.0);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    t_jmatrix m;
    jgraphics_matrix_init_rotate(&m, 0.5);
    // Setting the matrix replaces the translation and scale, while transform combines with what is
    // there: two turns of 0.5 add up to 1 radian, hence cos(1).
    jgraphics_set_matrix(c.g, &m);
    jgraphics_transform(c.g, &m);
    x = 1, y = 0;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_NEAR(x, std::cos(1.0), 1e-6);
    jgraphics_identity_matrix(c.g);
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.yx, 0.0);
}

TEST(JgraphicsContext, WidthFactorOfANonUniformScale) {
    Canvas c(60, 60);
    jgraphics_scale(c.g, 3, 1);
    // One factor, the root mean square of the two scales, serves strokes in every direction.
    // Scaled by its own axis alone, this horizontal line would be just 4 pixels thick.
    jgraphics_set_line_width(c.g, 4);
    jgraphics_move_to(c.g, 0, 20);
    jgraphics_line_to(c.g, 20, 20);
    jgraphics_stroke(c.g);
    // 4 x sqrt((9 + 1) / 2) = 8.94 pixels: 9 rows covered.
    EXPECT_EQ(opaque_column(c, 30, 0, 60), 8);
    // The stroke runs from 20 - 4.47 = 15.53 to 24.47: rows 16 to 23 are opaque, the eight counted
    // above, while rows 15 and 24 are only partly covered.
    EXPECT_GT(c.alpha(30, 24), 0);
}

TEST(JgraphicsContext, FillPreserveKeepsThePathForAStroke) {
    Canvas c;
    // The half-pixel offset puts the one-wide outline exactly on row 10, which turns blue, while
    // the inside stays red.
    jgraphics_rectangle(c.g, 10.5, 10.5, 10, 10);
    jgraphics_set_source_rgb(c.g, 1, 0, 0);
    jgraphics_fill_preserve(c.g);
    jgraphics_set_source_rgb(c.g, 0, 0, 1);
    jgraphics_stroke(c.g);
    EXPECT_EQ(c.at(15, 15), 0xffff0000u);
    EXPECT_EQ(c.at(15, 10), 0xff0000ffu);
    // The source is blue by now, so a surviving path would repaint the middle; red there proves it
    // is gone.
    jgraphics_fill(c.g); // the stroke cleared the path
    EXPECT_EQ(c.at(15, 15), 0xffff0000u);
}

TEST(JgraphicsContext, CreateWithoutASurfaceMakesItsOwn) {
    t_jgraphics *g = jgraphics_create(nullptr);
    ASSERT_NE(g, nullptr);
    // The target is used only while the context lives and is not destroyed here. It measures a
    // single pixel wide, so painting and reading (0, 0) is enough.
    t_jsurface *s = jgraphics_get_target(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    jgraphics_paint(g);
    t_jrgba p{};
    jgraphics_image_surface_get_pixel(s, 0, 0, &p);
    EXPECT_EQ(p.alpha, 1.0);
    // Taking a reference returns the same pointer and must be matched by a destroy of its own,
    // hence the two below.
    EXPECT_EQ(jgraphics_reference(g), g);
    jgraphics_destroy(g);
    jgraphics_destroy(g);
}

// Freeing a context gives back every reference it and its saved states hold; the record itself
// stays for the last destroy, which then releases nothing twice.
TEST(JgraphicsContext, FreeGivesBackWhatTheContextHoldsAndKeepsTheRecord) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    t_jgraphics *g = jgraphics_create(s);
    ASSERT_NE(g, nullptr);
    // Two saved states give the surface further holders, so the count can return to 1 only if the
    // whole stack is released too.
    jgraphics_save(g);
    jgraphics_save(g);
    jgraphics_rectangle(g, 0, 0, 2, 2);
    EXPECT_GT(s->refcount, 1);
    jgraphics_free(g);
    EXPECT_EQ(s->refcount, 1);
    EXPECT_EQ(g->state, nullptr);
    EXPECT_TRUE(g->saved.empty());
    EXPECT_EQ(jgraphics_get_target(g), nullptr);
    EXPECT_TRUE(g->path.isEmpty());
    // The surface's count must stay at 1 here, the test's own reference; a second release would
    // take the surface away before the calls that follow.
    jgraphics_destroy(g);
    EXPECT_EQ(s->refcount, 1);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 4);
    jgraphics_surface_destroy(s);
    jgraphics_free(nullptr);
}

TEST(JgraphicsContext, AroundAPaintsGraphics) {
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    juce::Graphics tg(image);
    const auto t = juce::AffineTransform::translation(5, 5);
    // The context draws through the given Graphics with the transform in front, so user (0, 0) is
    // image (5, 5) and pixel (4, 4) stays clear. The Graphics is borrowed and has to outlive the
    // context.
    t_jgraphics *g = jgraphics_create_for_graphics(&tg, &t, 20, 20);
    jgraphics_set_source_rgb(g, 0, 1, 0);
    jgraphics_rectangle(g, 0, 0, 2, 2);
    jgraphics_fill(g);
    jgraphics_destroy(g);
    EXPECT_EQ(image.getPixelAt(5, 5).getARGB(), 0xff00ff00u);
    EXPECT_EQ(image.getPixelAt(4, 4).getARGB(), 0u);
}

TEST(JgraphicsContext, GroupsDrawIntoASurfaceOfTheirOwn) {
    Canvas c(20, 20);
    // Drawing now goes to the group's surface, which is why the canvas is still clear after the
    // fill. Popping makes the group the source, and only the paint brings it to the canvas.
    jgraphics_push_group(c.g);
    EXPECT_NE(jgraphics_get_group_target(c.g), c.surface);
    jgraphics_set_source_rgb(c.g, 1, 0, 0);
    jgraphics_rectangle(c.g, 0, 0, 5, 5);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(2, 2), kClear);
    jgraphics_pop_group_to_source(c.g);
    jgraphics_paint_with_alpha(c.g, 1.0);
    EXPECT_EQ(c.at(2, 2), 0xffff0000u);
    // The group is transparent outside its square, so painting all of it leaves the rest of the
    // canvas untouched.
    EXPECT_EQ(c.at(10, 10), kClear);
    jgraphics_push_group(c.g);
    // This way of popping hands the surface to the caller, who must destroy it; it is as wide as
    // the canvas, and drawing returns to the canvas afterwards.
    t_jsurface *s = jgraphics_pop_group_surface(c.g);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 20);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_get_group_target(c.g), c.surface);
}

TEST(JgraphicsContext, StrokeAndFillWithAlpha) {
    Canvas c;
    jgraphics_rectangle(c.g, 0, 0, 10, 10);
    // Half of 255 is 127.5, so either neighbouring byte is accepted.
    jgraphics_fill_with_alpha(c.g, 0.5);
    EXPECT_NEAR(c.alpha(5, 5), 128, 1);
    hline(c.g, 20.5);
    jgraphics_stroke_with_alpha(c.g, 0.5);
    EXPECT_NEAR(c.alpha(5, 20), 128, 1);
    jgraphics_set_source(c.g, nullptr);
    jgraphics_rectangle(c.g, 30, 30, 5, 5);
    jgraphics_fill(c.g); // no source: the toolkit's current fill
    EXPECT_GT(c.alpha(32, 32), 0);
}

} // namespace
