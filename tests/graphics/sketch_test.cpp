// Tests of the sketch: messages drawn off screen and read back as pixels, coordinate
// conversions, single pixels, rebuilds, and bad input.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "graphics/sketch.h"
#include "graphics/sketch_internal.h"
#include "tests/graphics/sketch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using namespace sketchtest;

// One row of the table below: a fresh sketch gets the messages in order, and only then are the
// checks read. Rows share no sketch, so they can be added, removed or reordered freely.
struct DrawCase {
    const char *name;
    // Each string is one message, selector first. The list may be empty, as in the first row,
    // which checks the picture before anything is drawn. Lines run at world y 0.03 and not 0
    // because (1 - 0.03) * 16 = 15.52 falls inside pixel row 15, while 0 gives 16, the edge
    // between two rows.
    std::vector<std::string> messages;
    // Box pixels counted from the top left, so y runs against world y: a pen at (0.5, 0.5) is
    // pixel (24, 8). A circle of radius 0.2 there reaches 3.2 pixels, which leaves (16, 16) white.
    // A row needs at least one check, since an empty list would pass whatever was drawn.
    std::vector<PixelCheck> checks;
};

// On a 32 x 32 sketch in the 2-D preset, world (wx, wy) lies at box pixel ((wx + 1) * 16,
// (1 - wy) * 16).
const std::vector<DrawCase> kDrawCases = {
    {"new picture is white", {}, {{0, 0, kWhite}, {31, 31, kWhite}}},
    {"tri", {"glcolor 1 0 0", "tri -1. -1. 0 1 -1 0 0 1 0"}, {{16, 20, kRed}, {1, 1, kWhite}}},
    {"quad",
     {"glcolor 0 0 1", "quad -0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0"},
     {{16, 16, kBlue}, {2, 2, kWhite}, {29, 29, kWhite}}},
    {"circle at the pen",
     {"glcolor 0 1 0", "moveto 0.5 0.5 0", "circle 0.2"},
     {{24, 8, kGreen}, {16, 16, kWhite}}},
    {"ellipse with one radius is a circle",
     {"glcolor 0 0 0", "ellipse 0.5"},
     {{16, 16, kBlack}, {16, 3, kWhite}, {22, 16, kBlack}}},
    {"quarter circle", {"glcolor 0 0 0", "circle 0.8 0 90"}, {{20, 12, kBlack}, {12, 20, kWhite}}},
    {"framecircle leaves the centre", {"glcolor 0 0 0", "framecircle 0.5"}, {{16, 16, kWhite}}},
    {"linesegment",
     {"glcolor 0 0 0", "linesegment -1. 0.03 0 1 0.03 0"},
     {{8, 15, kBlack}, {8, 10, kWhite}}},
    {"lineto from a glvertex pen",
     {"glcolor 0 0 0", "glvertex -1. 0.03 0", "lineto 1 0.03 0"},
     {{24, 15, kBlack}}},
    {"point size",
     {"glcolor 0 0 0", "glpointsize 8", "point 0 0 0"},
     {{16, 16, kBlack}, {14, 18, kBlack}, {5, 5, kWhite}}},
    {"glbegin and glvertex",
     {"glcolor 1 0 0", "glbegin triangles", "glvertex -1. -1. 0", "glvertex 1 -1 0",
      "glvertex 0 1 0", "glend"},
     {{16, 20, kRed}, {2, 2, kWhite}}},
    {"glbegin closed by a shape",
     {"glcolor 1 0 0", "glbegin quads", "glvertex -1. -1. 0", "glvertex 1 -1 0", "glvertex 1 1 0",
      "glvertex -1. 1 0", "point 2 2 0"},
     {{16, 16, kRed}}},
    {"glclearcolor and glclear", {"glclearcolor 1 0 0 1", "glclear"}, {{5, 5, kRed}}},
    {"glclear depth keeps colour", {"glclearcolor 1 0 0 1", "glclear depth"}, {{5, 5, kWhite}}},
    {"glrect",
     {"glcolor 0 0 0", "glrect -0.25 -0.25 0.25 0.25"},
     {{16, 16, kBlack}, {8, 8, kWhite}}},
    {"gltranslate",
     {"glcolor 0 0 0", "gltranslate 0.5 0 0", "glrect -0.2 -0.2 0.2 0.2"},
     {{24, 16, kBlack}, {16, 16, kWhite}}},
    {"glscale",
     {"glcolor 0 0 0", "glscale 0.5 0.5 1", "glrect -1. -1. 1 1"},
     {{16, 16, kBlack}, {2, 2, kWhite}}},
    {"glrotate",
     {"glcolor 0 0 0", "glrotate 90 0 0 1", "glrect -0.8 -0.1 0.8 0.1"},
     {{16, 5, kBlack}, {5, 16, kWhite}}},
    {"glloadmatrix with one value",
     {"glcolor 0 0 0", "glloadmatrix 2", "glrect -0.25 -0.25 0.25 0.25"},
     {{10, 16, kBlack}, {16, 8, kWhite}}},
    {"glpushmatrix and glpopmatrix",
     {"glcolor 0 0 0", "glpushmatrix", "gltranslate 5 5 0", "glpopmatrix",
      "glrect -0.2 -0.2 0.2 0.2"},
     {{16, 16, kBlack}}},
    {"glscissor counts from the bottom",
     {"glenable scissor_test", "glscissor 0 0 8 8", "glclearcolor 0 0 0 1", "glclear color"},
     {{2, 29, kBlack}, {20, 20, kWhite}, {2, 2, kWhite}}},
    {"glcolormask keeps red",
     {"glcolormask 0 1 1 1", "glcolor 0 0 0", "glrect -1. -1. 1 1"},
     {{16, 16, kRed}}},
    {"blending by alpha",
     {"glcolor 0 0 0 0.5", "glrect -1. -1. 1 1"},
     {{16, 16, {0.5f, 0.5f, 0.5f}}}},
    {"glblendfunc one zero",
     {"glblendfunc one zero", "glcolor 0 0 0 0.5", "glrect -1. -1. 1 1"},
     {{16, 16, kBlack}}},
    {"gldisable blend",
     {"gldisable blend", "glcolor 0 0 0 0.5", "glrect -1. -1. 1 1"},
     {{16, 16, kBlack}}},
    {"glpolygonmode line leaves the inside",
     {"glcolor 0 0 0", "glpolygonmode front_and_back line", "glrect -0.5 -0.5 0.5 0.5"},
     {{16, 16, kWhite}}},
    {"gluortho2d camera",
     {"glcolor 0 0 0", "glmatrixmode projection", "glloadidentity", "gluortho2d 0 2 0 2",
      "glmatrixmode modelview", "glloadidentity", "glrect 0 0 1 1"},
     {{4, 28, kBlack}, {28, 4, kWhite}}},
    {"perspective: farther is smaller",
     {"default3d", "glcolor 0 0 0", "gltranslate 0 0 -2", "glrect -0.5 -0.5 0.5 0.5"},
     {{16, 16, kBlack}, {23, 16, kWhite}}},
    {"orthographic: farther is the same size",
     {"ortho3d", "glcolor 0 0 0", "gltranslate 0 0 -2", "glrect -0.5 -0.5 0.5 0.5"},
     {{16, 16, kBlack}, {23, 16, kBlack}}},
    {"glfrustum camera",
     {"glcolor 0 0 0", "glmatrixmode projection", "glloadidentity",
      "glfrustum -0.1 0.1 -0.1 0.1 1 10", "glmatrixmode modelview", "glloadidentity",
      "gltranslate 0 0 -2", "glrect -0.5 -0.5 0.5 0.5"},
     {{4, 4, kBlack}}},
    {"lit sphere", {"default3d", "glcolor 1 0 0", "sphere 0.5"}, {{16, 16, kRed}, {1, 1, kWhite}}},
    {"sphere with a dark light shows the ambient",
     {"default3d", "gllight light0 diffuse 0 0 0 1", "glcolor 1 0 0", "sphere 0.5"},
     {{16, 16, {0.2f, 0.0f, 0.0f}}}},
    {"unlit sphere keeps its colour",
     {"default3d", "gldisable lighting", "glcolor 0 1 0", "sphere 0.5"},
     {{16, 16, kGreen}}},
    {"depth: the nearer shape stays in front",
     {"default3d", "gldisable lighting", "glcolor 1 0 0",
      "quad -0.3 -0.3 0.5 0.3 -0.3 0.5 0.3 0.3 0.5 -0.3 0.3 0.5", "glcolor 0 0 1",
      "quad -0.8 -0.8 0 0.8 -0.8 0 0.8 0.8 0 -0.8 0.8 0"},
     {{16, 16, kRed}, {4, 16, kBlue}}},
    {"without depth test the later shape wins",
     {"default3d", "gldisable lighting", "gldisable depth_test", "glcolor 1 0 0",
      "quad -0.3 -0.3 0.5 0.3 -0.3 0.5 0.3 0.3 0.5 -0.3 0.3 0.5", "glcolor 0 0 1",
      "quad -0.8 -0.8 0 0.8 -0.8 0 0.8 0.8 0 -0.8 0.8 0"},
     {{16, 16, kBlue}}},
    {"cube seen from the front",
     {"default3d", "gldisable lighting", "glcolor 0 0 1", "cube 0.3"},
     {{16, 16, kBlue}}},
    {"cube with one segment draws nothing",
     {"default3d", "shapeslice 1", "glcolor 0 0 1", "cube 0.3"},
     {{16, 16, kWhite}}},
    {"cylinder along z seen end on is a hollow tube",
     {"default3d", "gldisable lighting", "glcolor 0 0 1", "cylinder 0.3"},
     {{16, 16, kWhite}, {22, 16, kBlue}}},
    {"cylinder turned about x is seen from the side",
     {"default3d", "gldisable lighting", "glcolor 0 0 1", "shapeorient 90 0 0", "cylinder 0.3"},
     {{16, 16, kBlue}, {16, 4, kBlue}, {3, 16, kWhite}}},
    {"torus has a hole",
     {"gldisable lighting", "glcolor 0 0 1", "torus 0.6 0.2"},
     {{16, 16, kWhite}, {16, 6, kBlue}}},
    {"plane fills its square", {"glcolor 0 0 1", "plane 0.5"}, {{16, 16, kBlue}, {4, 4, kWhite}}},
    {"roundedplane rounds its corners",
     {"glcolor 0 0 1", "roundedplane 0.4 0.8"},
     {{16, 16, kBlue}, {4, 16, kBlue}, {3, 3, kWhite}}},
    {"setpixel", {"setpixel 3 4 0 0 0 1"}, {{3, 4, kBlack}, {4, 4, kWhite}}},
    {"setpixel survives later drawing",
     {"setpixel 3 4 0 0 0 1", "glcolor 1 0 0", "glrect 0.5 -1. 1 -0.5", "glfinish"},
     {{3, 4, kBlack}, {30, 30, kRed}}},
    {"drawing keeps setpixel's neighbours",
     {"glcolor 0 0 1", "glrect -1. -1. 1 1", "setpixel 3 4 1 0 0 1", "glcolor 0 0 0 0.5",
      "glrect 0.5 0.5 1 1"},
     {{3, 4, kRed}, {5, 5, kBlue}, {30, 1, {0, 0, 0.5f}}}},
    {"line stroke through four points",
     {"beginstroke", "strokepoint -0.8 0.03 0", "strokepoint -0.3 0.03 0", "strokepoint 0.3 0.03 0",
      "strokepoint 0.8 0.03 0", "endstroke"},
     {{16, 15, kBlack}, {6, 15, kBlack}, {1, 15, kWhite}, {16, 10, kWhite}}},
    {"a stroke of one point draws nothing",
     {"beginstroke", "strokepoint 0 0.03 0", "endstroke"},
     {{16, 15, kWhite}, {16, 16, kWhite}}},
    {"stroke colour before the first point colours it all",
     {"beginstroke line", "strokeparam color 1 0 0", "strokepoint -0.8 0.03 0",
      "strokepoint 0.8 0.03 0", "strokepoint 0.9 0.03 0", "endstroke"},
     {{4, 15, kRed}, {20, 15, kRed}}},
    {"a new stroke ends the open one",
     {"beginstroke", "strokepoint -0.8 0.03 0", "strokepoint 0 0.03 0", "strokepoint 0.8 0.03 0",
      "beginstroke"},
     {{16, 15, kBlack}}},
    {"ribbon scaled to 0.5 wide",
     {"beginstroke basic2d", "strokeparam scale 0.5", "strokepoint -0.8 0", "strokepoint 0 0",
      "strokepoint 0.8 0", "endstroke"},
     {{16, 13, kBlack}, {16, 19, kBlack}, {16, 24, kWhite}, {16, 8, kWhite}}},
    {"ribbon of the default width is thin",
     {"beginstroke basic2d", "strokepoint -0.8 0", "strokepoint 0 0", "strokepoint 0.8 0",
      "endstroke"},
     {{16, 13, kWhite}, {16, 19, kWhite}}},
    {"ribbon with its own outline colour",
     {"beginstroke basic2d", "strokeparam scale 0.49", "strokeparam color 0 0 1",
      "strokeparam outcolor 1 0 0", "strokepoint -0.8 0", "strokepoint 0 0", "strokepoint 0.8 0",
      "endstroke"},
     {{16, 16, kBlue}, {16, 12, kRed}}},
    {"a preset clears the picture",
     {"glcolor 0 0 0", "glrect -1. -1. 1 1", "default2d"},
     {{16, 16, kWhite}}},
};

