// pen-and-port drawing tests: a table of pen, shape and figure calls against the pixels they
// leave, colour conversions, rectangle arithmetic, the figure state machine, the record layout
// and calls with bad coordinates or no context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "tests/graphics/graphics_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_qd.h"

namespace {

// Colours are packed with alpha in the top byte, then red, green and blue, so this is red at full
// opacity.
constexpr uint32_t kQdRed = 0xffff0000;
constexpr uint32_t kQdBlue = 0xff0000ff;

// One probe of the canvas. The word is compared exactly, with no tolerance, so probes belong well
// inside or outside a shape, away from partly covered edge pixels.
struct QdPixel {
    int x, y;
    uint32_t argb;
};

// A row of the table: the calls to make and the pixels to check afterwards. The text appears only
// in the failure message.
struct QdDrawCase {
    const char *what;
    std::function<void(t_qd *)> draw;
    std::vector<QdPixel> pixels;
};

// Arguments go left, top, right, bottom. Right and bottom are exclusive: a painted rectangle from
// 5 to 15 ends at pixel 14.
Rect qd_rect(short left, short top, short right, short bottom) {
    Rect r;
    qd_SetRect(&r, left, top, right, bottom);
    return r;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<QdDrawCase> &draw_cases() {
    static const std::vector<QdDrawCase> cases = {
        {"a 1-pixel pen covers the pixels whose corners the line passes",
         [](t_qd *x) {
             // The line runs from 10 to 20 and still covers pixel 20, because the pen has its own
             // width: eleven pixels for a length of ten.
             qd_MoveTo(x, 10, 10);
             qd_LineTo(x, 20, 10);
         },
         {{10, 10, kOpaqueBlack},
          {20, 10, kOpaqueBlack},
          {21, 10, kClear},
          {9, 10, kClear},
          {15, 11, kClear},
          {15, 9, kClear}}},
        {"relative moves and lines from the pen",
         [](t_qd *x) {
             // The pen goes from (5, 5) to (5, 15) without drawing, and only then draws to (5,
             // 25), so (5, 14) must stay clear.
             qd_MoveTo(x, 5, 5);
             qd_Move(x, 0, 10);
             qd_Line(x, 0, 10);
         },
         {{5, 15, kOpaqueBlack}, {5, 25, kOpaqueBlack}, {5, 14, kClear}, {6, 20, kClear}}},
        {"a wide pen hangs below and right of the coordinate",
         [](t_qd *x) {
             // With a pen of 4 on y = 20, rows 20 to 23 are covered. Rows 19 and 24 are the first
             // clear ones on either side.
             qd_PenSize(x, 4, 4);
             qd_LineSegment(x, 10, 20, 30, 20);
         },
         {{10, 20, kOpaqueBlack}, {12, 23, kOpaqueBlack}, {12, 24, kClear}, {12, 19, kClear}}},
        {"painted rectangles fill their integer area",
         [](t_qd *x) {
             Rect r = qd_rect(5, 5, 15, 15);
             qd_PaintRect(x, &r);
         },
         {{5, 5, kOpaqueBlack}, {14, 14, kOpaqueBlack}, {15, 15, kClear}, {4, 5, kClear}}},
        {"frames stay inside their rectangle",
         [](t_qd *x) {
             // The frame takes columns 5 and 6 on the left and 23 and 24 on the right, so 7 and 25
             // are clear. The size has to be set before the frame is drawn.
             qd_PenSize(x, 2, 2);
             Rect r = qd_rect(5, 5, 25, 25);
             qd_FrameRect(x, &r);
         },
         {{5, 5, kOpaqueBlack},
          {6, 15, kOpaqueBlack},
          {7, 15, kClear},
          {24, 15, kOpaqueBlack},
          {25, 15, kClear},
          {15, 15, kClear}}},
        {"erasing paints the back colour and leaves the fore colour the source",
         [](t_qd *x) {
             // Both colours are set before erasing, so the second rectangle shows whether the
             // erase put the fore colour back: it must come out blue, not red.
             t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
             qd_SetBackJColor(x, &red);
             qd_SetForeJColor(x, &blue);
             Rect r = qd_rect(0, 0, 10, 10);
             qd_EraseRect(x, &r);
             Rect r2 = qd_rect(20, 20, 30, 30);
             qd_PaintRect(x, &r2);
         },
         {{5, 5, kQdRed}, {25, 25, kQdBlue}}},
        {"painted ovals fill the ellipse in the rectangle",
         [](t_qd *x) {
             // The circle has radius 20 around (20, 20). The middle of pixel (1, 1) is about 26
             // away and so outside, while that of (1, 20) is about 18.5 away.
             Rect r = qd_rect(0, 0, 40, 40);
             qd_PaintOval(x, &r);
         },
         {{20, 20, kOpaqueBlack}, {1, 20, kOpaqueBlack}, {1, 1, kClear}, {38, 38, kClear}}},
        {"framed ovals are drawn inset by half the pen",
         [](t_qd *x) {
             // The stroke's centre line lies 2 inside the rectangle, so on the middle row the ring
             // covers columns 0 to 3. Column 5 is already in the hole.
             qd_PenSize(x, 4, 4);
             Rect r = qd_rect(0, 0, 40, 40);
             qd_FrameOval(x, &r);
         },
         {{1, 20, kOpaqueBlack}, {3, 20, kOpaqueBlack}, {20, 20, kClear}, {5, 20, kClear}}},
        {"an arc of 90 degrees from 0 fills twelve to three o'clock",
         [](t_qd *x) {
             // The centre is (20, 20), and each probe lies in one quarter: (28, 12) is upper
             // right, the only quarter this arc covers.
             Rect r = qd_rect(0, 0, 40, 40);
             qd_PaintArc(x, &r, 0, 90);
         },
         {{28, 12, kOpaqueBlack}, {12, 12, kClear}, {28, 28, kClear}, {12, 28, kClear}}},
        {"an arc of -90 degrees fills three quarters, clockwise from twelve to nine",
         [](t_qd *x) {
             // The extent of -90 acts as -90 + 360 = 270 degrees clockwise, not as a quarter
             // turned backwards, which would fill only the upper left.
             Rect r = qd_rect(0, 0, 40, 40);
             qd_PaintArc(x, &r, 0, -90);
         },
         {{28, 12, kOpaqueBlack},
          {28, 28, kOpaqueBlack},
          {12, 28, kOpaqueBlack},
          {12, 12, kClear}}},
        {"a framed arc strokes inside the rectangle",
         [](t_qd *x) {
             // Starting at 90 and running another 90 goes from three to six o'clock. The pen of 2
             // covers pixels 38 and 39 at the rim, inside the rectangle's edge at 40.
             qd_PenSize(x, 2, 2);
             Rect r = qd_rect(0, 0, 40, 40);
             qd_FrameArc(x, &r, 90, 90);
         },
         {{38, 20, kOpaqueBlack}, {20, 38, kOpaqueBlack}, {1, 20, kClear}, {20, 1, kClear}}},
        {"rounded rectangles framed leave their corners",
         [](t_qd *x) {
             // The middles of the left and top sides are stroked, while (0, 0) falls outside the
             // rounded corner and the centre stays empty.
             Rect r = qd_rect(0, 0, 40, 40);
             qd_FrameRoundRect(x, &r, 20, 20);
         },
         {{0, 20, kOpaqueBlack}, {20, 0, kOpaqueBlack}, {0, 0, kClear}, {20, 20, kClear}}},
        {"rounded rectangles painted fill inside",
         [](t_qd *x) {
             Rect r = qd_rect(0, 0, 40, 40);
             qd_PaintRoundRect(x, &r, 20, 20);
         },
         {{20, 20, kOpaqueBlack}, {0, 0, kClear}}},
        {"a polygon recorded from pen moves draws only when painted",
         [](t_qd *x) {
             // The moves and lines up to qd_ClosePoly describe the figure's outline, a triangle
             // with its right angle at (5, 5).
             qd_OpenPoly(x);
             qd_MoveTo(x, 5, 5);
             qd_LineTo(x, 35, 5);
             qd_LineTo(x, 5, 35);
             // The caller owns the path returned here and has to release it, as qd_KillPoly does
             // at the end.
             t_jpath *p = qd_ClosePoly(x);
             // A failed ASSERT returns from this lambda only, so the loop in the test still goes
             // on to compare the pixels.
             ASSERT_NE(p, nullptr);
             // Empties the context's path, so the triangle can reach the canvas only through p.
             jgraphics_new_path(x->g);
             Rect probe = qd_rect(38, 38, 40, 40);
             qd_PaintRect(x, &probe); // something drawn after recording, to show the path left
             // The long side runs along x + y = 40: (10, 10) sums to 20 and is filled, (30, 30)
             // sums to 60 and is not. The black at (39, 39) comes from the probe rectangle.
             qd_PaintPoly(x, p);
             qd_KillPoly(x, p);
         },
         {{10, 10, kOpaqueBlack}, {30, 30, kClear}, {39, 39, kOpaqueBlack}}},
        {"a region framed with the context's line width",
         [](t_qd *x) {
             qd_OpenRgn(x);
             qd_LineSegment(x, 2, 20, 38, 20);
             t_jpath *p = qd_CloseRgn(x);
             ASSERT_NE(p, nullptr);
             // Set after recording and right before framing, so that the width in force is the
             // context's 3 and not the pen's 1.
             jgraphics_set_line_width(x->g, 3);
             qd_FrameRgn(x, p);
             qd_DisposeRgn(x, p);
         },
         {{20, 19, kOpaqueBlack}, {20, 20, kOpaqueBlack}, {20, 23, kClear}}},
        {"colour by palette and box colour index",
         [](t_qd *x) {
             // Index 1 is white here. The second rectangle is white too, which shows that an index
             // without an entry neither changes the colour nor resets it to the black each case
             // starts with.
             qd_BoxcolorIndexForeColor(x, 1);
             Rect r = qd_rect(0, 0, 5, 5);
             qd_PaintRect(x, &r);
             qd_IndexForeColor(x, 99); // no entry: the colour stays
             Rect r2 = qd_rect(10, 10, 15, 15);
             qd_PaintRect(x, &r2);
         },
         {{2, 2, kOpaqueWhite}, {12, 12, kOpaqueWhite}}},
    };
    return cases;
}

TEST(Qd, DrawingCallsLeaveTheirPixels) {
    for (const QdDrawCase &c : draw_cases()) {
        // A new canvas for every case keeps the pixels of one from being taken for those of the
        // next.
        Canvas canvas;
        t_qd *x = qd_new(canvas.g);
        ASSERT_NE(x, nullptr);
        // The table counts on this: cases that set no colour expect opaque black.
        qd_Black(x);
        c.draw(x);
        for (const QdPixel &p : c.pixels)
            EXPECT_EQ(canvas.at(p.x, p.y), p.argb) << c.what << " at " << p.x << "," << p.y;
        // Freed while the canvas is still alive, since the object was made on the canvas's
        // context.
        object_free(x);
    }
}

// Drawing leaves traces on the context that later strokes inherit. The cap depends on the line's
// direction: square for the horizontal lines, round for the diagonal one.
TEST(Qd, LinesLeaveThePenWidthAndTheirCapOnTheContext) {
    Canvas canvas;
    t_qd *x = qd_new(canvas.g);
    qd_MoveTo(x, 10, 10);
    qd_LineTo(x, 20, 10);
    double h = 0, v = 0;
    qd_GetPenLoc(x, &h, &v);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(jgraphics_get_line_cap(canvas.g), JGRAPHICS_LINE_CAP_SQUARE);
    EXPECT_EQ(jgraphics_get_line_width(canvas.g), 1);
    qd_PenSize(x, 3, 3);
    qd_LineSegment(x, 0, 0, 10, 10);
    EXPECT_EQ(jgraphics_get_line_cap(canvas.g), JGRAPHICS_LINE_CAP_ROUND);
    EXPECT_EQ(jgraphics_get_line_width(canvas.g), 3);
    qd_GetPenLoc(x, &h, &v);
    EXPECT_EQ(h, 20); // segments never move the pen
    // Back to a horizontal line with the same pen: the cap returns to square, so it is chosen anew
    // for the line and not kept from the last one.
    qd_LineSegment(x, 0, 5, 10, 5);
    EXPECT_EQ(jgraphics_get_line_cap(canvas.g), JGRAPHICS_LINE_CAP_SQUARE);
    qd_PenNormal(x);
    // The unary plus passes a copy. EXPECT_EQ takes references, and a field of a record packed to
    // two bytes may not be aligned well enough to be bound to one.
    EXPECT_EQ(+x->penwidth, 1);
    object_free(x);
}

TEST(Qd, ColoursConvertTo16BitsWithoutClamping) {
    Canvas canvas;
    t_qd *x = qd_new(canvas.g);
    RGBColor in{1000, 40000, 65535}, out{};
    qd_RGBForeColor(x, &in);
    qd_GetForeColor(x, &out);
    EXPECT_EQ(out.red, 1000);
    EXPECT_EQ(out.green, 40000);
    EXPECT_EQ(out.blue, 65535);
    EXPECT_EQ(x->forecolor.alpha, 1);
    // 1.5 * 65535 rounds to 98303, and 98303 - 65536 = 32767 is what is left in 16 bits. A clamp
    // would give 65535.
    t_jrgba over{1.5, 0, 0, 1};
    qd_SetForeJColor(x, &over);
    qd_GetForeColor(x, &out);
    EXPECT_EQ(out.red, 32767); // 98303 in 16 bits
    t_jrgba back{0.25, 0.5, 0.75, 1};
    qd_SetBackJColor(x, &back);
    // Changes the fore colour only; the back colour set just before must still read 0.25.
    qd_White(x);
    t_jrgba got{};
    qd_GetBackJColor(x, &got);
    EXPECT_EQ(got.red, 0.25);
    qd_GetForeJColor(x, &got);
    EXPECT_EQ(got.red, 1);
    RGBColor back16{};
    qd_RGBBackColor(x, &in);
    qd_GetBackColor(x, &back16);
    EXPECT_EQ(back16.green, 40000);
    t_jrgba j{};
    qd_RGBColorToJRGBA(&in, &j);
    // The factor is 1 / 65535, so 65535 maps to 1 and 1000 to about 0.01526.
    EXPECT_DOUBLE_EQ(j.red, 1000 * 1.5259021896696422e-05);

    RGBColor px{65535, 0, 0}, read{};
    qd_SetCPixel(canvas.surface, 3, 4, &px);
    // The fractions are cut off, so this reads pixel (3, 4), the one just written.
    qd_GetCPixel(canvas.surface, 3.9, 4.7, &read);
    EXPECT_EQ(read.red, 65535);
    EXPECT_EQ(read.green, 0);
    qd_GetCPixel(canvas.surface, NAN, 1e300, &read); // outside: nothing read, nothing crashes
    object_free(x);
}

TEST(Qd, RectangleArithmetic) {
    Rect r = qd_rect(10, 20, 30, 50);
    // An inset moves all four sides inwards: 10 + 2, 20 + 3, 30 - 2 and 50 - 3.
    qd_InsetRect(&r, 2, 3);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 23);
    EXPECT_EQ(r.right, 28);
    EXPECT_EQ(r.bottom, 47);
    qd_OffsetRect(&r, 32767, 0); // 16-bit arithmetic wraps
    // 12 + 32767 = 32779, which as a 16-bit value is -32757.
    EXPECT_EQ(r.left, static_cast<short>(12 + 32767));
    // This record holds x, y, width and height. Its far corner is (1 + 10, 2 + 20) = (11, 22), and
    // the point test counts that corner as inside, unlike painted rectangles, whose far edge is
    // exclusive.
    t_rect t{1, 2, 10, 20};
    EXPECT_EQ(qd_TPtInTRect(11, 22, &t), 1);
    EXPECT_EQ(qd_TPtInTRect(1, 2, &t), 1);
    EXPECT_EQ(qd_TPtInTRect(11.01, 22, &t), 0);
    t_rect u = t;
    EXPECT_EQ(qd_EqualTRect(&t, &u), 1);
    // NaN equals nothing, itself included, so even a record compared with itself is unequal: the
    // fields are compared, not the pointers.
    u.width = NAN;
    EXPECT_EQ(qd_EqualTRect(&u, &u), 0);
    // The inset comes off both sides: 10 - 2 * 1 = 8 and 20 - 2 * 2 = 16. x becomes 2, and the
    // offset below takes it back to 1.
    qd_InsetTRect(&t, 1, 2);
    EXPECT_EQ(t.width, 8);
    EXPECT_EQ(t.height, 16);
    qd_OffsetTRect(&t, -1, -1);
    EXPECT_EQ(t.x, 1);
    Rect back;
    // Edges are cut towards zero after adding: right is 1.9 + 10.5 = 12.4, so 12, and bottom is
    // -2.9 + 20.5 = 17.6, so 17. The top is -2, where rounding down would give -3.
    t_rect frac{1.9, -2.9, 10.5, 20.5};
    qd_TRectToRect(&frac, &back);
    EXPECT_EQ(back.left, 1);
    EXPECT_EQ(back.top, -2);
    EXPECT_EQ(back.right, 12);
    EXPECT_EQ(back.bottom, 17);
    // This form drops the origin and cuts the plain width and height: 10.5 to 10 and 20.5 to 20.
    qd_TRectToRectZero(&frac, &back);
    EXPECT_EQ(back.left, 0);
    EXPECT_EQ(back.right, 10);
    EXPECT_EQ(back.bottom, 20);
    // NaN becomes 0. The other fields only have to be converted without trouble; their results are
    // not checked.
    t_rect bad{NAN, 1e300, INFINITY, 1};
    qd_TRectToRect(&bad, &back);
    EXPECT_EQ(back.left, 0);
    Rect q = qd_rect(-5, 3, 5, 13);
    qd_RectToTRect(&q, &t);
    EXPECT_EQ(t.x, -5);
    EXPECT_EQ(t.width, 10);
    EXPECT_EQ(t.height, 10);
}

// One figure can be open at a time, and only the close call of its own kind ends it. A refused
// open or close leaves the figure as it was.
TEST(Qd, FiguresOpenAndCloseOnlyInTheirMode) {
    Canvas canvas;
    t_qd *x = qd_new(canvas.g);
    EXPECT_EQ(qd_ClosePoly(x), nullptr);
    qd_OpenRgn(x);
    EXPECT_EQ(qd_ClosePoly(x), nullptr);
    EXPECT_EQ(+x->figuremode, QD_FIGURE_RGN);
    qd_MoveTo(x, 1, 1);
    qd_LineTo(x, 10, 1);
    qd_OpenPoly(x); // already open: neither the path nor the mode changes
    EXPECT_EQ(+x->figuremode, QD_FIGURE_RGN);
    double x1, y1, x2, y2;
    // The extents still reach x = 10, so the refused qd_OpenPoly did not throw away the line
    // recorded so far.
    jgraphics_fill_extents(canvas.g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x2, 10, 1e-3);
    t_jpath *p = qd_CloseRgn(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(+x->figuremode, QD_FIGURE_NONE);
    // A region's path is released by the polygon call here, and a polygon's by the region call
    // below: either takes both. Null is accepted.
    qd_KillPoly(x, p);
    qd_KillPoly(x, nullptr);
    // A value other than 0, to see that recording a polygon clears the field.
    x->reserved2 = 7;
    qd_OpenPoly(x);
    p = qd_ClosePoly(x);
    EXPECT_EQ(+x->reserved2, 0);
    qd_DisposeRgn(x, p);
    object_free(x);
}

// Each offset is the previous field's plus its size, with no gaps. Under natural alignment wider
// fields after the 2-byte figuremode would be padded, so a lost packing setting shows up here.
TEST(Qd, RecordsKeepTheirFieldOrderAtTwoByteAlignment) {
    constexpr size_t base = sizeof(t_object);
    EXPECT_EQ(offsetof(t_qd, penh), base);
    EXPECT_EQ(offsetof(t_qd, g), base + 16);
    EXPECT_EQ(offsetof(t_qd, forecolor), base + 16 + sizeof(void *));
    EXPECT_EQ(offsetof(t_qd, backcolor), offsetof(t_qd, forecolor) + 32);
    EXPECT_EQ(offsetof(t_qd, penwidth), offsetof(t_qd, backcolor) + 32);
    EXPECT_EQ(offsetof(t_qd, figuremode), offsetof(t_qd, penwidth) + 16);
    EXPECT_EQ(offsetof(t_qd, reserved1), offsetof(t_qd, figuremode) + 2);
    EXPECT_EQ(offsetof(t_qd, reserved2), offsetof(t_qd, reserved1) + 16);
    EXPECT_EQ(offsetof(t_qd, reserved3), offsetof(t_qd, reserved2) + 4);
    EXPECT_EQ(offsetof(t_qd, reserved4), offsetof(t_qd, reserved3) + 6);
    EXPECT_EQ(sizeof(t_qd), offsetof(t_qd, reserved4) + 32);

    // Plain zeroed records without qd_new, so the fields can be set by hand before qd_initialize,
    // which also takes a null context.
    t_qd a{}, b{};
    a.reserved3[1] = 9;
    a.reserved4[3] = 4;
    a.reserved2 = 3;
    qd_initialize(&a, nullptr);
    EXPECT_EQ(+a.reserved3[1], 9); // untouched
    EXPECT_EQ(+a.reserved4[3], 4);
    EXPECT_EQ(+a.reserved2, 0);
    a.penh = 5;
    a.reserved2 = 8;
    // b started at zero, so its 5 and 9 must have come from a, while its 0 shows that a's 8 stayed
    // behind.
    qd_copystate(&b, &a);
    EXPECT_EQ(+b.penh, 5);
    EXPECT_EQ(+b.reserved3[1], 9);
    EXPECT_EQ(+b.reserved2, 0); // not copied
}

TEST(Qd, BadCoordinatesAndMissingContextsDrawNothing) {
    Canvas canvas;
    t_qd *x = qd_new(canvas.g);
    // Catches the posted errors, each of which starts with the name of the call that refused the
    // coordinate.
    ConsoleCapture console;
    qd_MoveTo(x, 10, 10);
    qd_LineTo(x, NAN, 10);
    qd_LineSegment(x, 0, 0, INFINITY, 5);
    Rect r = qd_rect(0, 0, 40, 40);
    qd_PaintArc(x, &r, NAN, 90);
    t_rect t{NAN, 0, 10, 10};
    qd_PaintTRect(x, &t);
    EXPECT_TRUE(console.posted("qd_LineTo: coordinate is not a finite number"));
    EXPECT_TRUE(console.posted("qd_PaintTRect: coordinate is not a finite number"));
    object_free(x);

    // An object can be made without a context. Its calls must return without drawing, and an open
    // figure yields no path.
    t_qd *none = qd_new(nullptr);
    qd_MoveTo(none, 1, 1);
    qd_LineTo(none, 5, 5);
    qd_PaintRect(none, &r);
    qd_EraseRect(none, &r);
    qd_OpenPoly(none);
    EXPECT_EQ(qd_ClosePoly(none), nullptr);
    qd_PaintPoly(none, nullptr);
    qd_Black(none);
    object_free(none);
    // Samples every third pixel of the area that r covers. It runs after both groups of calls, so
    // a stray mark from either is found.
    for (int y = 0; y < 40; y += 3)
        for (int xx = 0; xx < 40; xx += 3)
            ASSERT_EQ(canvas.at(xx, y), kClear) << xx << "," << y;

    // A separate canvas, since these arcs may draw something. Floats near 1e20 lie about 8.8e12
    // apart, so adding or taking off 360 leaves them unchanged and a loop doing that would never
    // finish.
    Canvas other;
    t_qd *huge = qd_new(other.g);
    qd_PaintArc(huge, &r, 1e20, 1e20); // angles too large for a float step still end
    qd_PaintArc(huge, &r, 0, -1e300);
    object_free(huge);
}

} // namespace
