// Bubbles on the X display: placement beside a target, the text laid out, fades and the popup's
// self-dismissal stepped by a clock of the test's own, and the bubble following its component.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "graphics/servicehooks.h"
#include "tests/graphics/windowed_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/bubble/popupcomponent.h"
#include "vek.h"

namespace {

// Exercises bubbles in two ways: some tests only place them and compare rectangles, others show
// them over a real window, since visibility depends on what the desktop finds at the target's
// corners. Time moves only when a test steps the clock, and the test then calls the timer callback
// itself, in that order. A bubble deletes itself when its fade-out ends or its component goes
// away, so those tests watch it through a SafePointer that turns null, while bubbles expected to
// stay are owned by the test.
constexpr int kContentW = 40;
constexpr int kContentH = 20;
constexpr int kBodyW = kContentW + 16; // the margins
// With the margins the body is 56 by 36, the size the placement tests expect.
constexpr int kBodyH = kContentH + 16;

// A bubble whose content has a fixed size.
class FixedBubble : public MyBubbleComponent {
  public:
    // A size that depends on no font lets the tests work out the body rectangle exactly.
    void getContentSize(int &w, int &h) override {
        w = kContentW;
        h = kContentH;
    }
    void paintContent(juce::Graphics &, int, int) override {}
    // The body rectangle in screen coordinates.
    juce::Rectangle<int> body() const { return getContentArea() + getPosition(); }
    // The path is in the bubble's own coordinates, so it is moved by the bubble's position before
    // it is compared with points on the screen.
    juce::Rectangle<float> screenPathBounds() const {
        return getBodyPath().getBounds() + getPosition().toFloat();
    }
};

// The targets are laid out from the edges of this area, so the side with the most room does not
// depend on one display size.
juce::Rectangle<int> workArea() {
    const juce::Rectangle<int> all =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    return bubble_workarea(all.getCentre());
}

bool foreground() {
    return true;
}
bool background() {
    return false;
}

// Answers the process as in front for the test's lifetime (or as in the background).
class ForegroundAs {
  public:
    // Setting a query returns the one before it, which is kept for the destructor. Objects of this
    // class can therefore nest, as long as the inner one ends first.
    explicit ForegroundAs(bool front)
        : previous(MyBubbleMessageComponent::setForegroundQuery(front ? foreground : background)) {}
    ~ForegroundAs() { MyBubbleMessageComponent::setForegroundQuery(previous); }

  private:
    MyBubbleMessageComponent::ForegroundQuery previous;
};

// A window on the desktop with a component for bubbles to point at, well inside it.
class BubbleWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With the target at (100, 80) inside, its screen rectangle runs from (300, 280) to (360,
        // 310).
        window.setBounds(200, 200, 300, 200);
        window.setOpaque(true);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        target.setBounds(100, 80, 60, 30);
        window.addAndMakeVisible(target);
        // The display maps a window some time after it is asked to, and a bubble requested earlier
        // could find nothing at the target's corners and stay hidden.
        ASSERT_TRUE(run_loop_until([this] { return windowFoundAtTargetCorners(); }, 30000));
    }
    void TearDown() override { window.removeFromDesktop(); }
    // The bottom right point lies one pixel past the target but still inside the window. Comparing
    // top-level components accepts a hit on the target or on the window around it, and finding
    // nothing counts as not ready.
    bool windowFoundAtTargetCorners() {
        const juce::Rectangle<int> r = target.getScreenBounds();
        for (juce::Point<int> p : {r.getTopLeft(), r.getBottomRight()}) {
            juce::Component *c = juce::Desktop::getInstance().findComponentAt(p);
            if (!c || c->getTopLevelComponent() != &window) return false;
        }
        return true;
    }

    struct Plain : juce::Component {
        void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::lightgrey); }
    };
    SteppedClock clock;
    // Whether the test process really is in front is up to the desktop, so the answer is fixed to
    // yes for each test of this fixture.
    ForegroundAs front{true};
    Plain window;
    Plain target;
};

} // namespace

