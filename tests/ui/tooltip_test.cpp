// The tracking tooltip window on the X display: a tip shows after the mouse rests on its
// component for the delay on a clock the test steps, goes when the mouse leaves, shows at once
// when asked while the window is suppressed, and the queries about components under the mouse.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "graphics/veklookandfeel.h"
#include "tests/graphics/windowed_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/tooltip/trackingtooltipwindow.h"

namespace {

// Answers the tooltip window's foreground query with yes, so the tests do not depend on which
// process has the focus.
bool foreground() {
    return true;
}

struct Plain : juce::Component {
    // Fills the whole component, which the opaque window of the fixture needs.
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::lightgrey); }
};

struct Tipped : Plain, juce::SettableTooltipClient {};

// Records whether a tooltip window was looking for it when it was last asked for a point.
struct Probe : Plain {
    bool hitTest(int, int) override {
        // The flag is read during the lookup itself, as it holds only while the search runs.
        // Answering true makes the probe count as hit at every point it is asked about.
        sawFinding = TrackingTooltipWindow::isFindingComponent();
        return true;
    }
    bool sawFinding = false;
};

// A window on the desktop with a component that has a tip and one that has none, and a tooltip
// window of the test's own as the shared one, polled only by the test.
class TooltipWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.setBounds(200, 200, 300, 200);
        window.setOpaque(true);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        tipped.setBounds(20, 20, 100, 60);
        tipped.setTooltip("Adds two numbers");
        window.addAndMakeVisible(tipped);
        plain.setBounds(160, 20, 100, 60);
        window.addAndMakeVisible(plain);
        // With the timer stopped, only pollAfter() polls, so the results follow the stepped clock
        // and not real time.
        tooltip.stopTimer();
        // tooltip_showfor() and tooltip_hastext() take no window argument and work on the shared
        // one, so it must be this one.
        tooltip_setwindow(&tooltip);
        // The window system shows a window some time after it is asked to. Moving the mouse before
        // both components can be found would make the tests depend on that timing.
        ASSERT_TRUE(run_loop_until([this] { return found(tipped) && found(plain); }, 30000));
    }
    void TearDown() override {
        // The shared pointer is cleared before the tooltip window, a member of this fixture, is
        // destroyed.
        tooltip_setwindow(nullptr);
        window.removeFromDesktop();
    }
    bool found(juce::Component &c) {
        return juce::Desktop::getInstance().findComponentAt(c.getScreenBounds().getCentre()) == &c;
    }
    void moveTo(juce::Component &c) {
        // Moves the real pointer of the display, since the tooltip window reads the mouse position
        // from the desktop.
        juce::Desktop::setMousePosition(c.getScreenBounds().getCentre());
    }
    // Polls the window after the clock moved on by the milliseconds.
    void pollAfter(juce::uint32 ms) {
        // The clock moves first, so the poll already sees the new time.
        clock.step(ms);
        tooltip.timerCallback();
    }

    // Members are built in this order, so the clock and the foreground query are in place before
    // the tooltip window exists, and the clock outlives it.
    SteppedClock clock;
    TrackingTooltipWindow::ForegroundQuery previousQuery =
        TrackingTooltipWindow::setForegroundQuery(foreground);
    Plain window;
    Tipped tipped;
    Plain plain;
    TrackingTooltipWindow tooltip;

    // The destructor body runs before the members are destroyed, so the saved query is still there
    // to put back.
    ~TooltipWindowTest() override { TrackingTooltipWindow::setForegroundQuery(previousQuery); }
};

} // namespace

