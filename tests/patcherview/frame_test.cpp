// patcher window frame tests: the bars around the patcher component, the window animations that
// keep the patcher still on screen (stepped by the test's clock), the find bar's scroll, the
// message bar's obtrusive errors and the toolbar slot.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/menus/jmenu_internal.h"
#include "app/patchertoolbar.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcher/jpatcher.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/animation/uicomponentanimator.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Order matters, because the tests fill this by position: {0, 1, 0} asks for the status bar alone,
// {} for no bar and {1, 1, 1} for all three.
struct BarFlags {
    char bookmarks = 0, status = 0, toolbar = 0;
};

// Holds one patcher, and the view and frame that show() makes for it. Time stands still between
// calls of step(), so a test can check the window at an exact point of an animation. TearDown()
// frees the patcher but does not touch view or frame, so a test may free the view itself.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override { patcher = new_patcher(); }
    void TearDown() override {
        // The maker is a global setting of the program: put back, it does not carry a toolbar from
        // one test into the next.
        object_free(patcher);
        patcherframe_settoolbarmaker(previousMaker);
    }

    // A view of the patcher in a window of its own with the bars, shown at the bounds. The
    // patcher keeps no bookmarks flag: the view shows that bar after it is made.
    PatcherFrameComponent &show(BarFlags flags, juce::Rectangle<int> bounds) {
        // Both flags are set before the view is made, so that it starts out with these bars.
        // Setting them on a shown view would start an animation instead.
        object_attr_setchar(patcher, S("statusbarvisible"), flags.status);
        object_attr_setchar(patcher, S("toolbarvisible"), flags.toolbar);
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jwind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        object_method(view, S("getframecomponent"), &frame);
        object_method(view, S("vis"));
        // Waits until the window is really up. A frame off screen applies a bar change at once, so
        // the tests of animations depend on this.
        EXPECT_TRUE(run_loop_until([this] { return frame->isShowing(); }, 5000));
        if (flags.bookmarks) {
            object_attr_setchar(view, S("bookmarksbarvisible"), 1);
            // Its own step, and one more when the window is pulled back onto the display.
            for (int i = 0; i < 2 && frame->isAnimating(); ++i)
                step(ComponentAnimationSequence::kStepMs);
            EXPECT_FALSE(frame->isAnimating());
        }
        // Set last, so the bounds are those of the whole window with its bars, whatever showing
        // the bookmarks bar did to them. With the status bar in a window 300 high the patcher
        // keeps 280. A second call of show() replaces view and frame, so the earlier view has to
        // be freed first.
        window().setBounds(bounds);
        return *frame;
    }

    // Valid only after show(), as it goes through frame.
    juce::Component &window() { return *frame->getTopLevelComponent(); }
    PatcherComponent &pc() { return patchercomponent(view); }
    // Moves the clock on and lets the animator take its step.
    void step(juce::uint32 ms) {
        // The clock goes first: the callback called by hand then finds the new time and moves the
        // window to where it belongs at that time.
        clock.step(ms);
        UiComponentAnimator::instance().timerCallback();
    }

    SteppedClock clock;
    // Runs while the fixture is built, before SetUp(): it takes out the installed maker and
    // remembers it. A test therefore begins without a toolbar, and one that wants a toolbar
    // installs its maker before show().
    PatcherToolbarMaker previousMaker = patcherframe_settoolbarmaker(nullptr);
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    // Belongs to the view: once the view is freed this must not be used until show() has set it
    // again.
    PatcherFrameComponent *frame = nullptr;
};