// Adds nothing to the GoogleTest base but the parameter type. All state lives in the Sketch that
// the test body builds, so nothing carries over from one case to the next.
class SketchDrawing : public ::testing::TestWithParam<DrawCase> {};

// Runs once for each row. The pixels are compared after the last message, so a row sees the final
// picture and not the steps between.
TEST_P(SketchDrawing, DrawsTheExpectedPixels) {
    Sketch s;
    s.sendAll(GetParam().messages);
    // EXPECT and not ASSERT, so one wrong pixel does not hide the others. The coordinates go into
    // the failure text because a row may hold several checks.
    for (const PixelCheck &c : GetParam().checks)
        EXPECT_TRUE(near_rgb(s.at(c.x, c.y), c.colour)) << "at (" << c.x << ", " << c.y << ")";
}

// ValuesIn turns each row into its own test, so a new case needs only a new row. GoogleTest allows
// just letters, digits and underscores in a test name and refuses duplicates, so the names
// generated for two rows must not come out alike.
INSTANTIATE_TEST_SUITE_P(Messages, SketchDrawing, ::testing::ValuesIn(kDrawCases), CaseName());

// Sizes given at construction are held between 8 and 2048 a side before any doubling: 4 becomes 8
// and then 16 bitmap pixels, 5000 becomes 2048 and then 4096. The size attribute behaves
// differently for huge values, which make the bitmap fail, as a later test shows.
TEST(Sketch, SizesAreClampedAndSupersamplingDoublesTheBitmap) {
    Sketch s(4, 5000, true);
    t_sketch_bitmap *b = s.bitmap();
    EXPECT_EQ(b->width, 16);
    EXPECT_EQ(b->height, 4096);
    // Switching fsaa off changes the bitmap at once, with no drawing message in between. b was
    // fetched before the change, so the checks from here on ask for the bitmap again.
    object_attr_setlong(s.object(), gensym("fsaa"), 0);
    EXPECT_EQ(s.bitmap()->width, 8);
    EXPECT_EQ(s.bitmap()->height, 2048);
    // A single number sets both sides. Supersampling is off by now, so 100 stays 100.
    t_atom one = along(100);
    object_attr_setvalueof(s.object(), gensym("size"), 1, &one);
    EXPECT_EQ(s.bitmap()->width, 100);
    EXPECT_EQ(s.bitmap()->height, 100);
}