TEST(Bubble, ATargetIsApproachedFromTheSideWithTheMostRoom) {
    const juce::Rectangle<int> m = workArea();
    ASSERT_FALSE(m.isEmpty());
    const juce::Point<int> c = m.getCentre();
    struct Case {
        const char *where;
        juce::Rectangle<int> target;
        MyBubbleComponent::Side side;
    };
    // The first target leaves 300 pixels on all four sides, and the tie goes to kFromTop. The
    // others leave 10 pixels at one edge, so the bubble has to go to the opposite side.
    const Case cases[] = {
        {"equal room on all sides", m.reduced(300), MyBubbleComponent::kFromTop},
        {"near the right edge",
         {m.getRight() - 30, c.y - 10, 20, 20},
         MyBubbleComponent::kFromRight},
        {"near the left edge", {m.getX() + 10, c.y - 10, 20, 20}, MyBubbleComponent::kFromLeft},
        {"near the bottom", {c.x - 10, m.getBottom() - 30, 20, 20}, MyBubbleComponent::kFromBottom},
    };
    for (const Case &k : cases) {
        FixedBubble b;
        b.placeRelativeTo(k.target);
        const juce::Rectangle<int> r = k.target;
        const int cx = r.getX() + r.getWidth() / 2, cy = r.getY() + r.getHeight() / 2;
        juce::Rectangle<int> body;
        juce::Point<float> tip;
        // The body lies 6 pixels from the target, on the side away from the one named: kFromTop
        // puts it below and kFromRight to the left. For a target 30 pixels in from the right edge,
        // the body starts at 30 + 56 + 6 = 92 pixels from that edge.
        switch (k.side) {
        case MyBubbleComponent::kFromTop:
            body = {cx - kBodyW / 2, r.getBottom() + 6, kBodyW, kBodyH};
            tip = {static_cast<float>(cx), static_cast<float>(r.getBottom())};
            break;
        case MyBubbleComponent::kFromRight:
            body = {r.getX() - kBodyW - 6, cy - kBodyH / 2, kBodyW, kBodyH};
            tip = {static_cast<float>(r.getX()), static_cast<float>(cy)};
            break;
        case MyBubbleComponent::kFromLeft:
            body = {r.getRight() + 6, cy - kBodyH / 2, kBodyW, kBodyH};
            tip = {static_cast<float>(r.getRight()), static_cast<float>(cy)};
            break;
        case MyBubbleComponent::kFromBottom:
            body = {cx - kBodyW / 2, r.getY() - kBodyH - 6, kBodyW, kBodyH};
            tip = {static_cast<float>(cx), static_cast<float>(r.getY())};
            break;
        }
        EXPECT_EQ(b.body(), body) << k.where;
        // The arrow reaches the tip; the window exceeds the shape by the ring's stroke width.
        const juce::Rectangle<float> shape = b.screenPathBounds();
        // The tip lies right on the edge of the shape, and contains leaves out the right and
        // bottom edges, so the shape is widened by a hair.
        EXPECT_TRUE(shape.expanded(0.01f).contains(tip)) << k.where;
        EXPECT_EQ(b.getBounds(), shape.toType<int>().expanded(3)) << k.where;
        EXPECT_FALSE(b.isRingShown()) << k.where;
    }
}

