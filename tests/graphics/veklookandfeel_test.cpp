// The program look and feel: its colours, the sizes it gives popup-menu rows, tabs and scroll
// bars, and its scroll bars, buttons and menus painted into images.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "tests/graphics/lookandfeel_test_support.h"

namespace {

// The toolkit set up and shut down around each test, so its font caches go with it.
class VekLookAndFeelTest : public ::testing::Test {
    juce::ScopedJuceInitialiser_GUI toolkit;
};

// The look with the scroll-bar mode fixed, as the preference would set it.
class ModeLook : public VekLookAndFeel {
  public:
    explicit ModeLook(bool on) : dynamic(on) {}
    bool areScrollbarsDynamic() override { return dynamic; }

  private:
    bool dynamic;
};

// A vertical bar of the given width, 100 high, thumb from 10 to 50, painted over white.
juce::Image paintVerticalBar(ModeLook &look, int width, bool down, double visible = 50.0) {
    juce::ScrollBar bar(true);
    bar.setRangeLimits(0.0, 100.0);
    bar.setCurrentRange(0.0, visible);
    Paper p(width, 100);
    look.drawScrollbar(p.g, bar, 0, 0, width, 100, true, 10, 40, false, down);
    return p.image;
}

TEST_F(VekLookAndFeelTest, StartsWithTheProgramColoursAndSizes) {
    VekLookAndFeel look;
    EXPECT_EQ(look.itemHeightFactor, 1.5);
    EXPECT_EQ(look.leftBorder, 0.0);
    EXPECT_FALSE(look.menuBarStyle);
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), juce::Colour(0xff808080));
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId),
              juce::Colour(juce::uint8{198}, juce::uint8{198}, juce::uint8{198}, 0.95f));
}

TEST_F(VekLookAndFeelTest, PopupMenuRowSizes) {
    VekLookAndFeel look;
    const juce::Font font = look.getPopupMenuFont();
    const int textwidth = font.getStringWidth("Open");
    int w = 0;
    int h = 0;

    look.getIdealPopupMenuItemSize("", true, 0, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 10);
    look.getIdealPopupMenuItemSize("", true, 24, w, h);
    EXPECT_EQ(h, 12);

    // Without a standard height: rows are 1.5 fonts high and the tick column as wide as a row.
    look.getIdealPopupMenuItemSize("Open", false, 0, w, h);
    const int rowheight = juce::roundToInt(font.getHeight() * 1.5);
    EXPECT_EQ(h, rowheight);
    EXPECT_EQ(w, textwidth + 2 * rowheight);

    look.leftBorder = 7;
    look.itemHeightFactor = 1.4;
    look.getIdealPopupMenuItemSize("Open", false, 0, w, h);
    EXPECT_EQ(h, juce::roundToInt(font.getHeight() * 1.4));
    EXPECT_EQ(w, textwidth + 14);

    // A standard height wins, and the font shrinks to two thirds of it when larger.
    look.getIdealPopupMenuItemSize("Open", false, 9, w, h);
    EXPECT_EQ(h, 9);
    juce::Font small(font);
    small.setHeight(6.0f);
    EXPECT_EQ(w, small.getStringWidth("Open") + 14);
}

TEST_F(VekLookAndFeelTest, DynamicScrollBarsAreThinTranslucentThumbsWithoutTrack) {
    ModeLook look(true);
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 11);
    juce::ScrollBar bar(true);
    EXPECT_EQ(look.getScrollbarButtonSize(bar), 0);
    struct Case {
        bool down;
        float alpha;
    };
    for (const Case c : {Case{false, 0.6f}, Case{true, 0.67f}}) {
        const juce::Image p = paintVerticalBar(look, 11, c.down);
        // The thumb is 7 wide from x 2 and runs from 14 to 46; nothing else is painted.
        EXPECT_TRUE(
            colour_near(p.getPixelAt(5, 30), on_white(grey_level(115).withAlpha(c.alpha)), 1))
            << c.down;
        EXPECT_EQ(p.getPixelAt(5, 5), juce::Colours::white);
        EXPECT_EQ(p.getPixelAt(5, 55), juce::Colours::white);
        EXPECT_EQ(p.getPixelAt(0, 30), juce::Colours::white);
        EXPECT_EQ(p.getPixelAt(10, 30), juce::Colours::white);
        EXPECT_NE(p.getPixelAt(3, 30), juce::Colours::white);
        EXPECT_NE(p.getPixelAt(8, 30), juce::Colours::white);
    }
}

TEST_F(VekLookAndFeelTest, ClassicScrollBarsHaveATrackAndAThumbOnlyWhenThereIsMore) {
    ModeLook look(false);
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 15);
    const juce::Image p = paintVerticalBar(look, 15, false);
    EXPECT_EQ(p.getPixelAt(8, 30), grey_level(195));
    // The edge line is centred on x 0: half a pixel of grey 228 over the track's grey 242.
    EXPECT_TRUE(colour_near(p.getPixelAt(0, 50), grey_level(235), 1));
    EXPECT_TRUE(colour_near(p.getPixelAt(3, 70), grey_level(242), 3));
    EXPECT_TRUE(colour_near(p.getPixelAt(10, 70), grey_level(253), 3)); // the light stop at 0.7
    const juce::Image fits = paintVerticalBar(look, 15, false, 100.0);
    EXPECT_NE(fits.getPixelAt(8, 30), grey_level(195));
    EXPECT_EQ(fits.getPixelAt(8, 30), fits.getPixelAt(8, 70));
}