// nofsaa overrides the fsaa attribute without erasing it: the bitmap drops from 64 to 32 pixels a
// side while the override is on, and returns to 64 when it is lifted.
TEST(Sketch, NofsaaSuppressesAntialiasUntilCleared) {
    Sketch s(32, 32, true);
    // The call passes its arguments untyped, so the cast gives the flag the pointer-sized width
    // that Max methods expect.
    object_method(s.object(), gensym("nofsaa"), static_cast<t_ptr_int>(1));
    EXPECT_EQ(s.bitmap()->width, 32);
    // The getter reports the setting in effect, which is 0 here although the sketch was made with
    // fsaa on.
    EXPECT_EQ(object_attr_getlong(s.object(), gensym("fsaa")), 0);
    // Kept only to compare addresses: the same pointer after the next attribute change means that
    // the bitmap was left alone.
    t_sketch_bitmap *before = s.bitmap();
    object_attr_setlong(s.object(), gensym("fsaa"), 1);
    EXPECT_EQ(s.bitmap(), before); // no rebuild while suppressed
    object_method(s.object(), gensym("nofsaa"), static_cast<t_ptr_int>(0));
    EXPECT_EQ(s.bitmap()->width, 64);
    EXPECT_EQ(object_attr_getlong(s.object(), gensym("fsaa")), 1);
}