// The window's top goes up by the bar's 26 pixels while the patcher moves down by as much inside
// it, so the two cancel out on screen. The bottom edge stays at 400 in each step: 94 + 306, 87 +
// 313, 74 + 326.
TEST_F(FrameTest, ShowingTheBookmarksBarRaisesTheWindowTopWhileThePatcherStaysStill) {
    show({}, {200, 100, 400, 300});
    const juce::Rectangle<int> patcherOnScreen = pc().getScreenBounds();
    EXPECT_EQ(patcherOnScreen, juce::Rectangle<int>(200, 100, 400, 300));
    EXPECT_FALSE(frame->getBookmarksBar().isVisible());

    object_attr_setchar(view, S("bookmarksbarvisible"), 1);
    EXPECT_TRUE(frame->isAnimating());
    // A bar being shown is visible from the start of the animation, and the growing window
    // uncovers it. A bar being hidden stays visible until the end.
    EXPECT_TRUE(frame->getBookmarksBar().isVisible());
    // The movement is linear over 200 ms. After 50 ms a quarter of 26 is 6.5, which rounds to a
    // top of 94; after 100 ms it is 13, a top of 87. At 199 ms rounding already gives the final
    // bounds though the animation still runs, and the last millisecond ends it.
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

// A bottom bar leaves the window's top alone: only the height changes, from 300 to 280, with 290
// at half time.
TEST_F(FrameTest, HidingTheStatusBarShrinksTheWindowFirstAndHidesTheBarAtTheEnd) {
    show({0, 1, 0}, {200, 100, 400, 300});
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 280, 400, 20));
    const juce::Rectangle<int> patcherOnScreen = pc().getScreenBounds();
    EXPECT_EQ(patcherOnScreen.getHeight(), 280);

    object_attr_setchar(view, S("statusbarvisible"), 0);
    step(100);
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 400, 290));
    // Still visible halfway: if it were hidden at the start, an empty strip would show under the
    // patcher until the window had shrunk.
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
    // Half of the 200 ms, so the window is freed in mid-movement.
    step(100);
    object_free(view);
    EXPECT_FALSE(UiComponentAnimator::instance().isAnimating());
    // Goes past the time at which the animation would have ended. An animator still holding the
    // window would reach for it here. From the free on, the test uses neither frame nor window().
    step(200);
}

// A frame off screen has nothing to animate: it must still end up laid out and idle.
TEST_F(FrameTest, AStatusBarChangeOffScreenTakesEffectAtOnce) {
    show({0, 1, 0}, {200, 100, 400, 300});
    object_method(view, S("invis"));
    ASSERT_FALSE(frame->isShowing());
    // Read after hiding and compared by difference, so the test does not depend on the window
    // keeping its exact height when it is hidden.
    const int before = window().getHeight();
    object_attr_setchar(view, S("statusbarvisible"), 0);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getHeight(), before - 20);
    EXPECT_FALSE(frame->getStatusBar().isVisible());
    // The frame's own state and the animator's list are asked separately: an idle frame could
    // still have left its window with the animator.
    EXPECT_FALSE(UiComponentAnimator::instance().isAnimating(window()));
}

// The first two settings repeat what show() has already done. The third asks for a bar that cannot
// appear, because no toolbar maker is installed, so it must not make room for one either.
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
    // Halfway, with the window 313 high on its way to 326. The status bar's 20 must be added to
    // 326, which gives 346; added to the current height it would give 333.
    step(100);
    object_attr_setchar(view, S("statusbarvisible"), 1);
    // One full duration counted from the second change finishes both movements.
    step(200);
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 74, 400, 346));
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 300));
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 326, 400, 20));
}

// The window starts with its bottom edge 10 pixels below the usable area, and the status bar takes
// it to 30 below. A second animation then moves it up by those 30, from a top of bottom - 290 to
// bottom - 320, without changing its size.
TEST_F(FrameTest, AWindowGrownPastTheDisplayIsPulledBackAfterTheAnimation) {
    // Taken from the real display, so the expected bounds hold on a screen of any height.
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

// Unlike the bookmarks and status bars, the find bar does not resize the window. The patcher
// component loses 26 pixels at its top, and the canvas is scrolled by the same 26 to make up for
// it.
TEST_F(FrameTest, TheFindBarScrollsThePatcherSoThatItStaysStillOnScreen) {
    new_box(patcher, "low", 20, 900, 50, 20); // room to scroll
    show({}, {200, 100, 400, 300});
    // The canvas point under the patcher's top left corner. That corner moves 26 pixels down when
    // the bar appears, so the canvas has stayed still on screen if the point under the corner is
    // 26 further down.
    const juce::Point<double> origin = pc().componentToCanvas({0, 0}, pc());
    // The first argument shows or hides the bar, the second decides whether its select-all button
    // is there.
    frame->setFindBarVisible(true, true);
    EXPECT_TRUE(frame->getFindBar().isVisible());
    EXPECT_TRUE(frame->getFindBar().isSelectAllButtonVisible());
    EXPECT_EQ(frame->getFindBar().getBounds(), juce::Rectangle<int>(0, 0, 400, 26));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 274));
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin.translated(0, 26));

    frame->setFindBarVisible(true, false); // no change of visibility: no scroll
    EXPECT_FALSE(frame->getFindBar().isSelectAllButtonVisible());
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin.translated(0, 26));

    // Hiding has to undo the scroll exactly, or the canvas would creep by 26 each time the bar is
    // opened and closed.
    frame->setFindBarVisible(false, false);
    EXPECT_FALSE(frame->getFindBar().isVisible());
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(pc().componentToCanvas({0, 0}, pc()), origin);
}