TEST(Bubble, PlacedNearAPointTwiceItShowsOneRingAroundTheLatestTip) {
    const juce::Rectangle<int> m = workArea();
    const juce::Point<int> c = m.getCentre();
    FixedBubble b;
    // The first value is the ring's radius, hence the width of 20 below, and the last one picks
    // blue over red.
    b.setArrowTarget(10.0, 2.0, 7, true);
    EXPECT_EQ(b.getTargetKind(), 7);
    EXPECT_EQ(b.getRingColour(), juce::Colour(0, 0, 255).withAlpha(0.3f));
    const juce::Rectangle<int> r(c.x - 50, c.y - 10, 100, 20);
    // Two placements show that the ring is rebuilt and not added to: rings around both tips would
    // span 70 + 20 = 90 pixels.
    b.placeNearPoint(c.x - 40, c.y - 5, r);
    b.placeNearPoint(c.x + 30, c.y + 5, r);
    ASSERT_TRUE(b.isRingShown());
    const juce::Rectangle<float> ring = b.getRingPath().getBounds() + b.getPosition().toFloat();
    EXPECT_FLOAT_EQ(ring.getWidth(), 20.0f);
    EXPECT_FLOAT_EQ(ring.getCentreX(), static_cast<float>(c.x + 30));
    EXPECT_FLOAT_EQ(ring.getCentreY(), static_cast<float>(c.y + 5));
    // Below the rectangle (the point is below its centre), 75 pixels right of the point.
    EXPECT_EQ(b.body(), juce::Rectangle<int>(c.x + 30 + 75, r.getBottom() + 10, kBodyW, kBodyH));
    // Above it when the point is above the centre and there is room.
    b.placeNearPoint(c.x + 30, c.y - 5, r);
    EXPECT_EQ(b.body().getY(), r.getY() - kBodyH - 10);
    b.setArrowTarget(4.0, 1.0, 0, false);
    EXPECT_EQ(b.getRingColour(), juce::Colour(255, 0, 0).withAlpha(0.3f));
    // Placing beside a rectangle has no point to ring, so both the flag and the path left from the
    // earlier placement must be cleared.
    b.placeRelativeTo(r);
    EXPECT_FALSE(b.isRingShown());
    EXPECT_TRUE(b.getRingPath().isEmpty());
}

TEST(Bubble, TextIsLaidOutToAtMost250Pixels) {
    MyBubbleMessageComponent b;
    b.setText("short");
    EXPECT_EQ(b.getTextLayout().getNumLines(), 1);
    EXPECT_LT(b.getTextLayout().getWidth(), 250.0f);
    b.setText("a long line of assistance text that certainly does not fit into two hundred and "
              "fifty pixels of a bold thirteen pixel font");
    const juce::TextLayout &layout = b.getTextLayout();
    EXPECT_GT(layout.getNumLines(), 1);
    EXPECT_LE(layout.getWidth(), 250.0f);
    int w = 0, h = 0;
    b.getContentSize(w, h);
    // The layout's size is fractional and the content size cuts it to whole pixels.
    EXPECT_EQ(w, static_cast<int>(layout.getWidth()));
    EXPECT_EQ(h, static_cast<int>(layout.getHeight()));
}

TEST_F(BubbleWindowTest, DismissingABubbleNeverShownDeletesItAndASecondDismissChangesNothing) {
    juce::Component::SafePointer<MyBubbleMessageComponent> hidden(new MyBubbleMessageComponent);
    // Nothing is on screen to fade, so despite the fade-out time the bubble is deleted within
    // dismiss itself.
    hidden->fadeOutTime = 250;
    hidden->dismiss();
    EXPECT_EQ(hidden.getComponent(), nullptr);

    juce::Component::SafePointer<MyBubbleMessageComponent> b(new MyBubbleMessageComponent);
    b->fadeOutTime = 250;
    b->showAtPosition("shown", target.getScreenBounds());
    ASSERT_TRUE(b->isVisible());
    // No fade-in time was set, so the bubble is opaque at once.
    EXPECT_EQ(b->getCurrentOpacity(), 1.0);
    b->dismiss();
    EXPECT_EQ(b->getTargetOpacity(), 0.0);
    EXPECT_TRUE(b->isTimerRunning(MyBubbleMessageComponent::kFadeTimer));
    // 100 of the 250 ms pass before the second dismiss. Had that restarted the fade, the bubble
    // would still exist after the 150 ms stepped below.
    clock.step(100);
    b->dismiss(); // the fade-out keeps its end time
    b->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    ASSERT_NE(b.getComponent(), nullptr);
    EXPECT_GT(b->getCurrentOpacity(), 0.0);
    EXPECT_LT(b->getCurrentOpacity(), 1.0);
    clock.step(150);
    b->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_EQ(b.getComponent(), nullptr);
}

