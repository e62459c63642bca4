// Component animations on a clock of the test's own: the animator's motion along its speed
// curve, and sequences that play their steps strictly one after another.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "tests/graphics/windowed_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/animation/componentanimationsequence.h"
#include "ui/animation/uicomponentanimator.h"

namespace {

// Counts the change messages of a broadcaster.
struct Counter : juce::ChangeListener {
    void changeListenerCallback(juce::ChangeBroadcaster *) override { ++changes; }
    int changes = 0;
};

class AnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        first.setBounds(0, 0, 100, 50);
        second.setBounds(0, 0, 100, 50);
        sequence.addChangeListener(&ends);
    }
    void TearDown() override {
        sequence.removeChangeListener(&ends);
        animator().cancelAnimation(first, false);
        animator().cancelAnimation(second, false);
    }
    static UiComponentAnimator &animator() { return UiComponentAnimator::instance(); }
    void step(juce::uint32 ms) {
        clock.step(ms);
        animator().timerCallback();
    }

    SteppedClock clock;
    juce::Component first;
    juce::Component second;
    ComponentAnimationSequence sequence;
    Counter ends;
};

TEST_F(AnimationTest, EvenSpeedsMoveEveryEdgeInProportionToTheTime) {
    animator().animateComponent(first, {100, 200, 300, 150}, 0.0f, 200, 1.0, 1.0);
    const struct {
        juce::uint32 ms;
        juce::Rectangle<int> bounds;
        float alpha;
    } steps[] = {{50, {25, 50, 150, 75}, 0.75f},
                 {50, {50, 100, 200, 100}, 0.5f},
                 {100, {100, 200, 300, 150}, 0.0f}};
    for (const auto &s : steps) {
        step(s.ms);
        EXPECT_EQ(first.getBounds(), s.bounds) << s.ms;
        EXPECT_NEAR(first.getAlpha(), s.alpha, 1.0f / 255) << s.ms; // kept in a byte
    }
    EXPECT_FALSE(animator().isAnimating(first));
}

// A start speed of 0 begins slowly and ends fast, yet covers the whole distance in the time.
TEST_F(AnimationTest, SpeedsShapeTheMotionButNotItsEnd) {
    animator().animateComponent(first, {0, 0, 100, 250}, 1.0f, 200, 0.0, 2.0);
    step(100);
    EXPECT_LT(first.getHeight(), 150);
    EXPECT_GT(first.getHeight(), 50);
    step(99);
    EXPECT_TRUE(animator().isAnimating(first));
    step(1);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(0, 0, 100, 250));
}

TEST_F(AnimationTest, ANewAnimationOfAComponentReplacesItsRunningOne) {
    animator().animateComponent(first, {0, 0, 100, 250}, 1.0f, 200, 1.0, 1.0);
    step(100);
    animator().animateComponent(first, {0, 0, 100, 50}, 1.0f, 200, 1.0, 1.0);
    EXPECT_EQ(animator().getComponentDestination(first), juce::Rectangle<int>(0, 0, 100, 50));
    step(100);
    EXPECT_EQ(first.getHeight(), 100); // half way back from 150
    step(100);
    EXPECT_EQ(first.getHeight(), 50);
    EXPECT_FALSE(animator().isAnimating());
}

TEST_F(AnimationTest, AComponentDeletedWhileAnimatedEndsItsAnimation) {
    auto gone = std::make_unique<juce::Component>();
    animator().animateComponent(*gone, {0, 0, 10, 10}, 1.0f, 200, 1.0, 1.0);
    gone.reset();
    step(20);
    EXPECT_FALSE(animator().isAnimating());
}

TEST_F(AnimationTest, PlayingAnEmptySequenceDoesNothing) {
    sequence.play();
    EXPECT_FALSE(sequence.isPlaying());
    EXPECT_EQ(ends.changes, 0);
    EXPECT_EQ(sequence.getLastStepBounds(), juce::Rectangle<int>());
}