TEST_F(FrameTest, TheFocusContainerGivesTheFocusBackToTheChildThatHadItLast) {
    show({}, {200, 100, 400, 300});
    PatcherFrameComponentFocusContainer &container = frame->getFocusContainer();
    // The window must have the system's focus first, since a component cannot take the keyboard
    // focus in a window without it. This is an ASSERT because the checks below mean nothing
    // otherwise.
    ASSERT_TRUE(run_loop_until([this] { return window().getPeer()->isFocused(); }, 5000));
    container.grabKeyboardFocus();
    EXPECT_TRUE(run_loop_until([this] { return pc().hasKeyboardFocus(true); }, 5000));

    // Showing the find bar moves the focus to its search field by itself: the test only waits for
    // it.
    frame->setFindBarVisible(true, false);
    FindComponentTextEditor &field = frame->getFindBar().getSearchField();
    ASSERT_TRUE(run_loop_until([&field] { return field.hasKeyboardFocus(false); }, 5000));
    // The toolkit tells focus listeners from its message loop.
    EXPECT_TRUE(run_loop_until([&] { return container.getLastFocused() == &field; }, 5000));
    // Only useful once the container has noted the field as the last one focused, hence the wait
    // above. Before that it could still hand the focus to the patcher, which had it earlier.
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
    // The call returns 0 as long as there is an error to show, so this runs until the queue is
    // empty. An error left over would otherwise be the first one, and the bar would show that
    // instead of the one posted below.
    while (jpatcher_get_obtrusiveerror(patcher, nullptr, nullptr, nullptr, nullptr) == 0)
        jpatcher_dismiss_obtrusiveerror(patcher);
    t_atom event;
    atom_setsym(&event, S("obtrusiveerror"));
    jpatcher_post_obtrusiveerror(patcher, box, "cannot do that", nullptr, nullptr);
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    MessageBarComponent &bar = frame->getMessageBar();
    EXPECT_EQ(bar.getMessage(), "cannot do that");
    // The title is the class name of the box that the error was posted for, not its text.
    EXPECT_EQ(bar.getTitle(), juce::String(object_classname(box)->s_name));
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 400, 26));
    // As with the find bar, the patcher gives up the height and the window keeps its size.
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 26, 400, 274));

    // The close box is at the right end of the bar: 395 is 5 pixels from the edge of a bar 400
    // wide. It takes both the press and the release to dismiss the error.
    bar.mouseDown(event_at(bar, {395, 10}));
    bar.mouseUp(event_at(bar, {395, 10}));
    // Not 0 now means that the queue is empty: the click removed the error from the patcher and
    // did not merely hide the bar.
    EXPECT_NE(jpatcher_get_obtrusiveerror(patcher, nullptr, nullptr, nullptr, nullptr), 0);
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    // With nothing to show, the bar folds to no height and the patcher gets its 26 pixels back.
    EXPECT_EQ(bar.getHeight(), 0);
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
}

std::unique_ptr<juce::Component> thirty_high(t_object *) {
    auto toolbar = std::make_unique<juce::Component>();
    toolbar->setSize(400, 30);
    return toolbar;
}

