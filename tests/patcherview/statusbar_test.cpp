// Status bar tests: the clue text reaches the bar of the active window only, its font follows
// its height, and its tooltip is the whole text.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "patcherview/frame/statusbarcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tools/clue.h"
#include "ui/clue/cluewindow.h"

namespace {

// A desktop window holding a status bar along its bottom.
struct BarWindow {
    explicit BarWindow(int x) {
        window.setBounds(x, 100, 300, 100);
        window.addToDesktop(0);
        window.setVisible(true);
        bar.setBounds(0, 80, 300, StatusBarComponent::kHeight);
        window.addAndMakeVisible(bar);
    }
    ~BarWindow() { window.removeFromDesktop(); }
    bool activate() {
        window.toFront(true);
        return run_loop_until([this] { return window.getPeer()->isFocused(); }, 5000);
    }
    juce::Component window;
    StatusBarComponent bar;
};

// The clue window stays closed: opened by a hint, it would take the focus from the windows
// under test. Start-up's display comes back afterwards.
class StatusBarTest : public ::testing::Test {
  protected:
    void SetUp() override { cluewindow_shutdown(); }
    void TearDown() override {
        jclue_clear();
        cluewindow_install();
    }
};

TEST_F(StatusBarTest, AHintWhileTheWindowIsInactiveClearsTheBar) {
    StatusBarComponent bar;
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 1000, 20));
    bar.setStatusText("before");
    EXPECT_EQ(bar.getStatusText(), "");
    jclue_set("headline", 0, "a hint");
    EXPECT_EQ(bar.getStatusText(), "");
}

TEST_F(StatusBarTest, OnlyTheActiveWindowsBarShowsTheHint) {
    BarWindow left(50);
    BarWindow right(400);
    ASSERT_TRUE(right.activate());
    jclue_set("headline", 0, "a hint");
    EXPECT_EQ(right.bar.getStatusText(), "a hint");
    EXPECT_EQ(left.bar.getStatusText(), "");
    EXPECT_EQ(right.bar.getTooltip(), "a hint");

    ASSERT_TRUE(left.activate());
    jclue_set("headline", 0, "another");
    EXPECT_EQ(left.bar.getStatusText(), "another");
    EXPECT_EQ(right.bar.getStatusText(), "");
}

TEST_F(StatusBarTest, TheFontIsTheBarHeightLessSix) {
    StatusBarComponent bar;
    for (int height : {20, 30, 12}) {
        bar.setSize(100, height);
        EXPECT_FLOAT_EQ(bar.getFont().getHeight(), static_cast<float>(height - 6)) << height;
    }
}

TEST_F(StatusBarTest, ATextTooLongIsCutInsideTheMarginAndWholeInTheTooltip) {
    BarWindow shown(50);
    ASSERT_TRUE(shown.activate());
    const juce::String text = juce::String::repeatedString("wide text ", 20);
    shown.bar.setStatusText(text);
    EXPECT_EQ(shown.bar.getTooltip(), text);
    const juce::Image image = shown.bar.createComponentSnapshot(shown.bar.getLocalBounds());
    const juce::Colour background = image.getPixelAt(299, 10);
    for (int x = 295; x < 300; ++x)
        for (int y = 2; y < 18; ++y)
            EXPECT_EQ(image.getPixelAt(x, y), background) << x << "," << y;
    bool inked = false;
    for (int x = 6; x < 294 && !inked; ++x)
        for (int y = 2; y < 18 && !inked; ++y)
            inked = image.getPixelAt(x, y).getBrightness() < 0.3f;
    EXPECT_TRUE(inked);
}

} // namespace