TEST_F(BubbleWindowTest, AFadeInRisesByTheStepsLeftAndEndsOpaque) {
    auto b = std::make_unique<MyBubbleMessageComponent>();
    // Three steps of 33 ms.
    b->fadeInTime = 99;
    b->showAtPosition("fading", target.getScreenBounds());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->getCurrentOpacity(), 0.0);
    clock.step(33); // 66 ms left: two steps of 33
    b->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    // The distance still to go is divided by the steps left: (1 - 0) / 2 = 0.5, not a third for
    // the time passed.
    EXPECT_DOUBLE_EQ(b->getCurrentOpacity(), 0.5);
    // No time is left now, so the opacity goes straight to its target and the timer stops.
    clock.step(66);
    b->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_EQ(b->getCurrentOpacity(), 1.0);
    EXPECT_FALSE(b->isTimerRunning(MyBubbleMessageComponent::kFadeTimer));
    b->fadeIn(); // already in: nothing
    EXPECT_EQ(b->getTargetOpacity(), 1.0);
}

TEST_F(BubbleWindowTest, APopupDismissesItself1500MsAfterItsLastLine) {
    juce::Component::SafePointer<PopupComponent> p(new PopupComponent(&target));
    p->showText("first");
    ASSERT_TRUE(p->isOnDesktop());
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->getAttachedComponent(), &target);
    ASSERT_NE(p->getActivityIndicator(), nullptr);
    EXPECT_TRUE(p->getActivityIndicator()->isLit());
    // The dot goes out only when its own timer callback finds the lit time over, so the clock is
    // stepped first.
    clock.step(ActivityIndicator::kLitMs);
    p->getActivityIndicator()->timerCallback();
    EXPECT_FALSE(p->getActivityIndicator()->isLit());

    clock.step(1000);
    p->showText("second"); // restarts the 1500 ms and lights the dot again
    EXPECT_TRUE(p->getActivityIndicator()->isLit());
    // Counted from the first line this would be well past 1500 ms, so staying opaque shows that
    // the second line restarted the wait.
    clock.step(1499);
    // The callback compares the clock itself: called 1 ms early, it leaves the popup alone.
    p->timerCallback(MyBubbleMessageComponent::kDismissTimer);
    EXPECT_EQ(p->getTargetOpacity(), 1.0);
    clock.step(1);
    p->timerCallback(MyBubbleMessageComponent::kDismissTimer);
    // Dismissal only starts the fade, so the popup must still exist here; it deletes itself when
    // the fade is over.
    ASSERT_NE(p.getComponent(), nullptr);
    EXPECT_EQ(p->getTargetOpacity(), 0.0); // fading out over 250 ms
    clock.step(PopupComponent::kFadeOutMs);
    p->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_EQ(p.getComponent(), nullptr);
}

TEST_F(BubbleWindowTest, ThePopupWaitsWhileTheMouseIsOverIt) {
    juce::Component::SafePointer<PopupComponent> p(new PopupComponent(&target));
    p->showText("hovered");
    // The handlers are called directly with this made-up event, so the real pointer need not move.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, p.getComponent(), p.getComponent(), juce::Time(), {},
                             juce::Time(), 0, false);
    p->mouseEnter(e);
    EXPECT_TRUE(p->isMouseOverBubble());
    EXPECT_FALSE(p->isTimerRunning(MyBubbleMessageComponent::kDismissTimer));
    // Far more than the 1500 ms, yet without effect while the dismiss timer is stopped.
    clock.step(5000);
    p->showText("still hovered"); // a new line does not restart the wait under the mouse
    EXPECT_FALSE(p->isTimerRunning(MyBubbleMessageComponent::kDismissTimer));
    p->mouseExit(e);
    EXPECT_TRUE(p->isTimerRunning(MyBubbleMessageComponent::kDismissTimer));
    // Leaving the popup starts a full wait anew, whatever time went by under the mouse.
    clock.step(1500);
    p->timerCallback(MyBubbleMessageComponent::kDismissTimer);
    EXPECT_EQ(p->getTargetOpacity(), 0.0);
    // The fade has only begun, so the popup has not deleted itself, and the SafePointer does not
    // own it.
    delete p.getComponent();
}

