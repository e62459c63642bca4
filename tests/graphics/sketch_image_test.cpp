// Tests of sketch images: construction, pixel and channel edits read back as bytes, block
// copies between images and sketches, rescaling, image files, named matrices and bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphics_init.h"
#include "graphics/sketch_image.h"
#include "runtime/core/object_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "tests/graphics/sketch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"
#include "vek_jgraphics.h"

namespace {

using namespace sketchtest;
using Bgra = std::array<int, 4>; // blue, green, red, alpha

// Drives one sketch_image object through its messages and reads its bitmap directly, so that
// results are checked as stored bytes and not through the object's own getters.
class Image : public Driven {
  public:
    explicit Image(std::vector<t_atom> args = {}) : Driven("sketch_image", std::move(args)) {}
    Image(t_atom_long w, t_atom_long h) : Driven("sketch_image", {along(w), along(h)}) {}

    // Gives the bytes in memory order, blue first. They are widened to int so that a failure
    // prints numbers and not characters. The image must have a picture.
    Bgra px(int x, int y) {
        const unsigned char *p = bytes(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Gives -1 when there is no picture, a value no real size can match.
    t_atom_long width() { return bitmap() ? bitmap()->width : -1; }
    // What the message's method answers (typed sends do not hand it back).
    t_ptr_int call(const char *selector, std::vector<t_atom> args = {}) {
        using Fn = void *(*)(t_object *, t_symbol *, t_atom_long, t_atom *);
        // Looks the method up by name and calls it directly with the selector, the count and the
        // atoms. The pointer it returns is read as an integer, so an error arrives as -1.
        method m = zgetfn(object(), gensym(selector));
        return reinterpret_cast<t_ptr_int>(method_as<Fn>(m)(
            object(), gensym(selector), static_cast<t_atom_long>(args.size()), args.data()));
    }
    t_atom_long height() { return bitmap() ? bitmap()->height : -1; }
};

// Wraps the object so it can be passed as a message argument. The driven object has to stay alive
// while the message is handled.
t_atom aobj(const Driven &d) {
    t_atom a;
    atom_setobj(&a, d.object());
    return a;
}

// Constructor arguments and the size they should give.
struct SizeCase {
    std::vector<t_atom> args;
    t_atom_long width, height;
};

TEST(SketchImage, ConstructionSizesAndBlackPicture) {
    // No arguments give 32 x 32, one number gives a square, and sizes below 1 are raised to 1.
    const SizeCase cases[] = {{{}, 32, 32},
                              {{along(0), along(-3)}, 1, 1},
                              {{along(5)}, 5, 5},
                              {{along(7), along(3)}, 7, 3}};
    for (const SizeCase &c : cases) {
        Image im(c.args);
        ASSERT_EQ(im.width(), c.width);
        EXPECT_EQ(im.height(), c.height);
        EXPECT_EQ(im.px(0, 0), (Bgra{0, 0, 0, 255}));
        // The first and the last pixel together show that the black fill reaches the whole
        // picture.
        EXPECT_EQ(im.px(c.width - 1, c.height - 1), (Bgra{0, 0, 0, 255}));
    }
}

// The messages run in order on a new image, then one pixel is compared. Components are scaled by
// 255 and cut: 0.5 gives 127, 0.25 gives 63. In the adjustchannel case the product and the offset
// are cut separately, 127 + 63 = 190, where 0.75 * 255 in one step would give 191.
struct EditCase {
    const char *name;
    std::vector<std::string> messages;
    // The pixel to read. The flips move the one at (1, 0): mirrored it lands on 8 - 1 - 1 = 6,
    // upside down on row 6 - 1 - 0 = 5.
    int x, y;
    // Blue, green, red, alpha, while the messages name red first.
    Bgra want;
};

// On an 8 x 6 image, opaque black at first.
const EditCase kEditCases[] = {
    {"setpixel truncates", {"setpixel 3 4 0.5 0.5 0.5 0.5"}, 3, 4, {127, 127, 127, 127}},
    {"setpixel clamps", {"setpixel 1 1 2. -1. 0.5"}, 1, 1, {127, 0, 255, 255}},
    {"setpixel outside writes nothing", {"setpixel 8 0 1 1 1 1"}, 7, 0, {0, 0, 0, 255}},
    {"clear", {"clear 1 0 0.5 0.25"}, 5, 5, {127, 0, 255, 63}},
    {"clear defaults to opaque black", {"clear 1 1 1 1", "clear"}, 2, 2, {0, 0, 0, 255}},
    {"clearchannel green", {"clearchannel green 0.5"}, 4, 2, {0, 127, 0, 255}},
    {"clearchannel defaults to red 1", {"clearchannel"}, 4, 2, {0, 0, 255, 255}},
    {"clearchannel of no channel", {"clearchannel purple 1"}, 4, 2, {0, 0, 0, 255}},
    {"adjustchannel", {"clear 1 1 1 1", "adjustchannel red 0.5 0.25"}, 0, 0, {255, 255, 190, 255}},
    {"adjustchannel clamps",
     {"clear 1 1 1 1", "adjustchannel blue 4. 0"},
     0,
     0,
     {255, 255, 255, 255}},
    {"adjustchannel below 0",
     {"clear 1 1 1 1", "adjustchannel alpha -1. 0"},
     0,
     0,
     {255, 255, 255, 0}},
    {"flip 0 1 turns upside down", {"setpixel 1 0 1 0 0 1", "flip 0 1"}, 1, 5, {0, 0, 255, 255}},
    {"flip 1 0 mirrors", {"setpixel 1 0 1 0 0 1", "flip 1 0"}, 6, 0, {0, 0, 255, 255}},
    {"flip rotates half a turn", {"setpixel 1 0 1 0 0 1", "flip"}, 6, 5, {0, 0, 255, 255}},
    {"alphachroma key colour",
     {"clear 0 1 0 1", "alphachroma 0 1 0 0.1 0.1"},
     0,
     0,
     {0, 255, 0, 0}},
    {"alphachroma far colour",
     {"clear 1 0 0 1", "alphachroma 0 1 0 0.1 0.1"},
     0,
     0,
     {0, 0, 255, 255}},
    // D = 37 from the key: ((12 * 256 / 25) * 255) >> 8.
    {"alphachroma fade",
     {"setpixel 0 0 0.146 1 0 1", "alphachroma 0 1 0 0.1 0.1"},
     0,
     0,
     {0, 255, 37, 121}},
    {"alphachroma inside and outside",
     {"clear 0 0 0 1", "alphachroma 0 0 0 0 0 0.5 0.2"},
     0,
     0,
     {0, 0, 0, 127}},
};

class SketchImageEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(SketchImageEdits, WriteTheExpectedBytes) {
    // Width and height differ so that an edit mixing up the two axes shows.
    Image im(8, 6);
    im.sendAll(GetParam().messages);
    EXPECT_EQ(im.px(GetParam().x, GetParam().y), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Messages, SketchImageEdits, ::testing::ValuesIn(kEditCases), CaseName());

TEST(SketchImage, GetpixelReadsComponentsAndBlackOpaqueOutside) {
    Image im(4, 4);
    im.send("setpixel 2 1 1 0.5 0 0.2");
    std::vector<float> got = im.ask("getpixel 2 1");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[1], 127 / 255.0f);
    EXPECT_FLOAT_EQ(got[2], 0.0f);
    EXPECT_FLOAT_EQ(got[3], 51 / 255.0f);
    // One past the right edge, one before the left, and the largest 32-bit row, where a careless
    // offset calculation would overflow.
    for (const char *outside : {"getpixel 4 0", "getpixel -1 0", "getpixel 0 2147483647"})
        EXPECT_EQ(im.ask(outside), (std::vector<float>{0, 0, 0, 1})) << outside;
}

TEST(SketchImage, SwapxyTransposesAndScaleResizes) {
    // The picture is not square and its marked pixel sits in a corner, so a transpose, (3, 0) to
    // (0, 3), can be told from a rotation or a mere change of size.
    Image im(4, 2);
    im.send("setpixel 3 0 1 0 0 1");
    im.send("swapxy");
    ASSERT_EQ(im.width(), 2);
    ASSERT_EQ(im.height(), 4);
    EXPECT_EQ(im.px(0, 3), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(im.px(1, 0), (Bgra{0, 0, 0, 255}));
    // From 2 x 4, a single 2 gives 4 x 4. Two larger numbers are taken as the exact size, the
    // third argument is ignored, and without arguments the size stays.
    im.send("scale 2");
    EXPECT_EQ(im.width(), 4);
    EXPECT_EQ(im.height(), 4);
    im.send("scale 9 5 77");
    EXPECT_EQ(im.width(), 9);
    EXPECT_EQ(im.height(), 5);
    im.send("scale");
    EXPECT_EQ(im.width(), 9);
}

TEST(SketchImage, ScaleKeepsAFlatPictureFlat) {
    // On a flat picture every weighted average should equal the colour itself, so differences come
    // from the filter's rounding alone. The new size is wider and lower, which covers both
    // enlarging and shrinking.
    Image im(6, 6);
    im.send("clear 0.2 0.6 1 1");
    im.send("scale 13 4");
    // The filter's weights sum to 1 within a step of the 8-bit channels.
    for (auto [x, y] : {std::pair{0, 0}, {12, 3}, {6, 2}}) {
        // 0.2, 0.6 and 1 times 255 are 51, 153 and 255, listed here from blue to red.
        Bgra got = im.px(x, y), want{255, 153, 51, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], want[c], 2) << x << "," << y;
    }
}

TEST(SketchImage, CopychannelTouchesOnlyTheCommonArea) {
    // 10 x 10 and 20 x 5 share an area of 10 x 5. Its last pixel is (9, 4), and (10, 0) is the
    // first one that must stay black.
    Image from(10, 10), to(20, 5);
    from.send("clear 1 0 0 1");
    to.send("copychannel", {aobj(from)});
    for (auto [x, y] : {std::pair{0, 0}, {9, 4}})
        EXPECT_EQ(to.px(x, y), (Bgra{0, 0, 255, 255})) << x << "," << y;
    EXPECT_EQ(to.px(10, 0), (Bgra{0, 0, 0, 255}));
    to.send("copychannel red blue 1", {aobj(from)});
    EXPECT_EQ(to.px(3, 3), (Bgra{0, 0, 255, 255}));
    // Half of the source's alpha of 255 is mixed into green, which goes from 0 to 127. The other
    // channels keep their values.
    to.send("blendchannel 0.5 alpha green", {aobj(from)});
    EXPECT_EQ(to.px(3, 3), (Bgra{0, 127, 255, 255}));
    // A channel name that is not known changes nothing, so the bytes match the previous check.
    to.send("copychannel red nochannel", {aobj(from)});
    EXPECT_EQ(to.px(3, 3), (Bgra{0, 127, 255, 255}));
}

// Numbers after the source are the target point, the source point and the width and height. With
// "-1 0" the source's first column falls off the left, so target (0, 0) receives source (1, 0), a
// red pixel and not the green one.
struct BlitCase {
    const char *name;
    const char *message; // sent to the 6 x 6 blue image with the 4 x 4 source first
    int x, y;
    Bgra want;
};

// The source is 4 x 4 red at half alpha with its pixel (0, 0) green and opaque.
const BlitCase kBlitCases[] = {
    {"copy whole", "copypixels", 0, 0, {0, 255, 0, 255}},
    {"copy keeps alpha", "copypixels", 3, 3, {0, 0, 255, 127}},
    {"copy leaves the rest", "copypixels", 4, 4, {255, 0, 0, 255}},
    {"copy moved", "copypixels 2 1", 2, 1, {0, 255, 0, 255}},
    {"copy from a source point", "copypixels 0 0 1 1 1 1", 0, 0, {0, 0, 255, 127}},
    {"copy clipped at the left", "copypixels -1 0", 0, 0, {0, 0, 255, 127}},
    {"copy clipped at the right", "copypixels 5 5", 5, 5, {0, 255, 0, 255}},
    {"copy beyond the picture", "copypixels 6 0", 5, 0, {255, 0, 0, 255}},
    {"copy of huge extent",
     "copypixels 2147483647 2147483647 0 0 2147483647 2147483647",
     0,
     0,
     {255, 0, 0, 255}},
    {"negative source point is 0", "copypixels 0 0 -5 -5 1 1", 0, 0, {0, 255, 0, 255}},
    // k = (256 * 255) >> 8 = 255 counts as 256: the source colour, the destination alpha.
    {"blend opaque", "blendpixels 1", 0, 0, {0, 255, 0, 255}},
    // k = (128 * 255) >> 8 = 127: red (127 * 255) >> 8, blue (129 * 255) >> 8.
    {"blend half", "blendpixels 0.5", 0, 0, {128, 126, 0, 255}},
    // k = (256 * 127) >> 8 = 127.
    {"blend by the source alpha", "blendpixels", 1, 1, {128, 0, 126, 255}},
    {"blend nothing", "blendpixels 0", 0, 0, {255, 0, 0, 255}},
    {"blend amount above 1", "blendpixels 7", 0, 0, {0, 255, 0, 255}},
};

class SketchImageBlits : public ::testing::TestWithParam<BlitCase> {};

TEST_P(SketchImageBlits, CopyTheClippedRectangle) {
    Image src(4, 4), dst(6, 6);
    // The clear has to come first, as it would wipe out the green pixel. The alpha of 0.5 is
    // stored as 127.
    src.sendAll({"clear 1 0 0 0.5", "setpixel 0 0 0 1 0 1"});
    // An opaque blue target, so untouched pixels, copied ones and mixtures are all different.
    dst.send("clear 0 0 1 1");
    dst.send(GetParam().message, {aobj(src)});
    EXPECT_EQ(dst.px(GetParam().x, GetParam().y), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Messages, SketchImageBlits, ::testing::ValuesIn(kBlitCases), CaseName());

// A supersampled sketch keeps two samples per pixel in each direction. An image made from it has
// the sketch's own size, and each pixel is the average of four samples. The alpha of 0.2 given to
// setpixel does not carry over.
TEST(SketchImage, CopiesFromASketchAreOpaqueAndAveragedWhenSupersampled) {
    Sketch plain(8, 8), twice(8, 8, true);
    for (Sketch *s : {&plain, &twice})
        s->sendAll({"setpixel 1 1 1 0 0 0.2"});
    twice.send("getnative");
    t_sketch_bitmap *b = twice.bitmap();
    // Rows are stored bottom up, so sample row 2 from the top is height - 1 - 2. A sample has four
    // bytes, and offset 2 within it is red. Sample (2, 2) is one of the four that make up pixel
    // (1, 1).
    b->bits[(b->height - 1 - 2) * b->stride + 2 * 4 + 2] = 0; // one of the four samples: no red
    // The byte was written straight into the bitmap, so the flag that marks the pixels as changed
    // has to be set by hand.
    reinterpret_cast<t_sketch *>(twice.object())->pixelsdirty = 1;
    Image fromplain({aobj(plain)}), fromtwice({aobj(twice)});
    ASSERT_EQ(fromplain.width(), 8);
    ASSERT_EQ(fromtwice.width(), 8);
    EXPECT_EQ(fromplain.px(1, 1), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(fromplain.px(0, 0), (Bgra{255, 255, 255, 255}));
    // Three samples at 255 and one at 0 give 765 >> 2 = 191.
    EXPECT_EQ(fromtwice.px(1, 1), (Bgra{0, 0, (3 * 255) >> 2, 255}));
    // An image made from an image takes the stored bytes as they are.
    Image copy({aobj(fromtwice)});
    EXPECT_EQ(copy.px(1, 1), fromtwice.px(1, 1));
    Image dst(8, 8);
    dst.send("copypixels", {aobj(plain)});
    EXPECT_EQ(dst.px(1, 1), (Bgra{0, 0, 255, 255}));
}

TEST(SketchImage, CopiesFromADrawingTakeItsSurfaceByteForByte) {
    // Registers the drawing class, which has to exist before an object of it is made below.
    mgraphics_initclass();
    Driven drawing("mgraphics", {along(6), along(4)});
    // The rectangle fills only columns 0 to 2 of rows 0 and 1. Pixel (4, 3) is never drawn on, and
    // its zero alpha must survive, unlike copies from a sketch, which come out opaque.
    drawing.sendAll({"set_source_rgba 0 0 1 1", "rectangle 0 0 3 2", "fill"});
    Image im({aobj(drawing)});
    ASSERT_EQ(im.width(), 6);
    ASSERT_EQ(im.height(), 4);
    EXPECT_EQ(im.px(1, 1), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(im.px(4, 3), (Bgra{0, 0, 0, 0}));
    Image blank({aobj(im), along(3)});
    EXPECT_EQ(blank.width(), 6); // an image source gives its own size
}

// Without blending, the image's bytes go into the sketch with their alpha. In the supersampled
// sketch every image pixel fills a block of 2 x 2 samples.
TEST(SketchImage, SketchCopypixelsFromAnImage) {
    Image im(4, 4);
    im.sendAll({"clear 0 0 1 0.5", "setpixel 0 0 1 0 0 1"});
    Sketch plain(8, 8), twice(8, 8, true);
    for (Sketch *s : {&plain, &twice})
        s->sendAll({"gldisable blend"});
    // The 4 x 4 image lands on pixels 2 to 5, so (6, 6) keeps the white background.
    plain.send("copypixels 2 2", {aobj(im)});
    EXPECT_EQ(std::vector<int>(plain.bytes(2, 2), plain.bytes(2, 2) + 4),
              (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<int>(plain.bytes(3, 3), plain.bytes(3, 3) + 4),
              (std::vector<int>{255, 0, 0, 127}));
    EXPECT_TRUE(near_rgb(plain.at(6, 6), kWhite));
    // The target point counts in pixels while the checks below count in samples. Pixel (1, 1) is
    // samples 2 and 3 in each direction, image pixel (1, 1) starts at sample 4, and sample 1 is
    // still background.
    twice.send("copypixels 1 1", {aobj(im)});
    for (auto [x, y] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}})
        EXPECT_TRUE(near_rgb(twice.at(x, y), kRed)) << x << "," << y;
    EXPECT_TRUE(near_rgb(twice.at(4, 4), kBlue));
    EXPECT_TRUE(near_rgb(twice.at(1, 1), kWhite));
    // What was copied stays when GL draws on.
    plain.sendAll({"glcolor 0 1 0", "point 0.9 0.9 0"});
    EXPECT_TRUE(near_rgb(plain.at(2, 2), kRed));
}

TEST(SketchImage, SketchCopypixelsBlendsByTheColourAlpha) {
    Image im(2, 2);
    im.send("clear 1 0 0 1");
    Sketch s(8, 8);
    // Only the alpha counts here: it sets how strongly the image is mixed in. The black of this
    // colour does not tint the red image.
    s.send("glcolor 0 0 0 0.5");
    s.send("copypixels", {aobj(im)});
    // k = (128 * 255) >> 8 = 127 over white: red 255, green and blue (129 * 255) >> 8.
    const unsigned char *p = s.bytes(0, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{128, 128, 255}));
}

// The kind of target decides the treatment. A plain sketch receives the average of four samples,
// while a supersampled one receives the samples themselves.
TEST(SketchImage, SketchCopypixelsFromASupersampledSketchAverages) {
    Sketch twice(8, 8, true), plain(8, 8), both(8, 8, true);
    twice.send("gldisable blend");
    twice.send("setpixel 1 1 0 0 0 1");
    t_sketch_bitmap *b = twice.bitmap();
    // Offset 1 within the sample is green. The sample is (2, 2), the upper left one of the black
    // pixel (1, 1).
    b->bits[(b->height - 1 - 2) * b->stride + 2 * 4 + 1] = 255; // one sample green
    reinterpret_cast<t_sketch *>(twice.object())->pixelsdirty = 1;
    for (Sketch *s : {&plain, &both})
        s->send("gldisable blend");
    plain.send("copypixels", {aobj(twice)});
    const unsigned char *p = plain.bytes(1, 1);
    // One green sample out of four gives 255 >> 2 = 63.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 255 >> 2, 0}));
    EXPECT_TRUE(near_rgb(plain.at(0, 0), kWhite));
    // Takes the single source pixel (1, 1) to target pixel (2, 2), which is samples 4 and 5 in
    // each direction. Samples 3 and 6 lie just outside and stay white.
    both.send("copypixels 2 2 1 1 1 1", {aobj(twice)});
    // Both supersampled: the rectangle is taken sample for sample.
    EXPECT_TRUE(near_rgb(both.at(4, 4), kGreen));
    for (auto [x, y] : {std::pair{5, 4}, {4, 5}, {5, 5}})
        EXPECT_TRUE(near_rgb(both.at(x, y), kBlack)) << x << "," << y;
    EXPECT_TRUE(near_rgb(both.at(3, 3), kWhite));
    EXPECT_TRUE(near_rgb(both.at(6, 6), kWhite));
}

// The image itself stores plain colours, while its surface has them multiplied by alpha: with
// alpha 127, green 127 becomes 63 and red 255 becomes 126.
TEST(SketchImage, ImageSurfaceIsPremultipliedAndCachedUntilResized) {
    Image im(3, 2);
    im.send("clear 1 0.5 0 0.5");
    auto *s = static_cast<t_jsurface *>(object_method(im.object(), gensym("get_image_surface")));
    ASSERT_NE(s, nullptr);
    // A second request must return the same surface, not a new one.
    EXPECT_EQ(object_method(im.object(), gensym("get_image_surface")), s);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 3);
    t_atom_long line = 0, step = 0;
    unsigned char *p = jgraphics_image_surface_lockpixels_readonly(s, 0, 0, 3, 2, &line, &step);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              (std::vector<int>{0, (127 * 127) >> 8, (255 * 127) >> 8, 127}));
    // The pointer is only good between lock and unlock, so the bytes are compared before this.
    jgraphics_image_surface_unlockpixels_readonly(s, p);
    im.send("swapxy");
    EXPECT_EQ(object_method(im.object(), gensym("get_image_surface")), s);
    // Setting the size makes the next request build a new surface. That one could land at the old
    // address, so its width is checked and not its pointer.
    t_atom size[2] = {along(5), along(5)};
    object_attr_setvalueof(im.object(), gensym("size"), 2, size);
    auto *t = static_cast<t_jsurface *>(object_method(im.object(), gensym("get_image_surface")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(t), 5);
}

TEST(SketchImage, GlbindtextureDrawsTheImage) {
    Image im(4, 4);
    im.send("clear 1 0 0 1");
    Sketch s(16, 16);
    s.send("glbindtexture", {aobj(im)});
    // The quad spans -1 to 1 both ways and so fills the view. White is used so that the drawing
    // colour does not tint the texture.
    s.sendAll({"glcolor 1 1 1 1", "glbegin quads", "gltexcoord 0 0", "glvertex -1. -1. 0",
               "gltexcoord 1 0", "glvertex 1 -1 0", "gltexcoord 1 1", "glvertex 1 1 0",
               "gltexcoord 0 1", "glvertex -1. 1 0", "glend"});
    EXPECT_TRUE(near_rgb(s.at(8, 8), kRed));
}

// A picture written as a PNG file in a temporary folder, found by its full name.
class SketchImageFile : public ::testing::Test {
  protected:
    // Writes a red picture whose first pixel is half-transparent blue, and returns the file's full
    // name. The odd pixel lets a test check alpha and orientation.
    std::string png(int w, int h) {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        t_jrgba red{1, 0, 0, 1}, half{0, 0, 1, 0.5};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                jgraphics_image_surface_set_pixel(s, x, y, x == 0 && y == 0 ? half : red);
        void *data = nullptr;
        t_ptr_size size = 0;
        // EXPECT is needed here, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(jgraphics_write_image_surface_to_filedata(s, 0, &data, &size), 0);
        jgraphics_surface_destroy(s);
        // The size is passed along because PNG data contains zero bytes, which would end a plain C
        // string early.
        folder_.write("pic.png", std::string(static_cast<const char *>(data), size));
        // The encoder allocated this buffer and the caller must free it, which can happen once the
        // string above has copied it.
        sysmem_freeptr(data);
        return folder_.full("pic.png");
    }
    // A file that exists but cannot be decoded, to tell a failed read from a failed search.
    std::string junk() {
        folder_.write("junk.png", "not an image at all");
        return folder_.full("junk.png");
    }

    // googletest makes a new fixture for each test, so every test has a folder of its own.
    TempFolder folder_;
};

TEST_F(SketchImageFile, ReadTakesTheFilesSizeAndColours) {
    std::string name = png(5, 3);
    Image im;
    im.send("read", {asym(name.c_str())});
    ASSERT_EQ(im.width(), 5);
    ASSERT_EQ(im.height(), 3);
    EXPECT_EQ(im.px(4, 2), (Bgra{0, 0, 255, 255}));
    Bgra corner = im.px(0, 0);
    EXPECT_NEAR(corner[0], 255, 8); // premultiplied twice on the way: a few steps lost
    EXPECT_NEAR(corner[3], 127, 1);
    // The number after the name is ignored: the file gives the width, 5.
    Image made({asym(name.c_str()), along(2)});
    EXPECT_EQ(made.width(), 5);
}

TEST_F(SketchImageFile, MissingOrBadFilesKeepThePictureWithAnError) {
    ConsoleCapture console;
    Image im(4, 4);
    // Green is neither the starting black nor anything in the files, so finding it later proves
    // the old picture was kept.
    im.send("clear 0 1 0 1");
    im.send("read", {asym("no_such_picture_anywhere.png")});
    EXPECT_TRUE(console.posted("sketch_image: can't find file no_such_picture_anywhere.png"));
    std::string bad = junk();
    im.send("read", {asym(bad.c_str())});
    EXPECT_TRUE(console.posted("sketch_image: " + bad + " error -1 opening file"));
    EXPECT_EQ(im.width(), 4);
    EXPECT_EQ(im.px(1, 1), (Bgra{0, 255, 0, 255}));
    // A number is no file name and ends in the same error as a name that is not found.
    im.send("read", {along(3)});
    EXPECT_TRUE(console.postedContaining("sketch_image: can't find file"));
    EXPECT_EQ(im.call("read"), -1);
    // Made from a name found nowhere, an image has its size but no picture; a file found but not
    // read gives the blank one.
    Image none({asym("no_such_picture_anywhere.png")});
    // The size is read through the attribute because there is no bitmap to ask.
    t_atom_long size[2] = {0, 0};
    object_attr_getlong_array(none.object(), gensym("size"), 2, size);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(none.bitmap(), nullptr);
    EXPECT_EQ(object_method(none.object(), gensym("get_image_surface")), nullptr);
    Image blank({asym(bad.c_str())});
    EXPECT_EQ(blank.px(0, 0), (Bgra{0, 0, 0, 255}));
}

TEST(SketchImage, BadInputPostsErrorsAndWritesNothingOutside) {
    ConsoleCapture console;
    Image im(4, 4);
    // A component that is not finite stops the whole message before any pixel is written.
    im.send("clear nan 0 0 1");
    EXPECT_TRUE(console.posted("clear: arguments must be finite numbers"));
    EXPECT_EQ(im.px(0, 0), (Bgra{0, 0, 0, 255}));
    // Wrong types, extreme numbers and missing arguments in one run. The messages have to be
    // survived, and the width must still be 4 afterwards.
    im.sendAll({"setpixel a b c", "clearchannel 5 5", "adjustchannel red 1e30 -1e30",
                "alphachroma 1e30 -1e30 1e30 1e30 1e30 1e30 1e30", "copypixels 5",
                "blendpixels foo", "copychannel bar", "flip 2147483647 -2147483648",
                "getpixel 2147483647 2147483647", "fromnamedmatrix", "tonamedmatrix 3"});
    EXPECT_EQ(im.width(), 4);
    // 100000 x 100000 pixels of four bytes make 4 * 10^10 bytes, more than 32 bits can count. A
    // failed scale keeps the old picture.
    im.send("scale 100000 100000");
    EXPECT_TRUE(console.posted("sketch_image: could not create image"));
    EXPECT_EQ(im.width(), 4);
    // The size attribute behaves differently from scale: when the new picture cannot be made, the
    // image is left with none.
    t_atom huge[2] = {along(100000), along(3)};
    object_attr_setvalueof(im.object(), gensym("size"), 2, huge);
    EXPECT_EQ(im.bitmap(), nullptr);
    // Each of these runs without a picture and must simply do nothing.
    im.sendAll({"setpixel 0 0 1 1 1 1", "clear", "clearchannel", "flip", "swapxy", "scale 8",
                "adjustchannel", "alphachroma"});
    Image other(4, 4);
    // A source without a picture leaves the target black, as it was made.
    other.send("copypixels", {aobj(im)});
    other.send("copychannel", {aobj(im)});
    EXPECT_EQ(other.px(0, 0), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(im.ask("getpixel 0 0"), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(object_method(im.object(), gensym("get_image_surface")), nullptr);
}

// A stand-in for the video-matrix family: one matrix named "mx" whose rows are padded.
struct FakeMatrix {
    t_sketch_matrixinfo info{};
    std::vector<unsigned char> data;
    t_ptr_int lock = 0;
    int setinfos = 0;

    // Sets the size and clears the data. A cell has 4 bytes and a row 8 more than its cells need,
    // so 3 cells make a row of 20. Code that assumed rows without gaps would read or write the
    // wrong cells.
    void shape(t_atom_long w, t_atom_long h) {
        info.dimcount = 2;
        info.dim[0] = w;
        info.dim[1] = h;
        info.dimstride[0] = 4;
        info.dimstride[1] = w * 4 + 8;
        data.assign(static_cast<size_t>(info.dimstride[1] * h), 0);
    }
};

// A global, because the functions below are plain function pointers with no other way to reach the
// matrix.
FakeMatrix g_matrix;

void *fakematrix_find(t_symbol *name) {
    // gensym returns the same symbol for the same name, so comparing pointers is enough.
    return name == gensym("mx") ? &g_matrix : nullptr;
}

// Answers the four messages the tests rely on; any other gives null and changes nothing.
void *fakematrix_method(void *m, t_symbol *s, void *arg) {
    auto *x = static_cast<FakeMatrix *>(m);
    if (s == gensym("lock")) {
        // Returns the previous lock value so that the caller can put it back when done. The number
        // travels inside the pointer argument.
        t_ptr_int before = x->lock;
        x->lock = reinterpret_cast<t_ptr_int>(arg);
        return reinterpret_cast<void *>(before);
    }
    if (s == gensym("getinfo")) *static_cast<t_sketch_matrixinfo *>(arg) = x->info;
    if (s == gensym("getdata")) *static_cast<unsigned char **>(arg) = x->data.data();
    if (s == gensym("setinfo")) {
        auto *in = static_cast<t_sketch_matrixinfo *>(arg);
        x->info.type = in->type;
        // Takes over type and size only. The row length is worked out again here, so the caller
        // has to fetch the info anew before writing rows.
        x->shape(in->dim[0], in->dim[1]);
        ++x->setinfos;
    }
    return nullptr;
}

void *fakebridge_none(void *) {
    return nullptr;
}
// The bridge's methods do no work themselves: each returns the address of a function, which the
// caller then calls.
void *fakebridge_find(t_object *) {
    return reinterpret_cast<void *>(as_method(fakematrix_find));
}
void *fakebridge_method(t_object *) {
    return reinterpret_cast<void *>(as_method(fakematrix_method));
}
void *fakebridge_other(t_object *) {
    return reinterpret_cast<void *>(as_method(fakebridge_none));
}

// The bridge to the stand-in family, bound to "vantel" for one test.
class SketchImageMatrix : public ::testing::Test {
  protected:
    void SetUp() override {
        cls_ = class_new("sketchtest_vantel", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        // None of these functions is used by the tests, but each name gets an answer, so a lookup
        // of the full set finds no gap.
        for (const char *name :
             {"exp_qom_object_getmethod", "exp_vek_qom_obex_qomob_get",
              "exp_vek_qom_method_is_attr", "exp_vek_qom_method_is_undocumented",
              "exp_vek_qom_method_is_groupreference", "exp_vek_qom_obex_attrlist_get",
              "exp_qom_mop_ioproc_tosym", "exp_vek_qom_classex_get", "exp_vek_defer_method",
              "exp_vek_qom_usurp_method"})
            class_addmethod(cls_, as_method(fakebridge_other), name, ATOM_CCALL, 0);
        class_addmethod(cls_, as_method(fakebridge_find), "exp_qom_object_findregistered",
                        ATOM_CCALL, 0);
        class_addmethod(cls_, as_method(fakebridge_method), "exp_qom_object_method", ATOM_CCALL, 0);
        vantel_ = static_cast<t_object *>(object_alloc(cls_));
        // Binding the object to the symbol is how the code under test finds it.
        gensym("vantel")->s_thing = vantel_;
        // The matrix is global and would otherwise carry over changes from the previous test.
        g_matrix = FakeMatrix{};
        g_matrix.info.type = gensym("char");
        g_matrix.info.planecount = 4;
        // An unusual value, so that a lock not restored to what it was is noticed.
        g_matrix.lock = 7;
    }
    void TearDown() override {
        // The name is unbound first, then the bridge drops what it holds, and only then is the
        // object freed, so nothing can still reach it. The class goes last because the object
        // belongs to it.
        gensym("vantel")->s_thing = nullptr;
        matrixbridge_forget();
        object_free(vantel_);
        class_free(cls_);
    }

    t_class *cls_ = nullptr;
    t_object *vantel_ = nullptr;
};

TEST_F(SketchImageMatrix, FromNamedMatrixReadsArgbRows) {
    g_matrix.shape(3, 2);
    // Rows are 3 * 4 + 8 = 20 bytes long, so cell (2, 1) starts at byte 20 + 8 = 28.
    unsigned char *row1 = g_matrix.data.data() + g_matrix.info.dimstride[1];
    const unsigned char cell[4] = {200, 10, 20, 30}; // alpha, red, green, blue
    std::copy(cell, cell + 4, row1 + 2 * 4);
    Image im;
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("mx")}), 0);
    ASSERT_EQ(im.width(), 3);
    ASSERT_EQ(im.height(), 2);
    // The cell's order of alpha, red, green, blue is turned round to the image's blue, green, red,
    // alpha.
    EXPECT_EQ(im.px(2, 1), (Bgra{30, 20, 10, 200}));
    // Untouched cells are zero, alpha included, and are taken as they are and not made opaque.
    EXPECT_EQ(im.px(0, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(g_matrix.lock, 7);
}

TEST_F(SketchImageMatrix, ToNamedMatrixShapesAndFillsTheMatrix) {
    Image im(4, 3);
    im.send("setpixel 3 2 1 0.5 0 0.2");
    EXPECT_EQ(im.call("tonamedmatrix", {asym("mx")}), 0);
    EXPECT_EQ(g_matrix.setinfos, 1);
    EXPECT_EQ(g_matrix.info.dim[0], 4);
    EXPECT_EQ(g_matrix.info.dim[1], 3);
    // Rows are now 4 * 4 + 8 = 24 bytes long, so cell (3, 2) is at 2 * 24 + 12 = 60. This uses the
    // stride set by the resize, not an earlier one.
    const unsigned char *cell = g_matrix.data.data() + 2 * g_matrix.info.dimstride[1] + 3 * 4;
    EXPECT_EQ((std::vector<int>{cell[0], cell[1], cell[2], cell[3]}),
              (std::vector<int>{51, 255, 127, 0}));
    EXPECT_EQ(g_matrix.lock, 7);
}

// Each step spoils one property and mends it before the next, so every refusal has a single cause.
// The image keeps its size throughout, and the lock is back at 7 even after failures.
TEST_F(SketchImageMatrix, UnsuitableMatricesAreRefused) {
    Image im(4, 4);
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("nosuch")}), -1);
    EXPECT_EQ(im.call("fromnamedmatrix"), -1);
    g_matrix.shape(3, 2);
    g_matrix.info.planecount = 1;
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("mx")}), -1);
    g_matrix.info.planecount = 4;
    g_matrix.info.type = gensym("float32");
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("mx")}), -1);
    g_matrix.info.type = gensym("char");
    // Three cells need 12 bytes, so a stride of 4 cannot hold a row.
    g_matrix.info.dimstride[1] = 4; // rows overlap: shorter than a row of cells
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("mx")}), -1);
    EXPECT_EQ(im.width(), 4);
    EXPECT_EQ(g_matrix.lock, 7);
}

// Uses no fixture, so nothing is bound to "vantel". It relies on the fixture's TearDown having
// cleared the bridge if matrix tests ran earlier in the same process.
TEST(SketchImage, NamedMatricesNeedTheBridge) {
    Image im(4, 4);
    EXPECT_EQ(im.call("fromnamedmatrix", {asym("mx")}), -1);
    EXPECT_EQ(im.call("tonamedmatrix", {asym("mx")}), -1);
}

} // namespace
