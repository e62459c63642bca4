// Fading components out and in on a window of the X display, each fade stepped by a clock of the
// test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "tests/ui/uiclock_test_support.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"

namespace {

// A window on the desktop holding one red 40 x 20 component at (30, 40).
class FadeTest : public ::testing::Test {
  protected:
    // A fade only plays for a component that is showing, so the window has to be on the desktop
    // and visible before a test fades anything in it. With the window hidden, fadeOut would only
    // switch the flag and make no proxy.
    void SetUp() override {
        window.setBounds(100, 100, 200, 150);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        faded.setBounds(30, 40, 40, 20);
        window.addAndMakeVisible(faded);
    }
    void TearDown() override {
        // Every fade a test starts ends within it, so nothing outlives the window.
        EXPECT_EQ(fadeProxy(faded), nullptr);
        window.removeFromDesktop();
    }
    // Ticks the running proxy after the milliseconds; true while it still runs.
    bool tickAfter(juce::uint32 ms) {
        // The clock moves before the callback runs, so the tick sees the new time. The proxy is
        // looked up again after the callback because the last tick deletes it, and a pointer kept
        // from before would dangle.
        clock.step(ms);
        if (FadeInOutProxyComponent *proxy = fadeProxy(faded)) proxy->timerCallback();
        return fadeProxy(faded) != nullptr;
    }

    struct Red : juce::Component {
        void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
    };
    // Members are destroyed in reverse order, so faded goes before the window that holds it, and
    // the clock outlives both.
    SteppedClock clock;
    juce::Component window;
    Red faded;
};

TEST_F(FadeTest, WithoutADurationOrWhenNotShowingNothingIsPlayed) {
    fadeOut(faded, 0);
    EXPECT_FALSE(faded.isVisible());
    EXPECT_EQ(fadeProxy(faded), nullptr);
    EXPECT_EQ(window.getNumChildComponents(), 1);

    fadeIn(faded, 0);
    EXPECT_TRUE(faded.isVisible());
    EXPECT_EQ(fadeProxy(faded), nullptr);

    fadeIn(faded, 200); // already showing
    EXPECT_TRUE(faded.isVisible());
    EXPECT_EQ(fadeProxy(faded), nullptr);

    // Hiding the window is enough: faded still has its own visible flag set, but it no longer
    // shows on screen, so the fade-out clears the flag at once and plays nothing.
    window.setVisible(false);
    fadeOut(faded, 200); // not showing
    EXPECT_FALSE(faded.isVisible());
    EXPECT_EQ(fadeProxy(faded), nullptr);
}

TEST_F(FadeTest, FadeOutPlaysBehindTheHiddenComponentUntilItPassesZero) {
    fadeOut(faded, 250);
    EXPECT_FALSE(faded.isVisible());
    FadeInOutProxyComponent *proxy = fadeProxy(faded);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getParentComponent(), &window);
    // The proxy sits directly below the component among the window's children, so the fade keeps
    // the component's place in the stacking order.
    EXPECT_EQ(window.getIndexOfChildComponent(proxy) + 1, window.getIndexOfChildComponent(&faded));
    EXPECT_EQ(proxy->getBounds(), faded.getBounds());
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_EQ(proxy->getTimerInterval(), 33);
    bool clicks = true;
    bool childClicks = true;
    proxy->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_EQ(proxy->getAlpha(), 1.0f);

    EXPECT_TRUE(tickAfter(0)); // the first tick only starts the count
    EXPECT_TRUE(tickAfter(125));
    // Half of the 250 ms has passed, so the opacity is 1 - 125/250 = 0.5.
    EXPECT_FLOAT_EQ(fadeProxy(faded)->getAlpha(), 0.5f);
    // The snapshot shows at the proxy's opacity.
    const juce::Image shown = fadeProxy(faded)->createComponentSnapshot({0, 0, 40, 20});
    // Half opacity is about 127.5 of 255, hence the tolerance. The colour comes back without its
    // alpha multiplied in, so red stays at 255.
    EXPECT_NEAR(shown.getPixelAt(20, 10).getAlpha(), 128, 2);
    EXPECT_EQ(shown.getPixelAt(20, 10).getRed(), 255);
    EXPECT_TRUE(tickAfter(125)); // exactly at 0: not past it
    EXPECT_FALSE(tickAfter(1));
    EXPECT_FALSE(faded.isVisible());
    EXPECT_EQ(window.getNumChildComponents(), 1);
}

TEST_F(FadeTest, FadeInTurnedAroundShowsTheComponentOnlyAtTheEnd) {
    fadeOut(faded, 100);
    EXPECT_TRUE(tickAfter(0));
    EXPECT_TRUE(tickAfter(40));
    FadeInOutProxyComponent *proxy = fadeProxy(faded);
    // After 40 of 100 ms the opacity is 1 - 40/100 = 0.6, and the fade-in below starts from there.
    EXPECT_FLOAT_EQ(proxy->getAlpha(), 0.6f);
    fadeIn(faded, 100);
    EXPECT_EQ(fadeProxy(faded), proxy); // the same proxy, turned around
    EXPECT_EQ(proxy->getTargetAlpha(), 1.0f);
    // The turned fade spends its whole duration on the distance left: 0.6 + 0.4 * 50/100 = 0.8.
    // Unlike a new proxy, it needs no first tick to start the count.
    EXPECT_TRUE(tickAfter(50));
    EXPECT_FLOAT_EQ(proxy->getAlpha(), 0.8f);
    EXPECT_FALSE(faded.isVisible());
    EXPECT_TRUE(tickAfter(50)); // at 1
    EXPECT_FALSE(faded.isVisible());
    EXPECT_FALSE(tickAfter(1));
    EXPECT_TRUE(faded.isVisible());
}

