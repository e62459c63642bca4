// The program's look on a window of the X display: a document window with a toolbar, tabs and a
// table header, captured and read back as pixels.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "graphics/fontinfo.h"
#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"
#include "tests/graphics/lookandfeel_test_support.h"
#include "vek_symbol.h"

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

juce::String sansSerifFamily(juce::LookAndFeel &look) {
    const juce::Font sans(juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold);
    return look.getTypefaceForFont(sans)->getName();
}

TEST_F(LookAndFeelWindowTest, InstallingMakesItTheDefaultWithAnInstalledSansSerif) {
    auto *look = dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(&lookandfeel_install(), look); // one instance
    // "Sans Serif" is the toolkit's default sans-serif font at the same height and style; with
    // no "Tahoma" on the system and no mapping for it, that is the toolkit's own default.
    const juce::Font named("Sans Serif", 20.0f, juce::Font::bold);
    EXPECT_EQ(look->getTypefaceForFont(named)->getName(), sansSerifFamily(*look));
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(sansSerifFamily(*look)))
        << sansSerifFamily(*look);
}

// The font map's name for "Tahoma" is taken when the system has that family, and ignored when
// it has not.
TEST_F(LookAndFeelWindowTest, TheSansSerifIsTheMappedTahomaWhenInstalled) {
    const std::string toolkitDefault = sansSerifFamily(lookandfeel_install()).toStdString();
    const struct {
        const char *mappedTo;
        std::string family;
    } cases[] = {{"Liberation Sans", "Liberation Sans"},
                 {"No Such Family", toolkitDefault},
                 {"Tahoma", toolkitDefault}};
    for (const auto &c : cases) {
        lookandfeel_uninstall();
        fontmap_set(gensym("Tahoma"), gensym(c.mappedTo), false);
        EXPECT_EQ(sansSerifFamily(lookandfeel_install()).toStdString(), c.family) << c.mappedTo;
    }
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
    // The face is sampled left of the tab's text, which is drawn in an installed family.
    const juce::Colour face = pixel(tabs.getTabButton(0)->getX() + 8, 40 + 12);
    EXPECT_TRUE(isGrey(face));
    EXPECT_GT(face.getBrightness(), 0.7f);
    const juce::Colour headerMiddle = pixel(200, 90);
    EXPECT_TRUE(isGrey(headerMiddle));
    EXPECT_GE(headerMiddle.getRed(), 0xd4);
    EXPECT_LE(headerMiddle.getRed(), 0xed);
    window.clearContentComponent();
}

} // namespace
