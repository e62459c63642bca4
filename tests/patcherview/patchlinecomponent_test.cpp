// patch cord component tests: the badge of a watchpoint or a disabled cord, and the pulse.
#include <gtest/gtest.h>

#include <array>

#include "patcherview/canvas/patcherlayers.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"

using namespace canvastest;

namespace {

bool tracing_on() {
    return true;
}

// Holds one patcher with two boxes and a cord between them. No view exists until a test calls
// show(), so a test can change the cord before or after its component is built.
class PatchlineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the cord is made and cleared after the patcher is freed, so the hook stays in
        // place for the cord's whole life and doesn't carry over into other tests.
        patchline_settracinghook(tracing_on);
        patcher = new_patcher();
        a = new_box(patcher, "a", 20, 20, 40, 20);
        b = new_box(patcher, "b", 120, 220, 40, 20);
        cord = new_cord(patcher, a, b);
        // A fatal failure here skips the test body, while TearDown still runs and frees the
        // patcher.
        ASSERT_NE(cord, nullptr);
    }
    void TearDown() override {
        object_free(patcher);
        patchline_settracinghook(nullptr);
    }

    // Call it once per test: a second call would make another view and point view and pc at it.
    // The returned reference is good for as long as the cord exists.
    PatchlineComponent &show() {
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(400, 300);
        return *pc->getPatchlineComponent(cord);
    }

    // The middle of the cord's longest segment, in canvas units.
    juce::Point<double> middle(PatchlineComponent &c) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        c.longestSegment(x1, y1, x2, y2);
        return {(x1 + x2) / 2, (y1 + y2) / 2};
    }

    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *cord = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
};

// Allows 2 of 255 per channel for blending and rounding. Alpha is not compared.
bool near(juce::Colour c, juce::Colour expected) {
    return std::abs(c.getRed() - expected.getRed()) <= 2 &&
           std::abs(c.getGreen() - expected.getGreen()) <= 2 &&
           std::abs(c.getBlue() - expected.getBlue()) <= 2;
}

// White text on the badge: some pixels of its circle are white.
bool has_text(juce::Component &badge) {
    // The image is not clipped to the component's bounds. One near-white pixel is enough to pass,
    // so the shape of the text is not checked.
    const juce::Image image = badge.createComponentSnapshot(badge.getLocalBounds(), false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near(image.getPixelAt(x, y), juce::Colours::white)) return true;
    return false;
}

TEST_F(PatchlineTest, AWatchpointShowsAnOrangeBadgeWithItsIdAtTheMiddleOfTheLongestSegment) {
    PatchlineComponent &c = show();
    EXPECT_EQ(c.getBadge(), nullptr);
    // The first number is the id that the badge must show as "7". Writing two zeros later takes
    // the badge away again.
    t_atom_long info[2] = {7, 1};
    object_attr_setlong_array(cord, gensym("wiretap_info"), 2, info);
    PatchlineBadgeComponent *badge = c.getBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getParentComponent(), &pc->getLayer(PatcherComponent::Layer::patching));
    EXPECT_EQ(badge->getText(), "7");
    // The badge is placed in the layer's pixels, not the cord's: the segment's middle less 8 units
    // both ways gives the top left corner, and the size is 18 by 18.
    const juce::Point<double> m = middle(c);
    const juce::Point<int> corner = pc->getZoomContext().canvasToComponent(
        m.x - 8, m.y - 8, pc->getLayer(PatcherComponent::Layer::patching));
    EXPECT_EQ(badge->getBounds(), juce::Rectangle<int>(corner.x, corner.y, 18, 18));
    // A point near the left rim at mid height, clear of the text in the centre, so it shows the
    // fill colour.
    EXPECT_TRUE(near(pixel(*badge, 3, 8), juce::Colour(234, 161, 88)));
    EXPECT_TRUE(has_text(*badge));

    // The temporary array lives until the end of the whole call, so its pointer stays good while
    // the attribute is set.
    object_attr_setlong_array(cord, gensym("wiretap_info"), 2, std::array<t_atom_long, 2>{}.data());
    EXPECT_EQ(c.getBadge(), nullptr);
}