// The flag is set on the patcher, but without a maker there is no toolbar. The view reports what
// is there, not what was asked for.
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
    // From the bottom up: 30 for the toolbar and 20 for the status bar leave 250 of the 300.
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 250));
    EXPECT_EQ(frame->getStatusBar().getBounds(), juce::Rectangle<int>(0, 250, 400, 20));
    EXPECT_EQ(frame->getToolbar()->getBounds(), juce::Rectangle<int>(0, 270, 400, 30));
    // The index of the toolbar itself. Children with a lower index are painted first, so the check
    // below says that the status bar lies behind the toolbar.
    const int behindToolbar =
        frame->getFocusContainer().getIndexOfChildComponent(frame->getToolbar());
    EXPECT_LT(frame->getFocusContainer().getIndexOfChildComponent(&frame->getStatusBar()),
              behindToolbar);
}

// Works out the frame around a given content area, independent of where the window is now. The
// bookmarks bar is added above, so y drops from 100 to 74; the other two are added below. With all
// three the height is 200 + 26 + 20 + 30 = 276.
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
        // show() makes a new view for the same patcher on each turn, so the old one has to go
        // here.
        object_free(view);
    }
}

// The window grows to the right only: 400 + 6 for the divider + 250 for the drawer = 656. The
// patcher keeps its place and size.
TEST_F(FrameTest, OpeningTheDrawerWidensTheWindowByTheDividerAndTheDrawer) {
    show({}, {200, 100, 400, 300});
    // Without a drawer controller the drawer starts at its own width.
    object_attr_setobj(view, S("drawercontroller"), nullptr);
    juce::Component content;
    frame->openDrawer(content);
    step(200);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 656, 300));
    EXPECT_EQ(pc().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(frame->getDivider()->getBounds(), juce::Rectangle<int>(400, 0, 6, 300));
    EXPECT_EQ(frame->getDrawer()->getBounds(), juce::Rectangle<int>(406, 0, 250, 300));
    // Below the drawer's tab bar.
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 26, 250, 274));
    // The content is a local that ends with this test while the frame lives on, so the drawer has
    // to let go of it first.
    frame->getDrawer()->setContent(nullptr);
}

TEST_F(FrameTest, FullScreenHidesEveryBarWhateverItsFlagAndLeavingBringsThemBack) {
    patcherframe_settoolbarmaker(thirty_high);
    show({1, 1, 1}, {200, 100, 400, 300});
    juce::Desktop::getInstance().setKioskModeComponent(&window(), false);
    // Called by hand so that the bars are laid out for the new mode now, without waiting for a
    // resize from the window system.
    frame->resized();
    EXPECT_FALSE(frame->getBookmarksBar().isVisible());
    EXPECT_FALSE(frame->getStatusBar().isVisible());
    EXPECT_FALSE(frame->getToolbar()->isVisible());
    // With the bars gone their room goes to the patcher, which fills the whole frame.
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
    // The right and bottom edges are exclusive, as in the rectangle itself. The rectangle is in
    // the image's pixels, so a component's area has to be converted to them first.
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
    // The toolbar is put together by name: the command, then a toolbar holding that command, then
    // the patcher's toolbarid naming the toolbar. All of it is in place before show(), so that the
    // toolbar has an item to draw.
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
    // Showing the subpatcher on a tab is what gives the frame its tabbed component. It is done
    // after show(), on a frame already in use.
    object_attr_setlong(sub, S("showontab"), 1);
    ASSERT_NE(frame->getTabbedComponent(), nullptr);
    ASSERT_NE(frame->getToolbar(), nullptr);
    frame->setFindBarVisible(true, false);
    // Lets whatever the tab change started run out. The limit of four keeps a frame that does not
    // come to rest from hanging the test.
    for (int i = 0; i < 4 && frame->isAnimating(); ++i)
        step(ComponentAnimationSequence::kStepMs);
    frame->resized();
    // Taken at the default scale of 1, so the frame's coordinates can be used directly as pixel
    // positions in the image.
    const juce::Image shot = frame->createComponentSnapshot(frame->getLocalBounds(), true);
    // The strips have different parents. Their bounds can only be compared with each other and
    // with the canvas once they are all in the frame's coordinates.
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
        // A strip that was only filled has one colour, and one with a single plain line has two.
        // More than two means that something such as text was drawn in it.
        EXPECT_GT(colours_in(shot, strip.area), 2);
    }
    // From the top: find bar, tab bar, canvas, toolbar.
    EXPECT_LE(strips[1].area.getBottom(), tabBar.getY());
    EXPECT_LE(tabBar.getBottom(), canvas.getY());
    EXPECT_LE(canvas.getBottom(), strips[2].area.getY());
    // An empty rectangle intersects nothing, so without this a canvas squeezed to no height would
    // pass the checks above.
    EXPECT_GT(canvas.getHeight(), 0);
}

