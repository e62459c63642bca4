// patcher window frame tests: the bars around the patcher component, the window animations that
// keep the patcher still on screen (stepped by the test's clock), the find bar's scroll, the
// message bar's obtrusive errors and the toolbar slot.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "ui/menus/jmenu_internal.h"
#include "app/patchertoolbar.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcher/jpatcher.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/animation/uicomponentanimator.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

struct BarFlags {
    char bookmarks = 0, status = 0, toolbar = 0;
};

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override { patcher = new_patcher(); }
    void TearDown() override {
        object_free(patcher);
        patcherframe_settoolbarmaker(previousMaker);
    }

    // A view of the patcher in a window of its own with the bars, shown at the bounds. The
    // patcher keeps no bookmarks flag: the view shows that bar after it is made.
    PatcherFrameComponent &show(BarFlags flags, juce::Rectangle<int> bounds) {
        object_attr_setchar(patcher, S("statusbarvisible"), flags.status);
        object_attr_setchar(patcher, S("toolbarvisible"), flags.toolbar);
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jwind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        object_method(view, S("getframecomponent"), &frame);
        object_method(view, S("vis"));
        EXPECT_TRUE(run_loop_until([this] { return frame->isShowing(); }, 5000));
        if (flags.bookmarks) {
            object_attr_setchar(view, S("bookmarksbarvisible"), 1);
            // Its own step, and one more when the window is pulled back onto the display.
            for (int i = 0; i < 2 && frame->isAnimating(); ++i)
                step(ComponentAnimationSequence::kStepMs);
            EXPECT_FALSE(frame->isAnimating());
        }
        window().setBounds(bounds);
        return *frame;
    }

    juce::Component &window() { return *frame->getTopLevelComponent(); }
    PatcherComponent &pc() { return patchercomponent(view); }
    // Moves the clock on and lets the animator take its step.
    void step(juce::uint32 ms) {
        clock.step(ms);
        UiComponentAnimator::instance().timerCallback();
    }

    SteppedClock clock;
    PatcherToolbarMaker previousMaker = patcherframe_settoolbarmaker(nullptr);
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherFrameComponent *frame = nullptr;
};

TEST_F(FrameTest, ShowingTheBookmarksBarRaisesTheWindowTopWhileThePatcherStaysStill) {
    show({}, {200, 100, 400, 300});
    const juce::Rectangle<int> patcherOnScreen = pc().getScreenBounds();
    EXPECT_EQ(patcherOnScreen, juce::Rectangle<int>(200, 100, 400, 300));
    EXPECT_FALSE(frame->getBookmarksBar().isVisible());

    object_attr_setchar(view, S("bookmarksbarvisible"), 1);
    EXPECT_TRUE(frame->isAnimating());
    EXPECT_TRUE(frame->getBookmarksBar().isVisible());
    const struct {
        juce::uint32 ms;
        int top, height;
        bool animating;
    } steps[] = {
        {50, 94, 306, true}, {50, 87, 313, true}, {99, 74, 326, true}, {1, 74, 326, false}};
    for (const auto &s : steps) {
        step(s.ms);
        EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, s.top, 400, s.height)) << s.top;
        EXPECT_EQ(pc().getScreenBounds(), patcherOnScreen) << s.top;
        EXPECT_EQ(frame->isAnimating(), s.animating) << s.top;
    }
    EXPECT_EQ(frame->getBookmarksBar().getBounds(), juce::Rectangle<int>(0, 0, 400, 26));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 300));
}

TEST_F(FrameTest, HidingTheStatusBarShrinksTheWindowFirstAndHidesTheBarAtTheEnd) {
    show({0, 1, 0}, {200, 100, 400, 300});
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 280, 400, 20));
    const juce::Rectangle<int> patcherOnScreen = pc().getScreenBounds();
    EXPECT_EQ(patcherOnScreen.getHeight(), 280);

    object_attr_setchar(view, S("statusbarvisible"), 0);
    step(100);
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 400, 290));
    EXPECT_TRUE(frame->getStatusBar().isVisible());
    EXPECT_EQ(pc().getScreenBounds(), patcherOnScreen);
    step(100);
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 400, 280));
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_FALSE(frame->getStatusBar().isVisible());
    EXPECT_EQ(pc().getScreenBounds(), patcherOnScreen);
}

