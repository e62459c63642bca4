// Tests of sketch text: the font attributes, text written into the picture in the GL colour at
// the pen, the pen's movement by alignment, measuring, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/sketch_internal.h"
#include "tests/graphics/sketch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using namespace sketchtest;

// Sends text messages to a sketch and checks what they leave behind: the font and alignment fields
// of its record, the ink in its bitmap and the position of its pen. Ink is judged as a bounding
// box in bitmap pixels. The pen is kept in world coordinates and goes through the sketch's own
// worldtoscreen before it is compared with pixels. Order matters within a test, because font size,
// alignment, colour and pen position must be sent before the text that uses them.
t_sketch *textsketch_record(Sketch &s) {
    return reinterpret_cast<t_sketch *>(s.object());
}

// The box pixels of the bitmap whose colour is far from white, as a bounding box; empty (left
// above right) when there is none.
struct InkBox {
    // The first pixel found replaces all four values through min and max; an untouched box keeps
    // right below left, which is what empty() looks for.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

// Scans the whole bitmap, row 0 at the top, so on a supersampled sketch the box is in doubled
// pixels. A pixel counts when its channel differences from the colour add up to at most 1. For red
// on white, a pixel about half covered, near (1, 0.5, 0.5), is at the limit; for black, a grey
// must be at most 1/3.
InkBox textsketch_ink(Sketch &s, const Rgb &colour) {
    InkBox box;
    t_sketch_bitmap *b = s.bitmap();
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            Rgb p = s.at(x, y);
            bool white = p.r > 0.9f && p.g > 0.9f && p.b > 0.9f;
            float toward =
                std::fabs(p.r - colour.r) + std::fabs(p.g - colour.g) + std::fabs(p.b - colour.b);
            if (white || toward > 1.0f) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
    return box;
}

std::vector<float> textsketch_pen(Sketch &s) {
    t_sketch *x = textsketch_record(s);
    return {x->pen[0], x->pen[1], x->pen[2]};
}

// to_string writes a decimal point even for whole values, so parse_atoms turns each coordinate
// into a float atom.
std::vector<float> textsketch_screenpen(Sketch &s) {
    std::vector<float> p = textsketch_pen(s);
    return s.ask("worldtoscreen " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                 std::to_string(p[2]));
}

TEST(SketchText, FontAttributesTakeTheirDefaultsAndLimits) {
    Sketch s;
    t_sketch *x = textsketch_record(s);
    // Symbols are compared by pointer, which works because gensym gives the same symbol for the
    // same string.
    EXPECT_EQ(x->fontname, gensym("Arial"));
    EXPECT_FLOAT_EQ(x->fontsize, 9.0f);
    EXPECT_EQ(x->halign, gensym("left"));
    EXPECT_EQ(x->valign, gensym("bottom"));
    struct Case {
        std::string message;
        // Arguments the message text can't carry: "Sans Serif" would be split into two atoms at
        // its space.
        std::vector<t_atom> atoms;
        t_symbol *font;
        float size;
    } cases[] = {
        {"font Courier", {}, gensym("Courier"), 9},
        {"font", {}, gensym("Arial"), 9},
        {"font", {asym("Sans Serif")}, gensym("Arial"), 9},
        {"font 5", {}, gensym(""), 9},
        {"fontsize 0.5", {}, gensym(""), 1},
        {"fontsize -3", {}, gensym(""), 1},
        {"fontsize 14.5", {}, gensym(""), 14.5f},
        {"fontsize", {}, gensym(""), 9},
    };
    // The cases share one sketch and run in order, so each starts from the state the last one
    // left. The font stays the empty symbol through the fontsize cases because "font 5" set it.
    for (const Case &c : cases) {
        s.send(c.message, c.atoms);
        EXPECT_EQ(x->fontname, c.font) << c.message;
        EXPECT_FLOAT_EQ(x->fontsize, c.size) << c.message;
    }
    s.send("textalign right");
    EXPECT_EQ(x->halign, gensym("right"));
    EXPECT_EQ(x->valign, gensym("bottom"));
    // A number read as a symbol gives the empty one, while an unknown word is stored as it stands.
    s.send("textalign 3 whatever");
    EXPECT_EQ(x->halign, gensym(""));
    EXPECT_EQ(x->valign, gensym("whatever"));
}

TEST(SketchText, TextIsWrittenInTheGlColourStandingOnThePen) {
    Sketch s(64, 64);
    s.sendAll({"fontsize 20", "glcolor 1 0 0", "moveto -0.5 0 0", "text HH"});
    InkBox ink = textsketch_ink(s, kRed);
    // Stops here on an empty box, whose starting values would make the pixel reads below index far
    // outside the bitmap.
    ASSERT_FALSE(ink.empty());
    std::vector<float> size = s.ask("gettextinfo HH");
    ASSERT_EQ(size.size(), 2u);
    // The pen stood at box (16, 32); the text stands on it and starts there.
    EXPECT_GE(ink.left, 16);
    EXPECT_LE(ink.left, 20);
    EXPECT_LE(ink.bottom, 32);
    EXPECT_GE(ink.bottom, 32 - size[1]);
    EXPECT_LE(ink.right, 16 + size[0]);
    // The box's edge pixels may be only partly covered, so full red is accepted either one pixel
    // inside the corner or on it.
    EXPECT_TRUE(near_rgb(s.at(ink.left + 1, ink.bottom - 1), kRed) ||
                near_rgb(s.at(ink.left, ink.bottom), kRed));
    // Left text moves the pen to its end.
    std::vector<float> pen = textsketch_screenpen(s);
    EXPECT_NEAR(pen[0], 16 + size[0], 1.0);
    EXPECT_NEAR(pen[1], 32, 1.0);
}

TEST(SketchText, TwoLeftTextsFollowEachOtherOnOneLine) {
    Sketch one(96, 32), two(96, 32);
    for (Sketch *s : {&one, &two})
        s->sendAll({"fontsize 16", "glcolor 0 0 1", "moveto -2.5 0 0"});
    one.send("text HHHH");
    // The second HH must start where the first left the pen; if the pen stayed, both would overlap
    // and the right edge would fall well short of that of HHHH.
    two.sendAll({"text HH", "text HH"});
    InkBox a = textsketch_ink(one, kBlue), b = textsketch_ink(two, kBlue);
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(b.left, a.left, 1);
    EXPECT_NEAR(b.right, a.right, 2);
    EXPECT_EQ(b.bottom, a.bottom);
}

TEST(SketchText, RightTopTextEndsAtThePenHangsBelowAndLeavesThePen) {
    Sketch s(64, 64);
    // The pen stands at the middle of the box, (32, 32), so the ink must end just left of column
    // 32 and start at or below row 32.
    s.sendAll({"fontsize 20", "textalign right top", "glcolor 0 0 0", "moveto 0 0 0"});
    std::vector<float> before = textsketch_pen(s);
    s.send("text HH");
    InkBox ink = textsketch_ink(s, kBlack);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.right, 32);
    EXPECT_GE(ink.right, 28);
    EXPECT_GE(ink.top, 32);
    std::vector<float> after = textsketch_pen(s);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4) << i;
}

