// The program's look on a window of the X display: a document window with a toolbar, tabs and a
// table header, captured and read back as pixels.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"
#include "tests/graphics/lookandfeel_test_support.h"

namespace {

bool isGrey(juce::Colour c) {
    return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
}

struct NoItems : juce::ToolbarItemFactory {
    void getAllToolbarItemIds(juce::Array<int> &) override {}
    void getDefaultItemSet(juce::Array<int> &) override {}
    juce::ToolbarItemComponent *createItem(int) override { return nullptr; }
};

class LookAndFeelWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { lookandfeel_install(); }
    void TearDown() override { lookandfeel_uninstall(); }
};

TEST_F(LookAndFeelWindowTest, InstallingMakesItTheDefaultWithTahomaForSansSerif) {
    auto *look = dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(&lookandfeel_install(), look); // one instance
    // "Sans Serif" is the toolkit's default sans-serif font, that is "Tahoma", at the same
    // height and style.
    const juce::Font named("Sans Serif", 20.0f, juce::Font::bold);
    const juce::Font sans(juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold);
    const juce::Font tahoma("Tahoma", 20.0f, juce::Font::bold);
    EXPECT_EQ(look->getTypefaceForFont(named)->getName(),
              look->getTypefaceForFont(sans)->getName());
    EXPECT_EQ(look->getTypefaceForFont(sans)->getName(),
              look->getTypefaceForFont(tahoma)->getName());
}

TEST_F(LookAndFeelWindowTest, AWindowIsPaintedInTheGreyFlatLook) {
    juce::DocumentWindow window("look", juce::Colour(0xff777777), juce::DocumentWindow::allButtons);
    juce::Component content;
    content.setSize(300, 200);
    juce::Toolbar toolbar;
    NoItems items;
    toolbar.addDefaultItems(items);
    toolbar.setBounds(0, 0, 300, 30);
    content.addAndMakeVisible(toolbar);
    juce::TabbedButtonBar tabs(juce::TabbedButtonBar::TabsAtTop);
    tabs.addTab("First", juce::Colours::white, -1);
    tabs.addTab("Second", juce::Colours::white, -1);
    tabs.setCurrentTabIndex(0);
    tabs.setBounds(0, 40, 300, 24);
    content.addAndMakeVisible(tabs);
    juce::TableHeaderComponent header;
    header.addColumn("Name", 1, 120);
    header.setBounds(0, 80, 300, 20);
    content.addAndMakeVisible(header);
    window.setContentNonOwned(&content, true);
    window.setTopLeftPosition(60, 60);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);

    const juce::Image shot = window.createComponentSnapshot(window.getLocalBounds());
    const juce::Point<int> at = window.getLocalPoint(&content, juce::Point<int>());
    auto pixel = [&shot, at](int x, int y) { return shot.getPixelAt(at.x + x, at.y + y); };
    // The window's area below the bars: grey, not black.
    EXPECT_EQ(pixel(150, 150), juce::Colour(0xff777777));
    // The toolbar: the bar gradient from its first row.
    const bool active = lookandfeel_windowisactive(toolbar);
    const juce::Colour top = lookandfeel_grey(active ? 202 : 232);
    EXPECT_TRUE(colour_near(pixel(150, 0), top, 1));
    EXPECT_TRUE(isGrey(pixel(150, 29)));
    EXPECT_LT(pixel(150, 29).getBrightness(), top.getBrightness());
    // The front tab's face between its lines, grey; the table header's light gradient.
    EXPECT_TRUE(isGrey(pixel(10 + tabs.getTabButton(0)->getWidth() / 2, 40 + 12)));
    EXPECT_GT(pixel(10 + tabs.getTabButton(0)->getWidth() / 2, 40 + 12).getBrightness(), 0.7f);
    const juce::Colour headerMiddle = pixel(200, 90);
    EXPECT_TRUE(isGrey(headerMiddle));
    EXPECT_GE(headerMiddle.getRed(), 0xd4);
    EXPECT_LE(headerMiddle.getRed(), 0xed);
    window.clearContentComponent();
}

} // namespace