TEST_F(FadeTest, TurningAroundWithoutADurationEndsTheFadeAtOnce) {
    // The component is hidden directly, since fading in one that already shows makes no proxy.
    faded.setVisible(false);
    fadeIn(faded, 100);
    EXPECT_FALSE(faded.isVisible());
    ASSERT_NE(fadeProxy(faded), nullptr);
    // A duration of 0 ends the running fade inside the call, without a tick, and leaves the
    // component in the state last asked for.
    fadeOut(faded, 0);
    EXPECT_EQ(fadeProxy(faded), nullptr);
    EXPECT_FALSE(faded.isVisible());

    fadeIn(faded, 100);
    ASSERT_NE(fadeProxy(faded), nullptr);
    fadeIn(faded, 0);
    EXPECT_EQ(fadeProxy(faded), nullptr);
    EXPECT_TRUE(faded.isVisible());
}

TEST_F(FadeTest, AFinalScaleResizesTheProxyAboutTheComponentsCentre) {
    struct Case {
        float scale;
        juce::Rectangle<int> halfway; // the proxy after half the fade
    };
    // Halfway, the scale is midway between 1 and the final one. For 0.5 it is 0.75, so 40 x 20
    // becomes 30 x 15 about the centre (50, 50): left 35, top 42.5 rounded to 43. For 2.0 it is
    // 1.5, giving 60 x 30 at (20, 35).
    const Case cases[] = {
        {1.0f, {30, 40, 40, 20}}, {0.5f, {35, 43, 30, 15}}, {2.0f, {20, 35, 60, 30}}};
    for (const Case &c : cases) {
        // The fade of the case before left the component hidden, and a hidden one would not play.
        faded.setVisible(true);
        fadeOut(faded, 100, c.scale);
        EXPECT_TRUE(tickAfter(0));
        EXPECT_TRUE(tickAfter(50));
        EXPECT_EQ(fadeProxy(faded)->getBounds(), c.halfway) << c.scale;
        EXPECT_TRUE(tickAfter(50));
        EXPECT_FALSE(tickAfter(1));
    }
}

TEST_F(FadeTest, AWindowFadesOnAProxyWindowOfItsOwnStyle) {
    fadeOut(window, 100);
    FadeInOutProxyComponent *proxy = fadeProxy(window);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(proxy->isOnDesktop());
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_EQ(proxy->getPeer()->getStyleFlags(), window.getPeer()->getStyleFlags());
    EXPECT_EQ(proxy->getBounds(), window.getBounds());
    // This first tick starts the count, so the step of 101 ms then takes the fade just past its
    // 100.
    proxy->timerCallback();
    clock.step(101);
    proxy->timerCallback();
    EXPECT_EQ(fadeProxy(window), nullptr);
    window.setVisible(true);
}

TEST_F(FadeTest, AProxyWhoseComponentIsDeletedPlaysToItsEnd) {
    auto doomed = std::make_unique<Red>();
    doomed->setBounds(0, 0, 10, 10);
    window.addAndMakeVisible(*doomed);
    fadeOut(*doomed, 100);
    // Once the component is gone, fadeProxy can no longer be asked about it. The safe pointer
    // reaches the proxy without it and turns null when the proxy is deleted.
    juce::Component::SafePointer<FadeInOutProxyComponent> proxy(fadeProxy(*doomed));
    ASSERT_NE(proxy.getComponent(), nullptr);
    doomed.reset();
    proxy->timerCallback();
    clock.step(50);
    proxy->timerCallback();
    EXPECT_FLOAT_EQ(proxy->getAlpha(), 0.5f);
    clock.step(51);
    proxy->timerCallback();
    EXPECT_EQ(proxy.getComponent(), nullptr);
}

TEST_F(FadeTest, AProxyGoesWithTheParentItStandsIn) {
    auto layer = std::make_unique<juce::Component>();
    layer->setBounds(0, 0, 100, 100);
    window.addAndMakeVisible(*layer);
    auto doomed = std::make_unique<Red>();
    doomed->setBounds(0, 0, 10, 10);
    // The component lies in the layer, so its proxy becomes a child of the layer and not of the
    // window.
    layer->addAndMakeVisible(*doomed);
    fadeOut(*doomed, 100);
    juce::Component::SafePointer<FadeInOutProxyComponent> proxy(fadeProxy(*doomed));
    ASSERT_NE(proxy.getComponent(), nullptr);
    doomed.reset();
    layer.reset(); // no tick comes after: the proxy must not outlive its parent
    EXPECT_EQ(proxy.getComponent(), nullptr);
}

} // namespace