// The window goes with its view while it is still moving: nothing may touch either afterwards.
TEST_F(FrameTest, AViewFreedDuringAnAnimationLeavesNothingAnimated) {
    show({}, {200, 100, 400, 300});
    object_attr_setchar(view, S("statusbarvisible"), 1);
    step(100);
    object_free(view);
    EXPECT_FALSE(UiComponentAnimator::instance().isAnimating());
    step(200);
}

// A frame off screen has nothing to animate: it must still end up laid out and idle.
TEST_F(FrameTest, AStatusBarChangeOffScreenTakesEffectAtOnce) {
    show({0, 1, 0}, {200, 100, 400, 300});
    object_method(view, S("invis"));
    ASSERT_FALSE(frame->isShowing());
    const int before = window().getHeight();
    object_attr_setchar(view, S("statusbarvisible"), 0);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getHeight(), before - 20);
    EXPECT_FALSE(frame->getStatusBar().isVisible());
    EXPECT_FALSE(UiComponentAnimator::instance().isAnimating(window()));
}

TEST_F(FrameTest, ABarAlreadyInTheAskedStateStartsNoAnimation) {
    show({1, 1, 0}, {200, 100, 400, 300});
    object_attr_setchar(view, S("bookmarksbarvisible"), 1);
    object_attr_setchar(view, S("statusbarvisible"), 1);
    object_attr_setchar(view, S("toolbarvisible"), 1); // there is no toolbar
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 400, 300));
}

// Two changes in quick succession: the second starts from where the first was going.
TEST_F(FrameTest, ASecondBarChangeDuringAnAnimationAddsToItsTarget) {
    show({}, {200, 100, 400, 300});
    object_attr_setchar(view, S("bookmarksbarvisible"), 1);
    step(100);
    object_attr_setchar(view, S("statusbarvisible"), 1);
    step(200);
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 74, 400, 346));
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 300));
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 326, 400, 20));
}

TEST_F(FrameTest, AWindowGrownPastTheDisplayIsPulledBackAfterTheAnimation) {
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    show({}, {200, area.getBottom() - 290, 400, 300});
    object_attr_setchar(view, S("statusbarvisible"), 1);
    step(200);
    EXPECT_TRUE(frame->isAnimating()); // now moving back up
    step(200);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, area.getBottom() - 320, 400, 320));
    EXPECT_EQ(pc().getHeight(), 300);
}

TEST_F(FrameTest, TheFindBarScrollsThePatcherSoThatItStaysStillOnScreen) {
    new_box(patcher, "low", 20, 900, 50, 20); // room to scroll
    show({}, {200, 100, 400, 300});
    const juce::Point<double> origin = pc().componentToCanvas({0, 0}, pc());
    frame->setFindBarVisible(true, true);
    EXPECT_TRUE(frame->getFindBar().isVisible());
    EXPECT_TRUE(frame->getFindBar().isSelectAllButtonVisible());
    EXPECT_EQ(frame->getFindBar().getBounds(), juce::Rectangle<int>(0, 0, 400, 26));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 274));
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin.translated(0, 26));

    frame->setFindBarVisible(true, false); // no change of visibility: no scroll
    EXPECT_FALSE(frame->getFindBar().isSelectAllButtonVisible());
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin.translated(0, 26));

    frame->setFindBarVisible(false, false);
    EXPECT_FALSE(frame->getFindBar().isVisible());
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin);
}

TEST_F(FrameTest, TheFocusContainerGivesTheFocusBackToTheChildThatHadItLast) {
    show({}, {200, 100, 400, 300});
    PatcherFrameComponentFocusContainer &container = frame->getFocusContainer();
    ASSERT_TRUE(run_loop_until([this] { return window().getPeer()->isFocused(); }, 5000));
    container.grabKeyboardFocus();
    EXPECT_TRUE(run_loop_until([this] { return pc().hasKeyboardFocus(true); }, 5000));

    frame->setFindBarVisible(true, false);
    FindComponentTextEditor &field = frame->getFindBar().getSearchField();
    ASSERT_TRUE(run_loop_until([&field] { return field.hasKeyboardFocus(false); }, 5000));
    // The toolkit tells focus listeners from its message loop.
    EXPECT_TRUE(run_loop_until([&] { return container.getLastFocused() == &field; }, 5000));
    container.grabKeyboardFocus(); // passes it straight on to the field
    EXPECT_TRUE(run_loop_until([&field] { return field.hasKeyboardFocus(false); }, 5000));
    EXPECT_FALSE(container.hasKeyboardFocus(false));
    EXPECT_FALSE(pc().hasKeyboardFocus(true));
}