// A drawer controller with the tabs it names, the drawer's width it keeps, and the tabs it is
// told were clicked.
struct FrameDrawerController {
    // Must stay first: the tests pass the address of this member wherever an object is expected,
    // and the clicked method gets the same address back as the whole struct.
    t_object ob;
    t_atom_long drawerwidth;
    // The number of entries in use in tabs, which the array attribute reads together with them.
    // There is room for four, and new_drawercontroller() does not check, so its callers must not
    // pass more.
    t_atom_long tabcount;
    t_atom tabs[4];
    // Not owned, and a pointer because object_alloc() runs no C++ constructor that could set up a
    // vector here. Null means that clicks are not recorded.
    std::vector<std::string> *clicked;
};

void *framedrawer_clicked(FrameDrawerController *x, t_symbol *name) {
    if (x->clicked) x->clicked->push_back(name->s_name);
    return nullptr;
}

// Made with the width and tab names; an empty name stands for an entry that is not a symbol.
FrameDrawerController *new_drawercontroller(t_atom_long width,
                                            const std::vector<const char *> &tabs) {
    // A static, so the class is made and registered on the first call only, and later controllers
    // share it.
    static t_class *c = [] {
        t_class *k = class_new("frametest_drawercontroller", nullptr, nullptr,
                               sizeof(FrameDrawerController), nullptr, 0);
        class_addmethod(k, as_method(framedrawer_clicked), "clicked", ATOM_CCALL, 0);
        // The attributes read and write the struct's fields in place. A width stored through the
        // attribute can therefore be checked directly in drawerwidth.
        class_addattr(k, attr_offset_new("drawerwidth", S("long"), 0, nullptr, nullptr,
                                         offsetof(FrameDrawerController, drawerwidth)));
        class_addattr(k, attr_offset_array_new("tabs", S("atom"), 4, 0, nullptr, nullptr,
                                               offsetof(FrameDrawerController, tabcount),
                                               offsetof(FrameDrawerController, tabs)));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<FrameDrawerController *>(object_alloc(c));
    x->clicked = nullptr;
    x->drawerwidth = width;
    x->tabcount = static_cast<t_atom_long>(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        // The 7 has no meaning of its own: it only has to be something other than a symbol.
        if (*tabs[i])
            atom_setsym(x->tabs + i, S(tabs[i]));
        else
            atom_setlong(x->tabs + i, 7);
    }
    return x;
}

void free_drawercontroller(FrameDrawerController *x) {
    object_free(&x->ob);
}

// Adds a drawer controller and content to the fixture. The content is a member, so it outlives
// TearDown(), unlike the local components that some tests have to take out of the drawer
// themselves.
class DrawerTest : public FrameTest {
  protected:
    void TearDown() override {
        // The order matters: the view lets go of the controller while both exist, then the base
        // class takes down the patcher, and the controller is freed last. The view is null in a
        // test that does not call show().
        if (view) object_attr_setobj(view, S("drawercontroller"), nullptr);
        FrameTest::TearDown();
        if (controller) free_drawercontroller(controller);
    }

    // The window at 400 x 300 with the drawer open on the content, the animation finished.
    void openWith(FrameDrawerController *c) {
        // Noted first, so that TearDown() frees the controller even if something below fails.
        controller = c;
        controller->clicked = &clicked;
        show({}, {200, 100, 400, 300});
        // Given to the view before the drawer opens, because opening is when the drawer takes its
        // width from the controller.
        object_attr_setobj(view, S("drawercontroller"), &controller->ob);
        frame->openDrawer(content);
        step(200);
        // In a helper an ASSERT leaves only the helper: the calling test is marked as failed but
        // goes on.
        ASSERT_FALSE(frame->isAnimating());
    }

    DrawerComponent &drawer() { return *frame->getDrawer(); }
    DividerComponent &divider() { return *frame->getDivider(); }

    // Presses the divider and drags it sideways by dx.
    void dragDivider(int dx) {
        // The middle of the divider, which is 6 pixels wide.
        const juce::Point<int> at(3, 100);
        divider().mouseDown(event_at(divider(), at));
        divider().mouseDrag(drag_event(divider(), at + juce::Point<int>(dx, 0), at, {}));
        divider().mouseUp(drag_event(divider(), at + juce::Point<int>(dx, 0), at, {}));
    }

    FrameDrawerController *controller = nullptr;
    std::vector<std::string> clicked;
    juce::Component content;
};

// The controller's 180 replaces the drawer's own width of 250, so the window becomes 400 + 6 + 180
// = 586 wide.
TEST_F(DrawerTest, TheDrawerOpensAtTheControllersWidthWithItsTabBarAboveTheContent) {
    openWith(new_drawercontroller(180, {"Explorer"}));
    EXPECT_EQ(window().getBounds(), juce::Rectangle<int>(200, 100, 586, 300));
    EXPECT_EQ(drawer().getBounds(), juce::Rectangle<int>(406, 0, 180, 300));
    EXPECT_EQ(drawer().getBar().getBounds(), juce::Rectangle<int>(0, 0, 180, 26));
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 26, 180, 274));
    // A press on the divider must not take the focus away from the patcher or from the drawer's
    // content.
    EXPECT_FALSE(divider().getWantsKeyboardFocus());
    EXPECT_FALSE(divider().getMouseClickGrabsKeyboardFocus());
}