TEST_F(BubbleWindowTest, InTheBackgroundOrOverACoveredWindowTheBubbleIsPlacedButNotShown) {
    {
        // Overrides the fixture's answer within this block; at its end the process counts as in
        // front again, so the second half tests the cover alone.
        ForegroundAs back(false);
        auto b = std::make_unique<MyBubbleMessageComponent>();
        b->attachToComponent(&target, "behind");
        EXPECT_FALSE(b->isVisible());
        // The place is worked out even when the bubble stays hidden.
        EXPECT_FALSE(b->getBounds().isEmpty());
        EXPECT_EQ(b->getAttachedComponent(), &target);
    }
    Plain cover;
    // Only one corner is covered: the cover spans 355 to 395 across and 275 to 295 down, around
    // the corner at (360, 280). That is enough to keep the bubble hidden.
    cover.setBounds(target.getScreenBounds().getRight() - 5, target.getScreenBounds().getY() - 5,
                    40, 20); // over the target's top-right corner
    cover.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    cover.setVisible(true);
    const juce::Point<int> corner = target.getScreenBounds().getTopRight();
    // The cover has to be what the desktop finds at the corner before the bubble looks there.
    ASSERT_TRUE(run_loop_until(
        [&] { return juce::Desktop::getInstance().findComponentAt(corner) == &cover; }, 30000));
    auto b = std::make_unique<MyBubbleMessageComponent>();
    b->attachToComponent(&target, "covered");
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(b->getBounds().isEmpty());
    cover.removeFromDesktop();
}

TEST_F(BubbleWindowTest, AnAttachedBubbleFollowsItsComponentAndGoesWithIt) {
    struct Case {
        const char *what;
        void (*act)(juce::Component &);
        // Tells whether act has already freed the component, so that it is not deleted twice.
        bool deletes;
    };
    const Case cases[] = {
        {"hidden", [](juce::Component &c) { c.setVisible(false); }, false},
        {"taken off its window",
         [](juce::Component &c) { c.getParentComponent()->removeChildComponent(&c); }, false},
        {"deleted", [](juce::Component &c) { delete &c; }, true},
    };
    for (const Case &k : cases) {
        // A plain pointer, because one case deletes the component itself.
        auto *own = new Plain;
        own->setBounds(20, 20, 40, 20);
        window.addAndMakeVisible(own);
        juce::Component::SafePointer<MyBubbleMessageComponent> b(new MyBubbleMessageComponent);
        b->attachToComponent(own, "following");
        const juce::Rectangle<int> before = b->getBounds();
        own->setTopLeftPosition(30, 40);
        // The move from (20, 20) to (30, 40) must shift the bubble by the same (10, 20) without a
        // new attach.
        EXPECT_EQ(b->getBounds(), before.translated(10, 20)) << k.what;
        k.act(*own);
        // The bubble is gone as soon as act returns: no dismiss call, clock step or timer callback
        // is needed.
        EXPECT_EQ(b.getComponent(), nullptr) << k.what;
        if (!k.deletes) delete own;
    }
}

TEST_F(BubbleWindowTest, APopupIsShownOnlyOverABoxTheViewShows) {
    PatcherViewHooks &hooks = patcherview_hooks();
    // The hooks are shared by the whole process, so the former one is kept and put back at the
    // end.
    const auto kept = hooks.patcherview_boxcomponent;
    // Static, so that the lambda can read it without a capture. It would keep its value if the
    // test ran again, hence the separate reset.
    static juce::Component *shown = nullptr;
    shown = nullptr;
    hooks.patcherview_boxcomponent = [](t_object *, t_object *) { return shown; };
    t_object *box = reinterpret_cast<t_object *>(dictionary_new()); // only passed through
    PopupHolder holder;
    // The view reports no component for the box, so no popup is created at all.
    popupcomponent_show(holder, box, box, "nowhere");
    EXPECT_EQ(holder.getComponent(), nullptr);
    shown = &target;
    popupcomponent_show(holder, box, box, "over the box");
    ASSERT_NE(holder.getComponent(), nullptr);
    EXPECT_EQ(holder->getTarget(), &target);
    EXPECT_TRUE(holder->isVisible());
    PopupComponent *first = holder.getComponent();
    popupcomponent_show(holder, box, box, "again");
    EXPECT_EQ(holder.getComponent(), first); // the same popup, re-attached
    // Deletes the popup at once, with no fade to step through.
    popupcomponent_delete(holder);
    EXPECT_EQ(holder.getComponent(), nullptr);
    hooks.patcherview_boxcomponent = kept;
    object_free(box);
}