TEST(SketchText, CentredTextStraddlesThePen) {
    Sketch s(64, 64);
    // No moveto is sent: the text is centred on the pen's starting place, the middle of the
    // sketch.
    s.sendAll({"fontsize 20", "textalign center center", "glcolor 0 0 0", "text HH"});
    InkBox ink = textsketch_ink(s, kBlack);
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(ink.left, 32);
    EXPECT_GT(ink.right, 32);
    EXPECT_LT(ink.top, 32);
    EXPECT_GT(ink.bottom, 32);
    EXPECT_NEAR(textsketch_pen(s)[0], 0.0f, 1e-4);
}

TEST(SketchText, SupersampledMeasuresHalveTheDoubledFont) {
    Sketch plain(32, 32), twice(32, 32, true);
    plain.send("fontsize 18");
    twice.send("fontsize 9");
    std::vector<float> big = plain.ask("gettextinfo Hello"), half = twice.ask("gettextinfo Hello");
    ASSERT_EQ(big.size(), 2u);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_GT(big[0], 0);
    // Size 9 supersampled is measured at 18 and halved: a width of 45 gives 45.5 * 0.5 = 22.75,
    // cut to 22.
    EXPECT_EQ(half[0], std::trunc((big[0] + 0.5f) * 0.5f));
    EXPECT_EQ(half[1], std::trunc((big[1] + 0.5f) * 0.5f));
    EXPECT_EQ(plain.ask("gettextinfo")[0], 0);
    std::string longtext(5000, 'W');
    // Text is measured up to its first 1023 characters, so 5000 give the same width as 1023.
    EXPECT_EQ(plain.ask("gettextinfo " + longtext)[0],
              plain.ask("gettextinfo " + longtext.substr(0, 1023))[0]);
}

TEST(SketchText, EmptyOrUnreadableTextDrawsNothingAndLeavesThePen) {
    Sketch s;
    s.sendAll({"glcolor 0 0 0", "moveto 0.3 -0.2 0"});
    std::vector<float> before = textsketch_pen(s);
    // A number is not text, a bare message has none, and the bytes ff fe are not valid UTF-8; the
    // three must leave pixels and pen alone.
    s.send("text 5");
    s.send("text");
    s.send("text", {asym("bad \xff\xfe bytes")});
    EXPECT_TRUE(s.allWhite());
    std::vector<float> after = textsketch_pen(s);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-3) << i;
}

TEST(SketchText, TextOutsideOrHugeDrawsNothingOutsideTheSurface) {
    ConsoleCapture console;
    Sketch s(32, 32);
    // parse_atoms turns the word nan into a float, so fontsize gets a real NaN and "text nan" gets
    // a number, not a word.
    s.sendAll({"glcolor 0 0 0", "moveto 40 40 0", "text far away", "moveto -40 -40 0",
               "text far away", "fontsize 1e30", "moveto 0 0 0", "text W", "fontsize nan",
               "text nan", "moveto 1e30 -1e30 0", "text huge"});
    EXPECT_TRUE(console.posted("fontsize: arguments must be finite numbers"));
    EXPECT_EQ(s.bitmap()->width, 32);
    s.send("default2d");
    // The same sketch must still draw afterwards. The text starts near the lower right corner and
    // runs off the edge, so only its beginning can leave ink.
    s.sendAll({"fontsize 12", "moveto 0.9 -0.9 0", "text WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
    EXPECT_FALSE(textsketch_ink(s, kBlack).empty());
}

TEST(SketchText, TextOnASupersampledSketchUsesTheDoubledBitmap) {
    Sketch s(32, 32, true);
    s.sendAll({"fontsize 8", "glcolor 0 0 0", "moveto -0.5 0 0", "text HH"});
    InkBox ink = textsketch_ink(s, kBlack);
    ASSERT_FALSE(ink.empty());
    // The pen stood at box (8, 16): bitmap (16, 32).
    EXPECT_GE(ink.left, 16);
    EXPECT_LE(ink.bottom, 32);
    // More than 8 rows of ink from size 8 shows that the font was doubled along with the bitmap.
    EXPECT_GT(ink.bottom - ink.top, 8);
}

} // namespace