TEST_F(TooltipWindowTest, ATipShowsAfterTheMouseRestsForTheDelayAndGoesWhenTheMouseLeaves) {
    moveTo(tipped);
    // The first poll notices that the mouse moved and starts the wait. The next two add up to
    // exactly the delay: one millisecond short shows nothing, the last one shows the tip.
    pollAfter(0);
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs - 1);
    EXPECT_FALSE(tooltip.isVisible());
    pollAfter(1);
    ASSERT_TRUE(tooltip.isVisible());
    EXPECT_TRUE(tooltip.isOnDesktop());
    EXPECT_EQ(tooltip.getTipShowing(), "Adds two numbers");
    const juce::Point<int> mouse = tipped.getScreenBounds().getCentre();
    // The tip opens near the pointer; the limit leaves room for an offset without fixing its
    // value.
    EXPECT_LT(tooltip.getScreenBounds().getTopLeft().getDistanceFrom(mouse), 60);

    moveTo(plain);
    // Hiding needs no delay: the first poll after the mouse left is enough.
    pollAfter(0);
    EXPECT_FALSE(tooltip.isVisible());
    EXPECT_EQ(tooltip.getTipShowing(), "");
}

TEST_F(TooltipWindowTest, AShownTipIsDrawnInTheTooltipColours) {
    VekLookAndFeel look;
    tooltip.setLookAndFeel(&look);
    moveTo(tipped);
    pollAfter(0);
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs);
    ASSERT_TRUE(tooltip.isVisible());
    const juce::Image image = tooltip.createComponentSnapshot(tooltip.getLocalBounds());
    const juce::Colour background = tooltip.findColour(juce::TooltipWindow::backgroundColourId);
    // Opposite corners in the plain background colour show that the fill reaches the edges of the
    // window.
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), background.getARGB());
    EXPECT_EQ(image.getPixelAt(image.getWidth() - 1, image.getHeight() - 1).getARGB(),
              background.getARGB());
    int textPixels = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        textPixels += image.getPixelAt(x, image.getHeight() / 2) != background ? 1 : 0;
    EXPECT_GT(textPixels, 0) << "the tip's text crosses the middle row";
    // The look and feel is a local and the tooltip window outlives it, so it must be taken off
    // before the test ends.
    tooltip.setLookAndFeel(nullptr);
}

TEST_F(TooltipWindowTest, AfterATipWentANewTipShowsAtOnceAndAPressHidesIt) {
    Tipped other;
    other.setTooltip("Second");
    other.setBounds(20, 100, 100, 60);
    window.addAndMakeVisible(other);
    ASSERT_TRUE(run_loop_until([&] { return found(other); }, 30000));
    moveTo(tipped);
    pollAfter(0);
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs);
    ASSERT_TRUE(tooltip.isVisible());
    moveTo(other);
    // No time passes on the clock, so the second tip shows only because another one was up just
    // before.
    pollAfter(0);
    EXPECT_EQ(tooltip.getTipShowing(), "Second");

    tooltip.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                       {}, {}, {}, {}, {}, &tipped, &tipped, {}, {}, {}, 1, false));
    pollAfter(0);
    EXPECT_FALSE(tooltip.isVisible());
    // Steps past both the time in which a hide counts as recent and the full delay, with the mouse
    // still resting on the same component.
    pollAfter(TrackingTooltipWindow::kRecentHideMs + TrackingTooltipWindow::kDefaultDelayMs);
    EXPECT_EQ(tooltip.getTipShowing(), "Second") << "the tip comes back once the mouse rests";
}

