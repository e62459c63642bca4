// clue window tests, on a virtual display: the floating window shows the headline and text it
// is given, on the background or, highlighted, the annotation colour, where it was left.
#include <gtest/gtest.h>

#include "tests/graphics/windowed_support.h"
#include "tools/clue.h"
#include "tools/tools_init.h"
#include "ui/clue/cluewindow.h"
#include "vek.h"

namespace {

// Feeds clues in through the jclue calls and checks what the floating window makes of them,
// through the cluewindow accessors and its pixels. The clue state and the window live outside the
// fixture, so both are torn down around each test. A shown window may reach the screen only once
// the message loop has run, so tests that check for that wait with run_loop_until.
class ClueWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jclue_initclass();
        jclue_free();
        cluewindow_install();
    }
    void TearDown() override {
        // The clue object goes first, while the window support it may still use is installed.
        jclue_free();
        cluewindow_shutdown();
    }
};

juce::Colour clue_colour(t_atom_long which) {
    t_jrgba c = jclue_colour(which);
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

TEST_F(ClueWindowTest, TheWindowShowsTheTextsOnTheColourOfTheFlag) {
    jclue_set("Early", 0, "set before the window");
    // Setting a clue does not make a window by itself; the text waits until jclue_show.
    EXPECT_EQ(cluewindow_window(), nullptr);
    jclue_show();
    juce::Component *w = cluewindow_window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run_loop_until([w] { return w->isShowing(); }, 30000));
    EXPECT_EQ(w->getName(), "Clue");
    EXPECT_EQ(cluewindow_headline(), "Early");
    EXPECT_EQ(cluewindow_text(), "set before the window");
    struct Case {
        t_atom_long flag;
        t_atom_long colour;
    };
    // Each nonzero flag tried, negative too, highlights; 0 comes last to prove the highlight is
    // taken back.
    for (Case c : {Case{1, CLUE_ANNOTATION}, Case{-1, CLUE_ANNOTATION}, Case{0, CLUE_BACKGROUND}}) {
        jclue_set("Head", c.flag, "Body");
        auto *content = static_cast<juce::DocumentWindow *>(w)->getContentComponent();
        const juce::Image shot = content->createComponentSnapshot(content->getLocalBounds());
        // Samples near the bottom right corner, away from the text: a 160 by 220 content is read
        // at (158, 218).
        EXPECT_EQ(shot.getPixelAt(shot.getWidth() - 2, shot.getHeight() - 2).getARGB(),
                  clue_colour(c.colour).getARGB())
            << c.flag;
    }
    EXPECT_EQ(cluewindow_text(), "Body");
}

// Hovering an inlet while editing sets a clue text before anyone asked for the window: the
// window made for it stays off the screen and leaves the keyboard focus where it was.
TEST_F(ClueWindowTest, AClueTextAloneNeitherShowsTheWindowNorTakesTheFocus) {
    juce::Component focused;
    focused.setWantsKeyboardFocus(true);
    focused.setBounds(0, 0, 100, 100);
    focused.addToDesktop(0);
    focused.setVisible(true);
    focused.grabKeyboardFocus();
    // Compared with this rather than with the component itself, so the check holds even if the
    // grab was not granted.
    juce::Component *before = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_TRUE(jclue_get());
    jclue_set("connect", 0, "Click and drag to connect from the outlet");
    juce::Component *w = cluewindow_window();
    ASSERT_TRUE(w);
    // Having no peer is stronger than being hidden: the window was not put on the desktop.
    EXPECT_EQ(w->getPeer(), nullptr);
    EXPECT_FALSE(w->isShowing());
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), before);
    EXPECT_EQ(cluewindow_text(), "Click and drag to connect from the outlet");
    jclue_show();
    ASSERT_TRUE(run_loop_until([w] { return w->isShowing(); }, 30000));
    EXPECT_NE(w->getPeer(), nullptr);
}

TEST_F(ClueWindowTest, ClosingTheWindowRemembersWhereItWas) {
    jclue_show();
    auto *w = static_cast<juce::DocumentWindow *>(cluewindow_window());
    ASSERT_TRUE(w);
    w->setBounds(30, 40, 160, 220);
    double rect[4];
    jclue_getrect(rect);
    EXPECT_EQ(rect[2], 160);
    w->closeButtonPressed();
    EXPECT_FALSE(jclue_startupvisible());
    // Destroys the window, so the rectangle read next must come from remembered state.
    jclue_free();
    EXPECT_EQ(cluewindow_window(), nullptr);
    jclue_getrect(rect);
    EXPECT_EQ((std::vector<double>{rect[0], rect[1], rect[2], rect[3]}),
              (std::vector<double>{30, 40, 160, 220}));
    jclue_show();
    EXPECT_EQ(cluewindow_window()->getBounds(), juce::Rectangle<int>(30, 40, 160, 220));
}

} // namespace