TEST_F(DrawerTest, DraggingTheDividerResizesTheDrawerBetweenNothingAndTheWholeParent) {
    openWith(new_drawercontroller(200, {}));
    // Read once, since a drag shares out the frame's width anew between patcher and drawer but
    // leaves the width itself alone.
    const int parentWidth = frame->getWidth(); // 606: 400 + 6 + 200
    // Each drag goes on from the width before it, so the order counts: 200 - 50 = 150, 150 + 100 =
    // 250, 250 - 240 = 10, then 10 - 500 stops at 0, and 0 + 5000 stops at 606 - 6 = 600.
    struct Drag {
        int dx;
        int width;
    } drags[] = {
        {50, 150},                                       // right: narrower
        {-100, 250},                                     // left: wider
        {240, 10},                                       // just short of nothing
        {500, 0},                                        // far right: stops at nothing
        {-5000, parentWidth - DividerComponent::kWidth}, // far left: all but the divider
    };
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.dx);
        const int before = drawer().getWidth();
        dragDivider(d.dx);
        EXPECT_EQ(drawer().getWidth(), d.width);
        EXPECT_EQ(drawer().getHeight(), 300);
        EXPECT_EQ(controller->drawerwidth, d.width);
        // The frame lays itself out round the new width: the divider and the drawer end at the
        // frame's right edge.
        EXPECT_EQ(divider().getRight(), drawer().getX());
        EXPECT_EQ(drawer().getRight(), frame->getWidth());
        EXPECT_EQ(pc().getWidth(), frame->getWidth() - DividerComponent::kWidth - d.width);
        // The next drag starts from where this one left the drawer.
        dragDivider(0);
        EXPECT_EQ(drawer().getWidth(), d.width) << "from " << before;
    }
}

