// Self-hiding scroll bars of the program's viewport on a window of the X display: the bars'
// sizes and look, when they show and hide, read back from the components and stepped by a clock
// of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "ui/lookandfeel/vekviewport.h"
#include "vek_preferences.h"

namespace {

// A 200 x 150 viewport on the desktop under the program's look, with the scroll-bar mode of the
// case; a 600 x 500 content is given by the test.
class DynamicScrollBarsTest : public ::testing::Test {
  protected:
    void SetUp() override { setMode(0); }
    // The viewport goes first, while the look and the content it refers to still exist. The look
    // is a member of the fixture, so it must stop being the default before it is destroyed, and
    // the preference outlives the fixture, so it goes back to 0 for the next test.
    void TearDown() override {
        viewport.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        preferences_setlong("setscrollbarmode", 0);
    }
    // Builds a new viewport for the mode, also in the middle of a test: the preference and the
    // default look are set before the construction, and the assignment destroys the previous
    // viewport. The new one has no content until showContent() is called.
    void setMode(int mode) {
        preferences_setlong("setscrollbarmode", mode);
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        viewport = std::make_unique<VekViewport>();
        viewport->setBounds(100, 100, 200, 150);
        viewport->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        viewport->setVisible(true);
    }
    void showContent() {
        content.setSize(600, 500);
        // The false leaves the content owned by the fixture, so the same component can be given to
        // one viewport after another. At 600 x 500 in 200 x 150 it overflows both ways, so both
        // directions can scroll.
        viewport->setViewedComponent(&content, false);
    }
    DynamicScrollBarManager &manager() { return viewport->getScrollBarManager(); }
    juce::ScrollBar &hbar() { return viewport->getDynamicHorizontalBar(); }
    juce::ScrollBar &vbar() { return viewport->getDynamicVerticalBar(); }
    // Runs the hide timer after the milliseconds.
    void hideCheckAfter(juce::uint32 ms) {
        // Nothing waits here: the clock is moved and the listener's callback is called by hand.
        // The manager has a listener only in mode 0, so the other modes must not call this.
        clock.step(ms);
        manager().getListener()->timerCallback();
    }
    // Plays every running bar fade to its end.
    void finishFades() {
        for (juce::ScrollBar *bar : {&hbar(), &vbar()}) {
            // The proxy is looked up again on each pass because the callback that ends the fade
            // also makes it go away, so a kept pointer could dangle. Steps of 33 ms pass the 250
            // ms of a fade after eight of them, at 264 ms.
            while (FadeInOutProxyComponent *proxy = fadeProxy(*bar)) {
                clock.step(33);
                proxy->timerCallback();
            }
        }
    }
    // Makes a mouse event at a position relative to the viewport, with no button, click or drag,
    // so handlers can be called directly without moving the real pointer.
    juce::MouseEvent eventAt(int x, int y) {
        const juce::Point<float> at(static_cast<float>(x), static_cast<float>(y));
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, viewport.get(), viewport.get(),
                                juce::Time(), at, juce::Time(), 0, false);
    }

    SteppedClock clock;
    VekLookAndFeel look;
    juce::Component content;
    std::unique_ptr<VekViewport> viewport;
};

TEST_F(DynamicScrollBarsTest, DynamicBarsLieOverTheContentElevenPixelsThick) {
    showContent();
    EXPECT_TRUE(manager().isEnabled());
    // The whole 200 x 150 stays visible: these bars take no room from the content, and the
    // viewport's built-in bar stays hidden.
    EXPECT_EQ(viewport->getMaximumVisibleWidth(), 200);
    EXPECT_EQ(viewport->getMaximumVisibleHeight(), 150);
    EXPECT_FALSE(viewport->getVerticalScrollBar().isVisible());
    // Each bar stops 11 pixels short of the far edge, 200 - 11 = 189 and 150 - 11 = 139, so they
    // don't overlap in the corner.
    EXPECT_EQ(vbar().getBounds(), juce::Rectangle<int>(189, 0, 11, 139));
    EXPECT_EQ(hbar().getBounds(), juce::Rectangle<int>(0, 139, 189, 11));
    EXPECT_TRUE(manager().isHorizontalNeeded());
    EXPECT_TRUE(manager().isVerticalNeeded());

    // The thumb (7 pixels from x 2, drawn as the look's drawing tests pin it, under the old-school
    // look's soft shadow) covers 4 to 4 + 41 - 8 of the 139 pixels; there is no track.
    const juce::Image bar = vbar().createComponentSnapshot(vbar().getLocalBounds());
    for (int x = 2; x <= 8; x++)
        EXPECT_GT(bar.getPixelAt(x, 20).getAlpha(), 150) << x;
    // The columns beside the thumb may hold a little shadow, hence a limit of 40 instead of 0.
    for (const int x : {0, 10})
        EXPECT_LT(bar.getPixelAt(x, 20).getAlpha(), 40) << x;
    // The thumb ends at 4 + 41 - 8 = 37, so rows 6 and 35 lie just inside its ends, while 45, 80
    // and 138 lie below it and must be fully transparent.
    EXPECT_GT(bar.getPixelAt(5, 6).getAlpha(), 150);
    EXPECT_GT(bar.getPixelAt(5, 35).getAlpha(), 150);
    for (const int y : {45, 80, 138})
        EXPECT_EQ(bar.getPixelAt(5, y).getAlpha(), 0) << y;
    finishFades();
}