// Screen coordinates are box pixels, not bitmap pixels, so both passes expect the same numbers:
// the world origin is at 16, 16 even when the bitmap is 64 pixels wide.
TEST(Sketch, WorldAndScreenConvertBothWays) {
    for (bool fsaa : {false, true}) {
        Sketch s(32, 32, fsaa);
        std::vector<float> p = s.ask("worldtoscreen 0 0 0");
        // Must stop the test on failure, because the next lines index the reply.
        ASSERT_EQ(p.size(), 3u);
        EXPECT_FLOAT_EQ(p[0], 16);
        EXPECT_FLOAT_EQ(p[1], 16);
        std::vector<float> w = s.ask("screentoworld 16 16");
        ASSERT_EQ(w.size(), 3u);
        // The z of the reply is checked too: it comes out as 0 although the message gives only x
        // and y.
        for (float c : w)
            EXPECT_NEAR(c, 0.0f, 1e-4f);
        // By the preset's mapping, x = 24 / 16 - 1 = 0.5 and y = 1 - 8 / 16 = 0.5. An unflipped y
        // would give -0.5.
        std::vector<float> right = s.ask("screentoworld 24 8");
        EXPECT_NEAR(right[0], 0.5f, 1e-4f);
        EXPECT_NEAR(right[1], 0.5f, 1e-4f);
    }
}