TEST_F(DrawerTest, TheDividerShowsTheResizeCursorOnlyWhileTheMouseIsOverIt) {
    openWith(new_drawercontroller(200, {}));
    divider().mouseEnter(event_at(divider(), {3, 10}));
    EXPECT_EQ(divider().getMouseCursor(),
              juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor));
    divider().mouseExit(event_at(divider(), {30, 10}));
    EXPECT_EQ(divider().getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

// The width the user gave the drawer is kept in the controller, so the drawer of a window opened
// later with the same controller starts at it.
TEST_F(DrawerTest, TheWidthKeptByTheControllerIsWhereTheNextDrawerStarts) {
    openWith(new_drawercontroller(200, {}));
    // To the left, so the drawer grows from 200 to 240 and the patcher shrinks to 606 - 6 - 240 =
    // 360.
    dragDivider(-40);
    EXPECT_EQ(controller->drawerwidth, 240);
    // Closing and reopening the drawer keeps it; the patcher keeps the width the drag left it.
    const int patcherWidth = pc().getWidth();
    frame->closeDrawer();
    step(200);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_FALSE(drawer().isVisible());
    EXPECT_FALSE(divider().isVisible());
    // Closing takes the divider and the drawer off the window, so it ends up at the patcher's 360
    // and not at the 400 it had before the drawer was first opened.
    EXPECT_EQ(window().getWidth(), patcherWidth);
    EXPECT_EQ(pc().getWidth(), patcherWidth);
    frame->openDrawer(content);
    step(200);
    EXPECT_EQ(window().getWidth(), patcherWidth + 6 + 240);
    EXPECT_EQ(drawer().getWidth(), 240);

    // Built by hand because show() would overwrite the view and frame that TearDown() still needs.
    // This second view is not shown, and its drawer's width is checked without a step of the
    // clock.
    t_object *other = new_patcher();
    t_atom av[2];
    atom_setobj(av, other);
    atom_setsym(av + 1, S("jwind"));
    t_object *second =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
    object_attr_setobj(second, S("drawercontroller"), &controller->ob);
    PatcherFrameComponent *secondFrame = nullptr;
    object_method(second, S("getframecomponent"), &secondFrame);
    ASSERT_NE(secondFrame, nullptr);
    juce::Component secondContent;
    secondFrame->openDrawer(secondContent);
    EXPECT_EQ(secondFrame->getDrawer()->getWidth(), 240);
    // The second view gives up the local content and the shared controller before it is freed. The
    // controller itself stays, as the first view uses it until TearDown().
    secondFrame->getDrawer()->setContent(nullptr);
    object_attr_setobj(second, S("drawercontroller"), nullptr);
    object_free(second);
    object_free(other);
}

TEST_F(DrawerTest, SettingTheSameContentAgainLeavesItAsItIs) {
    openWith(new_drawercontroller(200, {}));
    // A place the drawer would not choose. If the same content is laid out again, it moves to (0,
    // 26) and the check fails.
    content.setBounds(5, 40, 20, 20);
    drawer().setContent(&content);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(5, 40, 20, 20));
    juce::Component other;
    drawer().setContent(&other);
    // Replacing the content takes the old component out of the drawer but does not delete it: the
    // caller still owns it.
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(other.getBounds(), juce::Rectangle<int>(0, 26, 200, 274));
    drawer().setContent(nullptr);
    EXPECT_EQ(other.getParentComponent(), nullptr);
}

TEST_F(DrawerTest, TheTabsAreOneCentredRowJoinedAtTheirInnerEdges) {
    struct Case {
        std::vector<const char *> tabs;
        std::vector<const char *> texts;
        std::vector<int> edges;
    };
    // An edge that touches a neighbour is marked as connected. Of three tabs the first is joined
    // on its right, the middle one on both sides and the last on its left; a single tab is joined
    // on neither.
    const int L = juce::Button::ConnectedOnLeft, R = juce::Button::ConnectedOnRight;
    const Case cases[] = {
        {{"Explorer", "Console", "Inspector"}, {"Explorer", "Console", "Inspector"}, {R, L | R, L}},
        {{"Explorer"}, {"Explorer"}, {0}},
        {{"Explorer", ""}, {"Explorer", ""}, {R, L}}, // a number counts as the empty name
        {{}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tabs.size());
        FrameDrawerController *x = new_drawercontroller(300, c.tabs);
        {
            // Built straight on the controller, without a window. The inner block ends the bar
            // before the controller it refers to is freed.
            DrawerBarComponent bar(&x->ob);
            bar.setSize(300, DrawerBarComponent::kHeight);
            ASSERT_EQ(bar.getNumButtons(), static_cast<int>(c.texts.size()));
            EXPECT_FALSE(bar.getWantsKeyboardFocus());
            int total = 0;
            for (int i = 0; i < bar.getNumButtons(); ++i)
                total += bar.getButton(i)->getWidth();
            // The widths depend on the font, so the test adds them up and expects the row to start
            // at half of what is left of 300. Each button must then begin where the one before it
            // ends.
            int x0 = (300 - total) / 2;
            for (int i = 0; i < bar.getNumButtons(); ++i) {
                juce::TextButton &b = *bar.getButton(i);
                EXPECT_EQ(b.getButtonText(), c.texts[i]);
                EXPECT_EQ(b.getConnectedEdgeFlags(), c.edges[i]);
                // One group for the whole row, so that clicking a tab switches off the one that
                // was on.
                EXPECT_EQ(b.getRadioGroupId(), 1);
                EXPECT_TRUE(b.getClickingTogglesState());
                EXPECT_FALSE(b.getWantsKeyboardFocus());
                EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(x0, 0, b.getWidth(), 26));
                EXPECT_GT(b.getWidth(), 0);
                x0 += b.getWidth();
            }
        }
        free_drawercontroller(x);
    }
}