TEST_F(DynamicScrollBarsTest, BarsShowWhenScrollingBecomesPossibleAndFadeAfter401Ms) {
    // Without content there is nothing to scroll, so both bars start hidden.
    EXPECT_FALSE(hbar().isVisible());
    EXPECT_FALSE(vbar().isVisible());
    showContent();
    EXPECT_TRUE(hbar().isVisible());
    EXPECT_TRUE(vbar().isVisible());
    DSBMMouseListener *listener = manager().getListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->getTimerInterval(), 100);

    // Four ticks bring the clock to exactly 400 ms, which is not yet enough to hide the bars; the
    // single millisecond after them is.
    for (int tick = 0; tick < 4; tick++)
        hideCheckAfter(100);
    EXPECT_TRUE(vbar().isVisible());
    EXPECT_TRUE(manager().isActive());
    EXPECT_EQ(fadeProxy(vbar()), nullptr);

    hideCheckAfter(1);
    EXPECT_FALSE(manager().isActive());
    // The bar itself is hidden at once; what fades is a proxy component that lies on the bar's
    // bounds.
    EXPECT_FALSE(vbar().isVisible());
    EXPECT_FALSE(hbar().isVisible());
    EXPECT_FALSE(listener->isTimerRunning());
    // Each bar fades over 250 ms from where it stood.
    FadeInOutProxyComponent *proxy = fadeProxy(vbar());
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(fadeProxy(hbar()), nullptr);
    EXPECT_EQ(proxy->getBounds(), vbar().getBounds());
    proxy->timerCallback();
    clock.step(250);
    proxy->timerCallback();
    // The limit is exclusive here too: at 250 ms the proxy is still there, at 251 ms it is gone
    // and the pointer must not be used again.
    EXPECT_EQ(fadeProxy(vbar()), proxy);
    clock.step(1);
    proxy->timerCallback();
    EXPECT_EQ(fadeProxy(vbar()), nullptr);
    // The horizontal bar's proxy has not been stepped above, so its fade is played out here.
    finishFades();
}

TEST_F(DynamicScrollBarsTest, TheWheelShowsTheBarOfItsDirection) {
    showContent();
    // Showing the content reveals both bars, so they are hidden first; otherwise a visible bar
    // would prove nothing about the wheel.
    hideCheckAfter(401);
    finishFades();
    struct Case {
        float dx;
        float dy;
        bool horizontal;
        bool vertical;
    };
    const Case cases[] = {{0.0f, 0.5f, false, true}, {0.5f, 0.0f, true, false}};
    for (const Case &c : cases) {
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        manager().getListener()->mouseWheelMove(eventAt(50, 50), wheel);
        EXPECT_EQ(hbar().isVisible(), c.horizontal);
        EXPECT_EQ(vbar().isVisible(), c.vertical);
        EXPECT_TRUE(manager().isActive());
        // Hides the bar of this case, so the next one starts with both hidden.
        hideCheckAfter(401);
        finishFades();
    }
}

TEST_F(DynamicScrollBarsTest, PointingAtABarShowsItAndLeavingHidesItAtOnce) {
    showContent();
    hideCheckAfter(401);
    finishFades();
    DSBMMouseListener *listener = manager().getListener();
    // x 195 falls in the vertical bar's columns 189 to 199; below, y 145 falls in the horizontal
    // bar's rows 139 to 149.
    listener->mouseMove(eventAt(195, 50));
    EXPECT_TRUE(vbar().isVisible());
    EXPECT_FALSE(hbar().isVisible());
    listener->mouseMove(eventAt(50, 145));
    EXPECT_FALSE(vbar().isVisible());
    EXPECT_TRUE(hbar().isVisible());
    // x 250 is outside the 200 pixel width. The clock has not moved since the bar was shown, so
    // this hiding doesn't depend on the 401 ms, and no proxy means no fade.
    listener->mouseExit(eventAt(250, 50));
    EXPECT_FALSE(hbar().isVisible());
    EXPECT_EQ(fadeProxy(hbar()), nullptr);
}