TEST(Sketch, DepthAtPixelReadsTheDepthBuffer) {
    Sketch s;
    s.sendAll({"default3d"});
    EXPECT_FLOAT_EQ(s.ask("depthatpixel 16 16")[0], 1.0f); // cleared to the far plane
    s.sendAll({"glrect -0.5 -0.5 0.5 0.5"});
    // A strict bound on both sides: exactly 1 would mean that the rectangle never reached the
    // depth buffer.
    float d = s.ask("depthatpixel 16 16")[0];
    EXPECT_GT(d, 0.0f);
    EXPECT_LT(d, 1.0f);
    // glrect draws in the plane z = 0, so the stored depth at the centre must match the projected
    // depth of the world origin. The tolerance leaves room for the limited precision of the depth
    // buffer.
    EXPECT_NEAR(d, s.ask("worldtoscreen 0 0 0")[2], 1e-3f);
}

TEST(Sketch, GetpixelAveragesSupersampledPixels) {
    Sketch plain;
    EXPECT_EQ(plain.ask("getpixel 0 0"), (std::vector<float>{1, 1, 1, 1}));
    // Outside the picture the reply is opaque black, not an error or an empty list.
    EXPECT_EQ(plain.ask("getpixel 99 0"), (std::vector<float>{0, 0, 0, 1}));
    Sketch s(32, 32, true);
    t_sketch_bitmap *b = s.bitmap();
    // Rows are stored bottom up, so the top row is the last one in memory. The write goes straight
    // into the bits, so the test relies on getpixel reading this same memory.
    unsigned char *p = b->bits + (b->height - 1) * b->stride; // bitmap (0, 0)
    p[2] = 0;                                                 // one of four samples loses red
    // Box pixel (0, 0) covers four bitmap pixels. Three have full red and one has none, so the
    // mean is 3 / 4 = 0.75, and green is untouched.
    std::vector<float> got = s.ask("getpixel 0 0");
    EXPECT_FLOAT_EQ(got[0], 0.75f);
    EXPECT_FLOAT_EQ(got[1], 1.0f);
}