// At rest the window does not poll: a mouse event starts the tracking, which goes on while the
// mouse moves or a tip waits for its delay.
TEST_F(TooltipWindowTest, TheTrackingRunsFromAMouseEventUntilTheMouseRestsWithNoTipWaiting) {
    // The event names the plain component even where the mouse rests on the one with a tip. That
    // works because the tip is found from the desktop's mouse position, not from the event.
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {},
                                 {}, {}, {}, &plain, &plain, {}, {}, {}, 1, false);
    EXPECT_FALSE(tooltip.isTimerRunning());
    moveTo(plain);
    tooltip.mouseMove(event);
    EXPECT_TRUE(tooltip.isTimerRunning());
    pollAfter(0);
    EXPECT_TRUE(tooltip.isTimerRunning()) << "the mouse moved since the last poll";
    // The second poll finds the mouse where the first one left it, and with no tip to wait for the
    // timer stops.
    pollAfter(0);
    EXPECT_FALSE(tooltip.isTimerRunning()) << "resting over a component with no tip";

    moveTo(tipped);
    tooltip.mouseEnter(event);
    pollAfter(0);
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs / 2);
    EXPECT_TRUE(tooltip.isTimerRunning()) << "a tip waits for its delay";
    // Two halves make the full delay only if the constant is even. With 701 the steps would be 350
    // each, and the tip would still be waiting at 700.
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs / 2);
    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_FALSE(tooltip.isTimerRunning()) << "the tip shows and the mouse rests";

    // The press only restarts the timer; the tip goes at the next poll.
    tooltip.mouseDown(event);
    EXPECT_TRUE(tooltip.isTimerRunning());
    pollAfter(0);
    EXPECT_FALSE(tooltip.isVisible());
    tooltip.stopTimer();
}

TEST_F(TooltipWindowTest, SuppressedTheWindowShowsAndHidesOnlyWhenAsked) {
    tooltip.setSuppressed(true);
    moveTo(tipped);
    pollAfter(0);
    // Twice the delay would be ample for a tip if the window were not suppressed.
    pollAfter(TrackingTooltipWindow::kDefaultDelayMs * 2);
    EXPECT_FALSE(tooltip.isVisible());

    EXPECT_TRUE(tooltip_showfor(&tipped));
    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_EQ(tooltip.getTipShowing(), "Adds two numbers");
    moveTo(plain);
    // The mouse has left the component, yet the poll keeps the tip: while suppressed, only
    // hideTip() takes it away.
    pollAfter(0);
    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_FALSE(tooltip_showfor(&plain)) << "a component that is no tooltip client";
    tooltip.hideTip();
    EXPECT_FALSE(tooltip.isVisible());
}

TEST_F(TooltipWindowTest, AComponentHasTextWhenItsTipDiffersFromTheTipShown) {
    Tipped silent;
    struct Case {
        const char *what;
        juce::Component *component;
        bool showFirst;
        bool hasText;
    };
    // The answer comes from comparing the component's tip with the one shown. An empty tip
    // therefore differs while "Adds two numbers" shows and gives true, but equals the empty text
    // while nothing shows and gives false.
    const Case cases[] = {
        {"a tip while nothing shows", &tipped, false, true},
        {"the tip that shows", &tipped, true, false},
        {"an empty tip while nothing shows", &silent, false, false},
        {"an empty tip while another shows", &silent, true, true},
        {"no tooltip client", &plain, true, false},
        {"null", nullptr, false, false},
    };
    for (const Case &k : cases) {
        // Each case starts from a hidden tip, so what an earlier one showed does not carry over.
        tooltip.hideTip();
        if (k.showFirst) tooltip_showfor(&tipped);
        EXPECT_EQ(tooltip_hastext(k.component), k.hasText) << k.what;
    }
}

TEST_F(TooltipWindowTest, TheComponentUnderTheMouseIsFoundWithTheFindingFlagSet) {
    Probe probe;
    probe.setBounds(20, 100, 100, 60);
    // The probe is still found, because its own hitTest() answers true whatever this setting says.
    probe.setInterceptsMouseClicks(false, false);
    window.addAndMakeVisible(probe);
    ASSERT_TRUE(run_loop_until([&] { return probe.isShowing(); }, 30000));
    moveTo(probe);
    // Set to true beforehand, so that false afterwards proves the plain desktop lookup asked the
    // probe and found the flag unset.
    probe.sawFinding = true;
    juce::Desktop::getInstance().findComponentAt(probe.getScreenBounds().getCentre());
    EXPECT_FALSE(probe.sawFinding);
    EXPECT_EQ(tooltip.getComponentUnderMouse(), &probe);
    EXPECT_TRUE(probe.sawFinding);
    // The flag is down again once the lookup has returned.
    EXPECT_FALSE(TrackingTooltipWindow::isFindingComponent());
}