TEST_F(VekLookAndFeelTest, ScrollBarCornerIsCutByItsDiagonal) {
    ModeLook look(false);
    Paper p(40, 40);
    look.drawScrollbarCorner(p.g, 10, 10, 20, 20);
    EXPECT_EQ(p.at(5, 5), juce::Colours::white);
    EXPECT_EQ(p.at(35, 35), juce::Colours::white);
    // Upper triangle: the gradient runs left to right; lower: top down.
    EXPECT_TRUE(colour_near(p.at(28, 11), grey_level(239), 3));
    EXPECT_TRUE(colour_near(p.at(11, 28), grey_level(239), 3));
    EXPECT_EQ(p.at(24, 12), p.at(24, 16));
    EXPECT_EQ(p.at(12, 24), p.at(16, 24));
    // Other looks answer classic bars and paint no corner.
    juce::LookAndFeel_V4 other;
    EXPECT_FALSE(lookandfeel_arescrollbarsdynamic(other));
    EXPECT_FALSE(lookandfeel_arescrollbarsdynamic(look));
    Paper q(40, 40);
    lookandfeel_drawscrollbarcorner(other, q.g, 10, 10, 20, 20);
    EXPECT_EQ(q.at(20, 20), juce::Colours::white);
    lookandfeel_drawscrollbarcorner(look, q.g, 10, 10, 20, 20);
    EXPECT_NE(q.at(20, 20), juce::Colours::white);
}

TEST_F(VekLookAndFeelTest, PopupMenuBackgroundAndWindowFlags) {
    VekLookAndFeel look;
    EXPECT_EQ(static_cast<juce::uint32>(look.getMenuWindowFlags()), 0x80000100u);
    Paper panel(40, 40);
    look.drawPopupMenuBackground(panel.g, 40, 40);
    EXPECT_EQ(panel.at(20, 20),
              on_white(juce::Colour(juce::uint8{198}, juce::uint8{198}, juce::uint8{198}, 0.95f)));
    EXPECT_GT(panel.at(0, 0).getBrightness(), 0.99f); // the rounded corner
    look.menuBarStyle = true;
    Paper bar(40, 40);
    look.drawPopupMenuBackground(bar.g, 40, 40);
    EXPECT_TRUE(colour_near(bar.at(0, 0), grey_level(202)));
    EXPECT_TRUE(colour_near(bar.at(20, 39), grey_level(202).darker(0.3f)));
}

TEST_F(VekLookAndFeelTest, TabSizes) {
    VekLookAndFeel look;
    EXPECT_EQ(look.getTabButtonOverlap(10), 4);
    EXPECT_EQ(look.getTabButtonOverlap(40), 4);
    EXPECT_EQ(look.getTabButtonSpaceAroundImage(), 4);
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(&look);
    bar.addTab("?", juce::Colours::white, -1);
    bar.addTab("i", juce::Colours::white, -1);
    bar.addTab("A rather long tab title", juce::Colours::white, -1);
    const juce::Font font("Lucida Sans", 13.6f, juce::Font::bold);
    EXPECT_EQ(look.getTabButtonBestWidth(*bar.getTabButton(0), 20), font.getStringWidth("?") + 38);
    EXPECT_LT(look.getTabButtonBestWidth(*bar.getTabButton(0), 20), 60);
    EXPECT_EQ(look.getTabButtonBestWidth(*bar.getTabButton(1), 20), 60);
    EXPECT_EQ(look.getTabButtonBestWidth(*bar.getTabButton(2), 20),
              font.getStringWidth("A rather long tab title") + 38);
    bar.setLookAndFeel(nullptr);
}

TEST_F(VekLookAndFeelTest, TooltipIsItsTextPlusMargins) {
    VekLookAndFeel look;
    const juce::Rectangle<int> one = look.getTooltipSize("Tip");
    const juce::Rectangle<int> two = look.getTooltipSize("Tip\nTip");
    EXPECT_GT(one.getWidth(), 8);
    EXPECT_GT(two.getHeight(), one.getHeight());
    EXPECT_LE(look.getTooltipSize(juce::String::repeatedString("word ", 200)).getWidth(), 408);
}

TEST_F(VekLookAndFeelTest, ButtonGradientOutsideAnActiveWindow) {
    VekLookAndFeel look;
    juce::TextButton button("b");
    button.setSize(40, 30);
    struct Case {
        bool toggled;
        bool down;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        button.setToggleState(c.toggled, juce::dontSendNotification);
        Paper p(40, 30);
        look.drawButtonBackground(p.g, button, juce::Colours::red, false, c.down);
        const juce::Colour base = c.toggled ? grey_level(250) : grey_level(202).brighter(0.5f);
        // Not in an active window: both ends brightened; pressed: the ends exchanged.
        const juce::Colour light = base.brighter(0.4f);
        const juce::Colour dark = base.darker(0.3f).brighter(0.4f);
        const juce::ColourGradient fill(c.down ? dark : light, 0.0f, 0.0f, c.down ? light : dark,
                                        0.0f, 29.0f, false);
        for (const int y : {4, 15, 26})
            EXPECT_TRUE(colour_near(p.at(20, y), fill.getColourAtPosition((y + 0.5) / 29.0), 3))
                << c.toggled << c.down << y;
        EXPECT_EQ(p.at(20, 0), juce::Colours::white);
        EXPECT_EQ(p.at(20, 29), juce::Colours::white);
    }
}

} // namespace