// 0.5 * 255 is 127.5 and is stored as 127, where rounding would give 128. Values outside 0 to 1
// are clamped first, so 2 and 9 become 255 and -1 becomes 0.
TEST(Sketch, SetpixelStoresTruncatedClampedBytes) {
    for (bool fsaa : {false, true}) {
        Sketch s(32, 32, fsaa);
        s.send("setpixel 3 4 0.5 0.5 0.5 0.5");
        s.send("setpixel 5 5 2. -1. 0.5 9.");
        t_sketch_bitmap *b = s.bitmap();
        // Bitmap pixels per box pixel along one side; with supersampling setpixel has to fill a 2
        // x 2 block.
        int unit = fsaa ? 2 : 1;
        // k walks the block, with k / unit as the row and k % unit as the column. For pixel (3, 4)
        // with unit 2, k = 3 is bitmap column 7, row 9, found in memory at row 63 - 9 = 54.
        for (int k = 0; k < unit * unit; ++k) {
            const unsigned char *p = b->bits + (b->height - 1 - (4 * unit + k / unit)) * b->stride +
                                     (3 * unit + k % unit) * 4;
            // All four bytes being 127 shows that the colour is stored and not blended:
            // half-transparent grey over white would give about 191.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(p[i], 127);
            const unsigned char *q = b->bits + (b->height - 1 - (5 * unit + k / unit)) * b->stride +
                                     (5 * unit + k % unit) * 4;
            // The bytes lie in the order blue, green, red, alpha, so index 2 holds the first
            // colour argument.
            EXPECT_EQ(q[2], 255);
            EXPECT_EQ(q[1], 0);
            EXPECT_EQ(q[0], 127);
            EXPECT_EQ(q[3], 255);
        }
        // Coordinates off the picture are ignored. Pixel (0, 0) is checked because -1 -1 would
        // land there if it were clamped to the edge.
        s.send("setpixel -1 -1 0 0 0 1");
        s.send("setpixel 40 3 0 0 0 1");
        EXPECT_TRUE(near_rgb(s.at(0, 0), kWhite));
    }
}

// A width of 3 is set as 6 bitmap pixels, so that it is 3 box pixels again once the picture is
// scaled down. The query reads whichever context is current, so it must follow the sketch's own
// drawing directly.
TEST(Sketch, SupersampledDrawingDoublesLineWidth) {
    Sketch s(32, 32, true);
    s.sendAll({"glcolor 0 0 0", "gllinewidth 3", "linesegment -1. 0.03 0 1 0.03 0"});
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 6.0f);
}

TEST(Sketch, GlErrorsNameTheirLabel) {
    // Declared before the sketch, so it is destroyed after it and also captures what the sketch
    // posts while being built and freed.
    ConsoleCapture console;
    Sketch s;
    // Makes the sketch's context current; the raw GL calls below need one to record their error
    // in.
    s.send("setcontext");
    glEnable(0x1234);
    sketch_glerror("texture");
    EXPECT_TRUE(console.posted("sketch - texture:: GL Error: Invalid enumeration"));
    // The error is raised again because reading a GL error clears it, and the first report has
    // already read it.
    glEnable(0x1234);
    sketch_glerror(nullptr);
    EXPECT_TRUE(console.posted("sketch: : GL Error: Invalid enumeration"));
}

TEST(Sketch, TwoSketchesDrawIntoTheirOwnPictures) {
    Sketch a, b;
    a.sendAll({"glcolor 1 0 0", "glrect -1. -1. 1 1"});
    b.sendAll({"glcolor 0 0 1", "glrect -1. -1. 1 1"});
    // World (5, 5) is far outside the view, so this changes no pixel. It makes the first sketch
    // draw again after the second, which would disturb the pictures if the two shared a context or
    // a bitmap.
    a.send("point 5 5 0");
    EXPECT_TRUE(near_rgb(a.at(16, 16), kRed));
    EXPECT_TRUE(near_rgb(b.at(16, 16), kBlue));
}

TEST(Sketch, NonFiniteArgumentsAreRefusedWithAnError) {
    const char *messages[] = {"linesegment nan 0 0 1 0 0", "glrect -1. -1. inf 1", "moveto nan 0 0",
                              "glcolor nan 0 0",           "glpointsize inf",      "sphere nan"};
    for (const char *m : messages) {
        ConsoleCapture console;
        // A new console and sketch for every message, so an error posted for an earlier one cannot
        // satisfy this check.
        Sketch s;
        s.send("glcolor 0 0 0");
        s.send(m);
        // A valid message after the refused one. The point sits at the centre, so (5, 5) stays
        // white unless the refused rectangle or point size took effect.
        s.send("point 0 0 0");
        // The error starts with the selector, which is the text before the first space: "moveto
        // nan 0 0" gives "moveto".
        std::string selector = std::string(m).substr(0, std::string(m).find(' '));
        EXPECT_TRUE(console.posted(selector + ": arguments must be finite numbers")) << m;
        EXPECT_TRUE(near_rgb(s.at(5, 5), kWhite)) << m;
    }
}