TEST_F(AnimationTest, TwoStepsOnOneComponentRunOneAfterTheOther) {
    EXPECT_EQ(sequence.addStep(first, {0, 0, 100, 150}, 1.0f, 1.0, 1.0), 0);
    EXPECT_EQ(sequence.addStep(first, {200, 0, 100, 150}, 1.0f, 1.0, 1.0), 1);
    EXPECT_EQ(sequence.getLastStepBounds(), juce::Rectangle<int>(200, 0, 100, 150));
    sequence.play();
    step(100);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(0, 0, 100, 100)); // only the first moves
    step(100);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(0, 0, 100, 150));
    EXPECT_TRUE(sequence.isPlaying());
    step(100);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(100, 0, 100, 150));
    EXPECT_EQ(ends.changes, 0);
    step(100);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(200, 0, 100, 150));
    EXPECT_FALSE(sequence.isPlaying());
    EXPECT_EQ(ends.changes, 1);
}

TEST_F(AnimationTest, EachStepWaitsForTheAnimatorToFinishWithThePreviousComponent) {
    sequence.addStep(first, {0, 0, 100, 150}, 1.0f, 1.0, 1.0);
    sequence.addStep(second, {0, 0, 100, 150}, 1.0f, 1.0, 1.0);
    sequence.play();
    step(100);
    EXPECT_TRUE(animator().isAnimating(first));
    EXPECT_FALSE(animator().isAnimating(second));
    EXPECT_EQ(second.getHeight(), 50);
    step(100);
    EXPECT_TRUE(animator().isAnimating(second));
    step(200);
    EXPECT_EQ(second.getHeight(), 150);
    EXPECT_EQ(ends.changes, 1);
}

TEST_F(AnimationTest, ClearingTheStepsWhilePlayingEndsAtTheNextReport) {
    sequence.addStep(first, {0, 0, 100, 150}, 1.0f, 1.0, 1.0);
    sequence.addStep(first, {0, 0, 100, 250}, 1.0f, 1.0, 1.0);
    sequence.play();
    sequence.clearSteps();
    EXPECT_EQ(sequence.getNumSteps(), 0);
    step(200);
    EXPECT_FALSE(sequence.isPlaying());
    EXPECT_EQ(ends.changes, 1);
    EXPECT_EQ(first.getHeight(), 150); // the running step still ends where it was going
}

TEST_F(AnimationTest, AStoppedSequenceSendsNoChange) {
    sequence.addStep(first, {0, 0, 100, 150}, 1.0f, 1.0, 1.0);
    sequence.play();
    sequence.stop();
    step(200);
    EXPECT_EQ(ends.changes, 0);
    EXPECT_FALSE(sequence.isPlaying());
}

// The toolkit closes a pop-up menu whenever the display reports the window under it moved or
// resized (as for a title bar dragged), and the pointer is off the menu here: a window animated
// while the menu is open would close it. The window holds still until the menu has closed, then
// its animation goes on from where it stood.
TEST_F(AnimationTest, AWindowUnderAnOpenMenuHoldsItsAnimationUntilTheMenuCloses) {
    const juce::Rectangle<int> from(100, 100, 300, 200), to(100, 100, 400, 200);
    juce::DocumentWindow window("held", juce::Colours::white, juce::DocumentWindow::allButtons,
                                false);
    window.setUsingNativeTitleBar(true);
    window.setBounds(from);
    window.addToDesktop(window.getDesktopWindowStyleFlags());
    window.setVisible(true);
    ASSERT_TRUE(run_loop_until([&] { return window.isShowing(); }, 30000));
    ASSERT_TRUE(xdotool_windowsettled(window));
    ASSERT_TRUE(xdotool("mousemove --sync 1200 1000"));
    juce::PopupMenu menu;
    menu.addItem(1, "item");
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&window));
    auto menu_open = [] { return juce::Component::getNumCurrentlyModalComponents() > 0; };
    ASSERT_TRUE(run_loop_until(menu_open, 30000));
    animator().animateComponent(window, to, 1.0f, 200, 1.0, 1.0);
    for (juce::uint32 ms : {100u, 200u}) {
        step(ms);
        EXPECT_EQ(window.getBounds(), from) << ms;
    }
    // Whatever the display has to report has been heard once it agrees with the window twice.
    ASSERT_TRUE(xdotool_windowsettled(window));
    EXPECT_TRUE(menu_open());
    EXPECT_TRUE(animator().isAnimating(window));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(run_loop_until([&] { return !menu_open(); }, 30000));
    step(100);
    EXPECT_EQ(window.getBounds(), juce::Rectangle<int>(100, 100, 350, 200));
    step(100);
    EXPECT_EQ(window.getBounds(), to);
    EXPECT_FALSE(animator().isAnimating(window));
    window.removeFromDesktop();
}

} // namespace
