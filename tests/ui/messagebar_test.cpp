// Message bar tests: its height for a message or none, the clicks it reports (the close button
// counts only when the mouse comes up over it), its tooltip and its painting.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/messagebar/messagebarcomponent.h"

namespace {

juce::MouseEvent mouse_at(juce::Component &c, juce::Point<int> at) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {},
                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), at.toFloat(),
                            juce::Time(), 1, false);
}

// Notes each call as "<name> clicked" or "<name> close".
struct Recorder : MessageBarComponentListener {
    Recorder(std::vector<std::string> &l, const char *n) : log(l), name(n) {}
    void messageBarClicked(MessageBarComponent &) override { log.push_back(name + " clicked"); }
    void messageBarCloseClicked(MessageBarComponent &) override { log.push_back(name + " close"); }
    std::vector<std::string> &log;
    std::string name;
};

// A bar 300 wide showing a message, with two listeners; its close square is x 274 to 299.
class MessageBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bar.setSize(300, 0);
        bar.setMessage("title", "something happened");
        bar.addListener(&first);
        bar.addListener(&second);
    }
    void press(juce::Point<int> at) { bar.mouseDown(mouse_at(bar, at)); }
    void drag(juce::Point<int> at) { bar.mouseDrag(mouse_at(bar, at)); }
    void release(juce::Point<int> at) { bar.mouseUp(mouse_at(bar, at)); }

    MessageBarComponent bar;
    std::vector<std::string> log;
    Recorder first{log, "first"};
    Recorder second{log, "second"};
};

// Counts the bar's resizes.
struct Resizes : juce::ComponentListener {
    void componentMovedOrResized(juce::Component &, bool, bool resized) override {
        count += resized ? 1 : 0;
    }
    int count = 0;
};

TEST(MessageBar, ItIs26HighForAMessageAnd0ForAnEmptyOne) {
    const struct {
        const char *title, *message;
        int height;
    } cases[] = {{"", "text", 26}, {"title", "text", 26}, {"title", "", 0}, {"", "", 0}};
    MessageBarComponent bar;
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>());
    bar.setSize(200, 0);
    for (const auto &c : cases) {
        bar.setMessage(c.title, c.message);
        EXPECT_EQ(bar.getHeight(), c.height) << c.title << "/" << c.message;
        EXPECT_EQ(bar.getWidth(), 200);
        EXPECT_EQ(bar.getTooltip(), juce::String(c.message));
    }
}

TEST(MessageBar, TheSameMessageTwiceResizesOnce) {
    MessageBarComponent bar;
    Resizes resizes;
    bar.addComponentListener(&resizes);
    bar.setMessage("t", "m");
    bar.setMessage("t", "m");
    bar.setMessage("t", "other");
    EXPECT_EQ(resizes.count, 1);
    bar.removeComponentListener(&resizes);
}

TEST_F(MessageBarTest, APressLeftOfTheCloseSquareIsAClickOnTheMessageLastListenerFirst) {
    press({273, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"second clicked", "first clicked"}));
    release({273, 10});
    EXPECT_EQ(log.size(), 2u); // the release of a message click does nothing
}

// Corners of the square lie outside the round button and still count as the button.
TEST_F(MessageBarTest, ThePressAndReleaseAnywhereInTheCloseSquareClosesOnce) {
    for (juce::Point<int> at : {juce::Point<int>(274, 0), {299, 25}, {287, 13}}) {
        log.clear();
        press(at);
        EXPECT_TRUE(bar.isClosePressedIn());
        EXPECT_TRUE(log.empty());
        release(at);
        EXPECT_EQ(log, (std::vector<std::string>{"second close", "first close"})) << at.x;
        EXPECT_FALSE(bar.isClosePressedIn());
    }
}

TEST_F(MessageBarTest, APressOnTheCloseButtonDraggedOffAndReleasedCallsNothing) {
    const juce::Point<int> off[] = {{273, 10}, {280, 26}, {300, 10}, {280, -1}};
    for (juce::Point<int> at : off) {
        press({287, 13});
        drag(at);
        EXPECT_FALSE(bar.isClosePressedIn()) << at.x << "," << at.y;
        release(at);
        EXPECT_TRUE(log.empty()) << at.x << "," << at.y;
    }
}

TEST_F(MessageBarTest, DraggingBackOnBeforeReleasingClosesOnce) {
    press({287, 13});
    drag({100, 13});
    drag({290, 20});
    EXPECT_TRUE(bar.isClosePressedIn());
    release({290, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"second close", "first close"}));
}

TEST_F(MessageBarTest, AReleaseWithoutAPressDoesNothingAndRemovedListenersHearNothing) {
    release({287, 13});
    EXPECT_TRUE(log.empty());
    bar.removeListener(&second);
    press({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"first clicked"}));
}

// A listener may take itself off while it is told.
struct Leaver : MessageBarComponentListener {
    void messageBarClicked(MessageBarComponent &b) override {
        ++calls;
        b.removeListener(this);
    }
    void messageBarCloseClicked(MessageBarComponent &) override {}
    int calls = 0;
};

TEST_F(MessageBarTest, AListenerThatLeavesWhileToldEndsTheRoundSafely) {
    Leaver leaver;
    bar.addListener(&leaver);
    press({10, 10});
    EXPECT_EQ(leaver.calls, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second clicked", "first clicked"}));
    press({10, 10});
    EXPECT_EQ(leaver.calls, 1);
}

juce::Colour pixel(const juce::Image &image, int x, int y) {
    return image.getPixelAt(x, y);
}

// Within two steps per channel: gradients land between their stops.
void expect_near(juce::Colour actual, juce::Colour expected) {
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 2) << actual.toDisplayString(false);
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 2) << actual.toDisplayString(false);
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 2) << actual.toDisplayString(false);
}

// The close button's grey against the yellow around it.
bool greyish(juce::Colour c) {
    return std::abs(c.getRed() - c.getBlue()) < 20;
}

TEST_F(MessageBarTest, ItPaintsTheYellowGradientTheCloseButtonAndTheBottomLine) {
    bar.setMessage("", "");
    bar.setMessage("", "m");
    const juce::Image shown = bar.createComponentSnapshot(bar.getLocalBounds());
    expect_near(pixel(shown, 150, 0), juce::Colour(255, 242, 182));
    expect_near(pixel(shown, 150, 24), juce::Colour(250, 232, 148));
    EXPECT_EQ(pixel(shown, 150, 25), juce::Colour(182, 186, 192));
    // The circle at (cx, cy) = (281, 7), 12 across: grey 128 off its white diagonals.
    EXPECT_EQ(pixel(shown, 287, 9), juce::Colour(0xff808080));
    const juce::Colour diagonal = pixel(shown, 287, 13);
    EXPECT_GT(diagonal.getRed(), 200);
}

TEST_F(MessageBarTest, APressedCloseButtonLooksPressedIn) {
    const juce::Image up = bar.createComponentSnapshot(bar.getLocalBounds());
    press({287, 13});
    const juce::Image down = bar.createComponentSnapshot(bar.getLocalBounds());
    // The circle moves one pixel right and down: its left column at x 281 is uncovered.
    EXPECT_TRUE(greyish(pixel(up, 281, 13)));
    EXPECT_FALSE(greyish(pixel(down, 281, 13)));
    EXPECT_TRUE(greyish(pixel(down, 293, 13)));
    EXPECT_FALSE(greyish(pixel(up, 293, 13)));
    release({287, 13});
}

} // namespace