TEST(Sketch, WrongArgumentsDrawNothingOutsideAndDoNotFail) {
    Sketch s;
    // All of these go to one sketch, so each meets whatever state the earlier ones left. The pops
    // have no matching push, and some numbers sit at the limits of a 32-bit integer, where adding
    // or multiplying would overflow.
    s.sendAll({"glcolor foo bar",
               "linesegment a b c d e f g",
               "glbegin nonsense",
               "glvertex x",
               "glend",
               "glmatrixmode 99",
               "glloadmatrix a",
               "glpopmatrix",
               "glpopmatrix",
               "glpopattrib",
               "glcullface 77",
               "gltexgen 9 9 9",
               "gltexparameter foo bar",
               "glhint foo bar",
               "glenable foo",
               "glclipplane foo 1 2 3 4",
               "shapeprim 5",
               "glviewport 0 0 2147483647 2147483647",
               "glscissor -9 -9 -9 -9",
               "gllinewidth 1e30",
               "linesegment -1e30 0 0 1e30 0 0",
               "glpointsize 1e30",
               "point 1e30 1e30 0",
               "getpixel 2147483647 -2147483648",
               "glbindtexture 5",
               "copypixels 5",
               "copypixels foo 1 2",
               "font 3",
               "fontsize foo",
               "textalign 1 2",
               "text 7",
               "gettextinfo 7"});
    // Getting here without a crash is the main result; the width shows that the bitmap still
    // exists at its old size.
    EXPECT_EQ(s.bitmap()->width, 32);
}

TEST(Sketch, HugeSizesFailCleanlyAndTheSketchRecovers) {
    ConsoleCapture console;
    Sketch s;
    // At four bytes a pixel this would take 40 GB, a byte count that does not fit in 32 bits
    // either.
    t_atom huge[2] = {along(100000), along(100000)};
    object_attr_setvalueof(s.object(), gensym("size"), 2, huge);
    EXPECT_TRUE(console.posted("sketch: could not create offscreen"));
    EXPECT_EQ(s.bitmap(), nullptr);
    // Without a bitmap every kind of message must still be accepted: drawing, writing a pixel, a
    // solid shape and a preset.
    s.sendAll(
        {"glcolor 0 0 0", "glrect -1. -1. 1 1", "setpixel 1 1 0 0 0 1", "sphere 1", "default3d"});
    EXPECT_EQ(s.ask("getpixel 1 1"), (std::vector<float>{0, 0, 0, 1}));
    // Zero and negative sizes leave the sketch without a bitmap here; they are not raised to the
    // smallest size.
    t_atom zero[2] = {along(0), along(-5)};
    object_attr_setvalueof(s.object(), gensym("size"), 2, zero);
    EXPECT_EQ(s.bitmap(), nullptr);
    t_atom ok[1] = {along(16)};
    object_attr_setvalueof(s.object(), gensym("size"), 1, ok);
    ASSERT_NE(s.bitmap(), nullptr);
    // The black rectangle sent while there was no bitmap must not show up: the new picture starts
    // white.
    EXPECT_TRUE(s.allWhite());
}

// The count is cut to 1024 with a posted message instead of being refused, so the shape still
// appears and the test ends in reasonable time.
TEST(Sketch, HugeSegmentCountsAreCut) {
    ConsoleCapture console;
    Sketch s;
    s.sendAll({"shapeslice 100000000", "glcolor 0 0 0", "sphere 0.5"});
    EXPECT_TRUE(console.posted("shapeslice: 100000000 segments are too many, 1024 drawn"));
    EXPECT_TRUE(near_rgb(s.at(16, 16), kBlack));
    // default2d wipes the black sphere, which covered the pixel checked below; otherwise that
    // check would pass without any stroke.
    s.sendAll({"default2d", "beginstroke", "strokeparam segments 100000000",
               "strokepoint -0.8 0.03 0", "strokepoint 0 0.03 0", "strokepoint 0.8 0.03 0",
               "endstroke"});
    EXPECT_TRUE(console.posted("strokeparam: 100000000 segments are too many, 1024 drawn"));
    EXPECT_TRUE(near_rgb(s.at(16, 15), kBlack));
}

} // namespace
