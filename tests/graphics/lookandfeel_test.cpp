// The bar and list-row drawing calls, painted into images and read back as pixels.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/lookandfeel.h"
#include "tests/graphics/lookandfeel_test_support.h"

namespace {

// Draws each bar or list-row call into a small image and samples pixels at points picked to lie
// inside, at the edge of or just beyond a painted part. Flat fills are compared exactly, gradients
// within a tolerance, and text by searching for dark pixels, since glyph shapes depend on the
// font. The fixture starts the toolkit before each test and shuts it down afterwards, which fonts
// and images rely on; apart from that the tests share nothing.
class LookAndFeelDrawTest : public ::testing::Test {
    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F(LookAndFeelDrawTest, BarBackgroundIsFlatGreyEdgedTopAndBottom) {
    struct Case {
        bool active;
        int grey;
    };
    for (const Case c : {Case{true, 202}, Case{false, 232}}) {
        Paper p(60, 20);
        lookandfeel_fillbarbackground(p.g, 60, 20, c.active);
        EXPECT_EQ(p.at(30, 10), grey_level(c.grey)) << c.active;
        // The half-pixel edges darken the first and last rows, never the middle ones.
        EXPECT_LT(p.at(30, 0).getBrightness(), grey_level(c.grey).getBrightness());
        // Row 19 is the last of 20. Rows 1 and 18, checked next, must be back at the plain grey,
        // so each edge touches one row only.
        EXPECT_LT(p.at(30, 19).getBrightness(), grey_level(c.grey).getBrightness());
        EXPECT_EQ(p.at(30, 1), grey_level(c.grey));
        EXPECT_EQ(p.at(30, 18), grey_level(c.grey));
    }
}

TEST_F(LookAndFeelDrawTest, BarGradientRunsAcrossTheBar) {
    struct Case {
        bool active;
        bool vertical;
        int grey;
        float darker;
    };
    const Case cases[] = {{true, false, 202, 0.25f},
                          {false, false, 232, 0.1f},
                          {true, true, 202, 0.25f},
                          {false, true, 232, 0.1f}};
    for (const Case &c : cases) {
        Paper p(40, 40);
        lookandfeel_fillbargradient(p.g, 40, 40, c.vertical, c.active);
        const juce::Colour start = grey_level(c.grey);
        const juce::Colour end = start.darker(c.darker);
        // The corners (0, 0) and (39, 39) lie at the start and the end whichever way the gradient
        // runs, so the same two points serve all four cases. The match is near and not exact
        // because a pixel's centre lies slightly inside the gradient.
        EXPECT_TRUE(colour_near(p.at(0, 0), start)) << c.active << c.vertical;
        EXPECT_TRUE(colour_near(p.at(39, 39), end)) << c.active << c.vertical;
        // Along the bar the colour does not change.
        EXPECT_EQ(c.vertical ? p.at(20, 0) : p.at(0, 20), c.vertical ? p.at(20, 39) : p.at(39, 20));
    }
}

TEST_F(LookAndFeelDrawTest, ListRowBackgroundAndItsDarkenedForm) {
    for (const bool darken : {false, true}) {
        Paper p(50, 201);
        lookandfeel_drawlistrowbackground(p.g, 50, 201, darken, true);
        // The darkened form is expected to be the normal one with every colour 0.4 darker, so one
        // set of values covers both passes.
        auto shade = [darken](juce::Colour c) { return darken ? c.darker(0.4f) : c; };
        // The first and last rows are solid lines and so are compared exactly; for a height of 201
        // the last row is 200.
        EXPECT_EQ(p.at(10, 0), shade(grey_level(153))) << darken;
        EXPECT_EQ(p.at(10, 200), shade(grey_level(153))) << darken;
        EXPECT_TRUE(colour_near(p.at(10, 1), shade(juce::Colour(236, 237, 250)), 4)) << darken;
        // Just above and below the step in the middle of the row.
        EXPECT_TRUE(colour_near(p.at(10, 99), shade(juce::Colour(225, 228, 243)), 4)) << darken;
        // Rows 99 and 103 lie on either side of the middle, where the colour jumps from one
        // gradient to the next instead of running on.
        EXPECT_TRUE(colour_near(p.at(10, 103), shade(juce::Colour(219, 221, 239)), 4)) << darken;
        EXPECT_TRUE(colour_near(p.at(10, 199), shade(juce::Colour(189, 192, 212)), 4)) << darken;
    }
    Paper p(50, 21);
    lookandfeel_drawlistrowbackground(p.g, 50, 21, false, false);
    // With the last argument false the bottom line is left out, so the last row must show
    // something other than its grey.
    EXPECT_NE(p.at(10, 20), grey_level(153));
}

TEST_F(LookAndFeelDrawTest, ListRowTriangleAndTextColours) {
    const juce::Font font(14.0f);
    struct Case {
        bool selected;
        bool open;
        int x;
        int y; // a point well inside the triangle
        juce::Colour ink;
    };
    // The triangle turns when the row is open, hence the two sample points; its colour depends on
    // the selection alone.
    const Case cases[] = {{false, false, 12, 10, grey_level(60)},
                          {true, false, 12, 10, juce::Colours::white},
                          {false, true, 13, 8, grey_level(60)},
                          {true, true, 13, 8, juce::Colours::white}};
    for (const Case &c : cases) {
        Paper p(200, 20);
        // Both texts are empty, so no glyph can cover the point being sampled.
        lookandfeel_drawlistrow(p.g, 200, 20, c.selected, "", true, c.open, "", false, font);
        EXPECT_EQ(p.at(c.x, c.y), c.ink) << c.selected << c.open;
    }
    // Without a triangle the text starts at 4; with one at 23.
    Paper plain(200, 20);
    lookandfeel_drawlistrow(plain.g, 200, 20, false, "WWW", false, false, "", false, font);
    Paper indented(200, 20);
    lookandfeel_drawlistrow(indented.g, 200, 20, false, "WWW", true, false, "", false, font);
    // Scans column by column from the left and gives the first x with a dark pixel. Rows 2 to 17
    // leave out the row's edges. A result of -1, for no ink at all, fails both checks below.
    auto firstInk = [](const Paper &p) {
        for (int x = 0; x < 200; x++)
            for (int y = 2; y < 18; y++)
                if (p.at(x, y).getBrightness() < 0.5f) return x;
        return -1;
    };
    // The tolerance of 2 allows for the gap a glyph leaves before its ink.
    EXPECT_NEAR(firstInk(plain), 4, 2);
    EXPECT_GE(firstInk(indented), 9); // the triangle itself
}

TEST_F(LookAndFeelDrawTest, ListRowRightTextOnlyWhenOpenAndClearOfTheText) {
    const juce::Font font(14.0f);
    auto inkRight = [&font](bool open, int width) {
        Paper p(width, 20);
        lookandfeel_drawlistrow(p.g, width, 20, false, "ab", false, open, "right", false, font);
        // Looks at five columns near the right edge, 190 to 194 for a width of 200 and 30 to 34
        // for 40. The short left text ends before them, so ink there can only come from the right
        // text.
        for (int x = width - 10; x < width - 5; x++)
            for (int y = 2; y < 18; y++)
                if (p.at(x, y).getBrightness() < 0.5f) return true;
        return false;
    };
    EXPECT_TRUE(inkRight(true, 200));
    EXPECT_FALSE(inkRight(false, 200));
    EXPECT_FALSE(inkRight(true, 40)); // does not fit beside the text
}

TEST_F(LookAndFeelDrawTest, ListItemFillsIconAndTitle) {
    const juce::Font font(13.0f);
    struct Case {
        bool selected;
        bool alternate;
        juce::Colour fill;
    };
    // Selection wins over alternation: both selected cases expect the same blue.
    const Case cases[] = {{true, false, juce::Colour(70, 136, 197)},
                          {true, true, juce::Colour(70, 136, 197)},
                          {false, true, juce::Colours::white},
                          {false, false, juce::Colour(243, 246, 249)}};
    for (const Case &c : cases) {
        Paper p(200, 24);
        // Black first, so that a corner the item failed to fill would show.
        p.g.fillAll(juce::Colours::black);
        lookandfeel_drawlistitem({}, p.g, 200, 24, c.selected, c.alternate, "", "", font);
        EXPECT_EQ(p.at(1, 1), c.fill) << c.selected << c.alternate;
        // This is the very last pixel of a 200 x 24 row, so the fill must reach the far edges.
        EXPECT_EQ(p.at(199, 23), c.fill) << c.selected << c.alternate;
    }
    juce::Image icon(juce::Image::ARGB, 16, 16, true);
    icon.clear(icon.getBounds(), juce::Colours::red);
    Paper p(200, 24);
    lookandfeel_drawlistitem(icon, p.g, 200, 24, false, false, "Title", "more", font);
    // The 16 x 16 icon starts at x 12 and is centred in height: (24 - 16) / 2 = 4. It covers x 12
    // to 27 and y 4 to 19, so columns 11 and 28 must still show the background.
    EXPECT_EQ(p.at(12, 4), juce::Colours::red);
    EXPECT_EQ(p.at(27, 19), juce::Colours::red);
    EXPECT_EQ(p.at(11, 4), juce::Colour(243, 246, 249));
    EXPECT_EQ(p.at(28, 4), juce::Colour(243, 246, 249));
    // The description follows the bold title after " - ".
    bool inkBeyondTitle = false;
    // The title is measured in bold because it is drawn in bold; the plain width would come out
    // too short and the search could hit the title itself.
    const int titleEnd = 36 + font.boldened().getStringWidth("Title");
    for (int x = titleEnd + 8; x < titleEnd + 40; x++)
        for (int y = 4; y < 20; y++)
            inkBeyondTitle |= p.at(x, y).getBrightness() < 0.5f;
    EXPECT_TRUE(inkBeyondTitle);
}

} // namespace