TEST_F(DynamicScrollBarsTest, ResizingWhileRevealedHidesWithoutFade) {
    showContent();
    ASSERT_TRUE(vbar().isVisible());
    // The content still overflows 180 x 140 both ways, so the bars hide because of the resize and
    // not because scrolling became impossible.
    viewport->setSize(180, 140);
    EXPECT_FALSE(vbar().isVisible());
    EXPECT_FALSE(hbar().isVisible());
    EXPECT_EQ(fadeProxy(vbar()), nullptr);
    EXPECT_EQ(fadeProxy(hbar()), nullptr);
}

TEST_F(DynamicScrollBarsTest, KeysRevealAndMoveTheirBar) {
    showContent();
    hideCheckAfter(401);
    finishFades();
    EXPECT_TRUE(viewport->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(vbar().isVisible());
    EXPECT_GT(viewport->getViewPositionY(), 0);
    // The vertical bar is hidden again before the other key, so each key is tested from hidden
    // bars.
    hideCheckAfter(401);
    finishFades();
    EXPECT_TRUE(viewport->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_TRUE(hbar().isVisible());
    EXPECT_GT(viewport->getViewPositionX(), 0);
    hideCheckAfter(401);
    finishFades();
}

TEST_F(DynamicScrollBarsTest, AlwaysAndSystemDefaultGiveClassicBarsBesideTheContent) {
    for (const int mode : {1, 2}) {
        setMode(mode);
        showContent();
        EXPECT_FALSE(manager().isEnabled()) << mode;
        EXPECT_EQ(manager().getListener(), nullptr);
        EXPECT_EQ(viewport->getScrollBarThickness(), 15);
        EXPECT_TRUE(viewport->getVerticalScrollBar().isVisible());
        EXPECT_EQ(viewport->getVerticalScrollBar().getWidth(), 15);
        // A classic bar takes its 15 pixels from the content: 200 - 15 = 185.
        EXPECT_EQ(viewport->getMaximumVisibleWidth(), 185);
        EXPECT_FALSE(vbar().isVisible());
        EXPECT_FALSE(hbar().isVisible());
    }
    // Back to "Dynamically": the next look-and-feel change lays the bars over the content.
    preferences_setlong("setscrollbarmode", 0);
    // The same viewport, last built for mode 2, changes over without being rebuilt.
    viewport->sendLookAndFeelChange();
    EXPECT_TRUE(manager().isEnabled());
    EXPECT_EQ(viewport->getMaximumVisibleWidth(), 200);
    EXPECT_FALSE(viewport->getVerticalScrollBar().isVisible());
}

// A bar that is not allowed is not shown in either mode, and the view does not scroll that way.
TEST_F(DynamicScrollBarsTest, ABarNotAllowedStaysAwayInEitherMode) {
    for (const int mode : {0, 1}) {
        setMode(mode);
        showContent();
        // The vertical bar comes first in the arguments, so this forbids only the horizontal one.
        viewport->setScrollBarsAllowed(true, false);
        EXPECT_FALSE(manager().isHorizontalNeeded()) << mode;
        EXPECT_FALSE(hbar().isVisible()) << mode;
        EXPECT_FALSE(viewport->isHorizontalScrollBarShown()) << mode;
        EXPECT_FALSE(viewport->getHorizontalScrollBar().isVisible()) << mode;
        // The vertical bar is still allowed and is reported by one side only: by the viewport in
        // mode 1, by the manager in mode 0.
        EXPECT_EQ(viewport->isVerticalScrollBarShown(), mode != 0) << mode;
        EXPECT_EQ(manager().isVerticalNeeded(), mode == 0) << mode;
        viewport->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
        EXPECT_EQ(viewport->getViewPositionX(), 0) << mode;
        // Allowing the bar again brings it back in the form of the mode, without setting the
        // content anew.
        viewport->setScrollBarsAllowed(true, true);
        EXPECT_EQ(manager().isHorizontalNeeded(), mode == 0) << mode;
        EXPECT_EQ(viewport->isHorizontalScrollBarShown(), mode != 0) << mode;
    }
}

} // namespace
