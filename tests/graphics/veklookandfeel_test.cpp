// The program look and feel: its colours and the sizes it gives popup-menu rows.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"

namespace {

// The toolkit set up and shut down around each test, so its font caches go with it.
class VekLookAndFeelTest : public ::testing::Test {
    juce::ScopedJuceInitialiser_GUI toolkit;
};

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

} // namespace