TEST_F(DrawerTest, ATabClickedTellsTheControllerAndSelectingMarksOnlyThatTab) {
    openWith(new_drawercontroller(300, {"Explorer", "Console", "Inspector"}));
    DrawerBarComponent &bar = drawer().getBar();
    ASSERT_EQ(bar.getNumButtons(), 3);
    // triggerClick() only posts the click, which arrives through the message loop: hence the wait.
    bar.getButton(1)->triggerClick();
    ASSERT_TRUE(run_loop_until([this] { return !clicked.empty(); }, 5000));
    EXPECT_EQ(clicked, std::vector<std::string>{"Console"});
    EXPECT_TRUE(bar.getButton(1)->getToggleState());

    // A name that no tab has clears the selection, just as a null name does.
    const juce::String inspector("Inspector"), none("Nothing");
    struct Selection {
        const juce::String *name;
        bool states[3];
    } selections[] = {{&inspector, {false, false, true}},
                      {&none, {false, false, false}},
                      {nullptr, {false, false, false}}};
    for (const Selection &s : selections) {
        bar.setSelected(s.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bar.getButton(i)->getToggleState(), s.states[i]) << i;
    }
    // Selecting tells nobody.
    EXPECT_EQ(clicked.size(), 1u);
}

// The divider is a horizontal gradient from light grey to that grey darkened, with a round grip
// in its middle that is dark at the top and light at the bottom.
TEST_F(DrawerTest, TheDividerIsAGreyGradientWithAGripInItsMiddle) {
    openWith(new_drawercontroller(200, {}));
    // At scale 1 without clipping, so pixel (x, y) of the image is point (x, y) of the divider.
    juce::Image shot = divider().createComponentSnapshot(divider().getLocalBounds(), false, 1.0f);
    // Each column samples the gradient at its centre, from the grey at 0 to the dark at 5.
    const juce::Colour grey(202, 202, 202);
    const juce::Colour dark = grey.darker(0.3f);
    for (int x = 0; x < 6; ++x) {
        // Column 0 is at 0.5 / 5 = 0.1 of the way to the dark grey and column 4 at 0.9. Column 5
        // would be at 1.1, past the end of the gradient, so it is held at 1.
        const juce::Colour want =
            grey.interpolatedWith(dark, std::min(1.0f, (static_cast<float>(x) + 0.5f) / 5.0f));
        const juce::Colour got = shot.getPixelAt(x, 10);
        // Leaves 2 levels for rounding in the gradient. The two checks below need no such room,
        // because a grey has three equal channels however it was rounded.
        EXPECT_NEAR(got.getRed(), want.getRed(), 2) << x;
        EXPECT_EQ(got.getRed(), got.getGreen()) << x;
        EXPECT_EQ(got.getRed(), got.getBlue()) << x;
    }
    EXPECT_GT(shot.getPixelAt(2, 10).getBrightness(), shot.getPixelAt(4, 10).getBrightness());
    // Every row away from the grip is the same.
    for (int y : {0, 50, 140, 160, 299})
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shot.getPixelAt(x, y), shot.getPixelAt(x, 10)) << x << "," << y;
    // The grip: r = 2.4 round (3, 150), darker at its top than at its bottom, and unlike the
    // gradient behind it.
    const juce::Colour top = shot.getPixelAt(3, 148), bottom = shot.getPixelAt(3, 151);
    EXPECT_LT(top.getBrightness(), bottom.getBrightness());
    EXPECT_NE(top, shot.getPixelAt(3, 10));
    EXPECT_NE(bottom, shot.getPixelAt(3, 10));
}

} // namespace