TEST_F(PatchlineTest, ADisabledCordShowsARedBadgeWithAnX) {
    // Set before show(), so the component has to pick the state up when it is built, where the
    // watchpoint test changes a cord that is already shown.
    object_attr_setlong(cord, gensym("disabled"), 1);
    PatchlineComponent &c = show();
    PatchlineBadgeComponent *badge = c.getBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getText(), "x");
    EXPECT_TRUE(near(pixel(*badge, 3, 8), juce::Colour(221, 70, 82)));
    EXPECT_TRUE(has_text(*badge));
}

TEST_F(PatchlineTest, TwoSegmentsOfEqualLengthPutTheBadgeOnTheFirst) {
    // A single midpoint at (20, 200) splits the cord in two. The result has to end at that point,
    // since the second segment starts there.
    const double points[2] = {20, 200};
    object_attr_setdouble_array(cord, gensym("midpoints"), 2, const_cast<double *>(points));
    PatchlineComponent &c = show();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(c.longestSegment(x1, y1, x2, y2), 3);
    EXPECT_EQ(juce::Point<double>(x2, y2), juce::Point<double>(20, 200));
}

TEST_F(PatchlineTest, ThePulseRuns250MsRestsFor500MsAndTicksEvery20Ms) {
    // Created before the pulse starts, so that the time the pulse sees passing is what step()
    // adds. The callbacks are then made by hand.
    SteppedClock clock;
    t_atom_long info[2] = {1, 1};
    object_attr_setlong_array(cord, gensym("wiretap_info"), 2, info);
    PatchlineComponent &c = show();
    object_method(cord, gensym("pulsate"), 1);
    PatchlineMessageAnimation *pulse = c.getPulse();
    ASSERT_NE(pulse, nullptr);
    // The badge's place along the cord is where the forward run ends, so half of the 250 ms must
    // give half of this value.
    const double to = c.getBadge()->getPathPosition();
    ASSERT_GT(to, 0.0);
    EXPECT_EQ(pulse->getTimerInterval(), 20);
    clock.step(125);
    pulse->timerCallback();
    EXPECT_DOUBLE_EQ(pulse->getCurrent(), to / 2);
    clock.step(125);
    pulse->timerCallback();
    EXPECT_DOUBLE_EQ(pulse->getCurrent(), to);
    // Reaching the badge switches the same timer to the 500 ms rest. The callback after it starts
    // again from 0 with 20 ms ticks.
    EXPECT_EQ(pulse->getTimerInterval(), 500);
    clock.step(500);
    pulse->timerCallback();
    EXPECT_EQ(pulse->getCurrent(), 0.0);
    EXPECT_EQ(pulse->getTimerInterval(), 20);

    // Stopping runs once from the badge to the end, then the animation goes.
    object_method(cord, gensym("pulsate"), 0);
    // The same animation object goes on, now turned round and starting at the badge's position.
    ASSERT_EQ(c.getPulse(), pulse);
    EXPECT_FALSE(pulse->isForward());
    EXPECT_DOUBLE_EQ(pulse->getCurrent(), to);
    clock.step(250);
    // This callback ends the run, so the pointer must not be used after it. The component is asked
    // instead.
    pulse->timerCallback();
    EXPECT_EQ(c.getPulse(), nullptr);
}

TEST_F(PatchlineTest, ThePulseEndsWithItsComponent) {
    PatchlineComponent &c = show();
    object_method(cord, gensym("pulsate"), 1);
    // A SafePointer turns null when its component is deleted, which a raw pointer could not show.
    // Neither c nor the cord may be used after the deleteobj below.
    juce::Component::SafePointer<juce::Component> pulse(c.getPulse());
    ASSERT_NE(pulse.getComponent(), nullptr);
    object_method(patcher, gensym("deleteobj"), cord);
    EXPECT_EQ(pulse.getComponent(), nullptr);
}

} // namespace