// The patcher's queue of obtrusive errors is emptied first; each change of it is told to the
// view (the queue tells it too: once more changes nothing).
TEST_F(FrameTest, TheMessageBarShowsTheFirstObtrusiveErrorUntilItsCloseBoxDismissesIt) {
    t_object *box = new_box(patcher, "poster", 20, 20, 50, 20);
    show({}, {200, 100, 400, 300});
    while (jpatcher_get_obtrusiveerror(patcher, nullptr, nullptr, nullptr, nullptr) == 0)
        jpatcher_dismiss_obtrusiveerror(patcher);
    t_atom event;
    atom_setsym(&event, S("obtrusiveerror"));
    jpatcher_post_obtrusiveerror(patcher, box, "cannot do that", nullptr, nullptr);
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    MessageBarComponent &bar = frame->getMessageBar();
    EXPECT_EQ(bar.getMessage(), "cannot do that");
    EXPECT_EQ(bar.getTitle(), juce::String(object_classname(box)->s_name));
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 400, 26));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 274));

    bar.mouseDown(event_at(bar, {395, 10}));
    bar.mouseUp(event_at(bar, {395, 10}));
    EXPECT_NE(jpatcher_get_obtrusiveerror(patcher, nullptr, nullptr, nullptr, nullptr), 0);
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    EXPECT_EQ(bar.getHeight(), 0);
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
}

std::unique_ptr<juce::Component> thirty_high(t_object *) {
    auto toolbar = std::make_unique<juce::Component>();
    toolbar->setSize(400, 30);
    return toolbar;
}

TEST_F(FrameTest, WithoutAToolbarTheViewsToolbarvisibleReadsZero) {
    show({0, 0, 1}, {200, 100, 400, 300});
    EXPECT_EQ(frame->getToolbar(), nullptr);
    EXPECT_EQ(object_attr_getchar(view, S("toolbarvisible")), 0);
}

TEST_F(FrameTest, TheToolbarIsTheBottomBarBelowTheStatusBar) {
    patcherframe_settoolbarmaker(thirty_high);
    show({0, 1, 1}, {200, 100, 400, 300});
    ASSERT_NE(frame->getToolbar(), nullptr);
    EXPECT_EQ(object_attr_getchar(view, S("toolbarvisible")), 1);
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 250));
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 250, 400, 20));
    EXPECT_EQ(frame->getToolbar()->getBounds(), juce::Rectangle<int>(0, 270, 400, 30));
    const int behindToolbar =
        frame->getFocusContainer().getIndexOfChildComponent(frame->getToolbar());
    EXPECT_LT(frame->getFocusContainer().getIndexOfChildComponent(&frame->getStatusBar()),
              behindToolbar);
}

TEST_F(FrameTest, FrameBoundsForContentAddTheShownBars) {
    patcherframe_settoolbarmaker(thirty_high);
    const struct {
        BarFlags flags;
        juce::Rectangle<int> expected;
    } cases[] = {{{0, 0, 0}, {10, 100, 300, 200}},
                 {{1, 0, 0}, {10, 74, 300, 226}},
                 {{0, 1, 0}, {10, 100, 300, 220}},
                 {{0, 0, 1}, {10, 100, 300, 230}},
                 {{1, 1, 1}, {10, 74, 300, 276}}};
    for (const auto &c : cases) {
        show(c.flags, {200, 100, 400, 300});
        EXPECT_EQ(frame->getFrameBoundsForContent({10, 100, 300, 200}), c.expected)
            << int(c.flags.bookmarks) << int(c.flags.status) << int(c.flags.toolbar);
        object_free(view);
    }
}

TEST_F(FrameTest, OpeningTheDrawerWidensTheWindowByTheDividerAndTheDrawer) {
    show({}, {200, 100, 400, 300});
    juce::Component content;
    frame->openDrawer(content);
    step(200);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 656, 300));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(frame->getDivider()->getBounds(), juce::Rectangle<int>(400, 0, 6, 300));
    EXPECT_EQ(frame->getDrawer()->getBounds(), juce::Rectangle<int>(406, 0, 250, 300));
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 250, 300));
    frame->getDrawer()->setContent(nullptr);
}

TEST_F(FrameTest, FullScreenHidesEveryBarWhateverItsFlagAndLeavingBringsThemBack) {
    patcherframe_settoolbarmaker(thirty_high);
    show({1, 1, 1}, {200, 100, 400, 300});
    juce::Desktop::getInstance().setKioskModeComponent(&window(), false);
    frame->resized();
    EXPECT_FALSE(frame->getBookmarksBar().isVisible());
    EXPECT_FALSE(frame->getStatusBar().isVisible());
    EXPECT_FALSE(frame->getToolbar()->isVisible());
    EXPECT_EQ(pc().getBounds(), frame->getLocalBounds());
    juce::Desktop::getInstance().setKioskModeComponent(nullptr, false);
    frame->resized();
    EXPECT_TRUE(frame->getBookmarksBar().isVisible());
    EXPECT_TRUE(frame->getStatusBar().isVisible());
    EXPECT_TRUE(frame->getToolbar()->isVisible());
}

// The distinct colours in the rectangle of the image: one for a blank (filled) area.
int colours_in(const juce::Image &image, juce::Rectangle<int> r) {
    std::set<juce::uint32> seen;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            seen.insert(image.getPixelAt(x, y).getARGB());
    return static_cast<int>(seen.size());
}

// A window with a tab bar, the find bar and the program's toolbar draws each of them in its own
// strip, none over the canvas.
TEST_F(FrameTest, TheTabBarTheFindBarAndTheToolbarAreDrawnAroundTheCanvas) {
    const MenuTablesScope tables;
    patcherframe_settoolbarmaker(patchertoolbar_make);
    jcommand_new(S("frametest_cmd"), S("Run"), S("frametest_nobody"), nullptr, nullptr, nullptr,
                 nullptr, "", 0, 0, S("frametest_noimage.png"), nullptr, nullptr, nullptr, nullptr,
                 0, nullptr);
    t_atom item;
    atom_setsym(&item, S("frametest_cmd"));
    jtoolbar_new(S("frametest_bar"), 0, 1, &item);
    object_attr_setsym(patcher, S("toolbarid"), S("frametest_bar"));
    object_attr_setsym(patcher, S("title"), S("Main"));
    t_object *sub = new_subpatcher(patcher, "one", 10);
    ASSERT_NE(sub, nullptr);
    show({0, 0, 1}, {200, 100, 500, 400});
    object_attr_setlong(sub, S("showontab"), 1);
    ASSERT_NE(frame->getTabbedComponent(), nullptr);
    ASSERT_NE(frame->getToolbar(), nullptr);
    frame->setFindBarVisible(true, false);
    for (int i = 0; i < 4 && frame->isAnimating(); ++i)
        step(ComponentAnimationSequence::kStepMs);
    frame->resized();
    const juce::Image shot = frame->createComponentSnapshot(frame->getLocalBounds(), true);
    auto local = [this](juce::Component &c) {
        return frame->getLocalArea(c.getParentComponent(), c.getBounds());
    };
    PatcherTabbedComponent &tabs = *frame->getTabbedComponent();
    const juce::Rectangle<int> canvas = local(*frame->getPatcherComponent());
    const juce::Rectangle<int> tabBar = local(tabs.getTabbedButtonBar());
    struct Strip {
        const char *name;
        juce::Rectangle<int> area;
        int height;
    };
    const Strip strips[] = {
        {"tab bar", tabBar, PatcherTabbedComponent::kTabBarDepth},
        {"find bar", local(frame->getFindBar()), PatcherFrameComponent::kFindBarHeight},
        {"toolbar", local(*frame->getToolbar()), 26},
    };
    for (const Strip &strip : strips) {
        SCOPED_TRACE(strip.name);
        EXPECT_TRUE(frame->getLocalBounds().contains(strip.area));
        EXPECT_EQ(strip.area.getHeight(), strip.height);
        EXPECT_EQ(strip.area.getWidth(), frame->getWidth());
        EXPECT_FALSE(strip.area.intersects(canvas));
        EXPECT_GT(colours_in(shot, strip.area), 2);
    }
    // From the top: find bar, tab bar, canvas, toolbar.
    EXPECT_LE(strips[1].area.getBottom(), tabBar.getY());
    EXPECT_LE(tabBar.getBottom(), canvas.getY());
    EXPECT_LE(canvas.getBottom(), strips[2].area.getY());
    EXPECT_GT(canvas.getHeight(), 0);
}

} // namespace
