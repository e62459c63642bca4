// Popup menus on an X display: keys are pressed on the open menu's window, the one that holds the
// keyboard (a submenu once it opens), as the display would deliver them, each once the menu has
// done with the one before.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/jmouse.h"
#include "graphics/jpopupmenu_internal.h"
#include "tests/graphics/view_double.h"
#include "tests/graphics/windowed_support.h"
#include "vek.h"
#include "vek_jfont.h"
#include "vek_jmouse.h"
#include "vek_jpopupmenu.h"

namespace {

// Opens popup menus and drives them with keys, checking the answer each popup call gives. Such a
// call returns only when its menu has closed, so whatever is to happen meanwhile is registered
// first: a timer, served by the menu's own message loop, waits for the menu to show and then runs
// the action or a series of steps. A watchdog timer closes a menu that nothing else closed, so a
// test fails instead of hanging. Other tests look straight at the menu's items or its look and
// open nothing.
constexpr int kPoll = 5; // milliseconds between looks for the menu and for a step's condition
constexpr int kWatchdog = 30000;  // milliseconds after which a menu still open is closed
constexpr int kFocusWait = 10000; // milliseconds the test window may take to get the keyboard

// Presses the key on the topmost open menu, which handles it at once: the highlight, an opened
// submenu and the chosen item change before this returns; only their repaints come later.
void press(const std::string &key) {
    // Key names are looked up with at(), so a name missing from this table throws instead of
    // pressing nothing.
    static const std::map<std::string, int> codes{{"Down", juce::KeyPress::downKey},
                                                  {"Up", juce::KeyPress::upKey},
                                                  {"Right", juce::KeyPress::rightKey},
                                                  {"Return", juce::KeyPress::returnKey},
                                                  {"Escape", juce::KeyPress::escapeKey}};
    juce::Component *menu = juce::Component::getCurrentlyModalComponent();
    // A fatal assertion returns from this function only; the caller goes on to its next key.
    ASSERT_NE(menu, nullptr) << key;
    // The key is handed straight to the component and does not travel through the display, which
    // is why it has taken effect when this returns.
    menu->keyPressed(juce::KeyPress(codes.at(key)));
}

class PopupMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        focus.setBounds(0, 0, 200, 200);
        focus.setWantsKeyboardFocus(true);
        focus.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        focus.setVisible(true);
        focus.toFront(true);
        // The pointer rests over the focus window, well away from the menus that open around (600,
        // 300). A pointer over a menu would highlight the item under it and upset the key
        // sequences.
        jmouse_setposition_global(100, 100);
        // An open menu closes itself while none of the program's windows has the keyboard.
        ASSERT_TRUE(run_loop_until(
            [this] {
                // The window may not get the keyboard at the first request, so each look asks
                // again until it has it or the wait runs out.
                if (!focus.hasKeyboardFocus(false)) focus.grabKeyboardFocus();
                return focus.hasKeyboardFocus(false) && juce::Process::isForegroundProcess();
            },
            kFocusWait));
        menu = jpopupmenu_create();
        const double rect[4] = {10, 20, 80, 20};
        box = testbox_new(nullptr, rect, rect);
        view = testview_new(600, 300);
    }
    void TearDown() override {
        // The listener is one shared instance and outlives the test, while its data may point at a
        // test's local variable. The callback is cleared first so it cannot be called with that
        // data gone.
        JPopupMenuListener::instance().callback = nullptr;
        JPopupMenuListener::instance().data = nullptr;
        jpopupmenu_destroy(menu);
        object_free(view);
        object_free(box);
    }
    // Pops the menu up at (600, 300) and presses the keys on it once it shows; the answer.
    t_atom_long choose(const std::vector<std::string> &keys) {
        // The keys are copied into the action and pressed in one go, with no messages handled
        // between them. That is enough for choosing an item, but not for tests that need the
        // repaint after each key; those use run_steps.
        when_shown([keys] {
            for (const std::string &key : keys)
                press(key);
        });
        return jpopupmenu_popup(menu, t_pt{600, 300}, 0);
    }
    // Once the menu shows, runs each step in turn, each as soon as its condition holds (checked
    // between the menu's messages).
    struct Step {
        // An empty condition counts as met, so the step runs as soon as its turn comes.
        std::function<bool()> ready;
        std::function<void()> action;
    };
    // Must be called before the popup call, which blocks. The step timer starts only when the menu
    // is up, so no step can run without a menu.
    void run_steps(std::vector<Step> steps) {
        stepper.steps = std::move(steps);
        stepper.next = 0;
        when_shown([this] { stepper.startTimer(kPoll); });
    }
    // Runs the action once the menu is on the screen.
    void when_shown(std::function<void()> action) {
        // There is one slot for the action, so a new call replaces one that has not run yet.
        shown.action = std::move(action);
        shown.before = juce::Component::getCurrentlyModalComponent();
        shown.startTimer(kPoll);
        // Starting a running timer begins its count again, so each menu opened in a loop gets the
        // full 30000 ms.
        watchdog.startTimer(kWatchdog);
    }
    void add_items() {
        // The ids start at 1 because 0 is the answer for a menu closed without a choice.
        jpopupmenu_additem(menu, 1, "one", nullptr, 0, 0, nullptr);
        jpopupmenu_additem(menu, 2, "two", nullptr, 0, 0, nullptr);
        jpopupmenu_additem(menu, 3, "three", nullptr, 0, 0, nullptr);
    }

    struct WhenShown : public juce::Timer {
        void timerCallback() override {
            juce::Component *modal = juce::Component::getCurrentlyModalComponent();
            // A look too early just returns, and the timer tries again 5 ms later: there may be no
            // menu yet, the old one may still be closing, or the new one may not be on the screen.
            if (!modal || modal == before || !modal->isShowing()) return;
            stopTimer();
            // The action is moved out of the member before it runs, so it stays whole even if it
            // calls when_shown and fills the slot again.
            std::function<void()> run = std::move(action);
            run();
        }
        std::function<void()> action;
        juce::Component *before = nullptr; // a menu still going away when the wait began
    };
    struct Stepper : public juce::Timer {
        void timerCallback() override {
            // Steps whose conditions already hold run in the same tick; the first one that does
            // not hold ends the loop until the next tick. The index moves on before the action is
            // called, so a step is not run twice.
            while (next < steps.size() && (!steps[next].ready || steps[next].ready()))
                steps[next++].action();
            if (next == steps.size()) stopTimer();
        }
        std::vector<Step> steps;
        size_t next = 0;
    };
    struct Watchdog : public juce::Timer {
        void timerCallback() override {
            stopTimer();
            // Closing the menu makes the blocked popup call return, and the test carries on to its
            // checks.
            jpopupmenu_closeall();
        }
    };

    juce::Component focus;
    WhenShown shown;
    Stepper stepper;
    // A timer stops when it is destroyed, so a watchdog still counting at the end of a test cannot
    // close a menu of the next one.
    Watchdog watchdog;
    t_jpopupmenu *menu = nullptr;
    TestBox *box = nullptr;
    TestView *view = nullptr;
};

TEST_F(PopupMenuTest, EscapeAnswersZeroFromEveryVariant) {
    add_items();
    // Each popup is wrapped in a function because it blocks: the loop has to register the key
    // press first and only then open the menu.
    const std::pair<const char *, std::function<t_atom_long()>> variants[] = {
        {"at a point",
         [&] {
             // The last argument is also the id of an item, yet Escape must still give 0 and not
             // 2.
             return jpopupmenu_popup(menu, t_pt{600.9, 300.2}, 2);
         }},
        {"at a rectangle",
         [&] {
             return jpopupmenu_popup_atrect(menu, t_rect{600, 300, 50, 20});
         }},
        {"near a box", [&] { return jpopupmenu_popup_nearbox(menu, &box->ob, &view->ob, 0); }},
        {"at a box", [&] { return jpopupmenu_popup_atbox(&view->ob, menu, &box->ob); }},
        {"centred", [&] { return jpopupmenu_popup_centered(menu, 700, 400); }},
    };
    for (const auto &[name, popup] : variants) {
        bool pressed = false;
        when_shown([&pressed] {
            pressed = true;
            press("Escape");
        });
        EXPECT_EQ(popup(), 0) << name;
        EXPECT_TRUE(pressed) << name; // closed by the key, not by the watchdog
    }
}

TEST_F(PopupMenuTest, KeysChooseAnItemAndTheListenerFollowsTheHighlight) {
    add_items();
    std::vector<std::pair<std::string, t_atom_long>> seen;
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    // The callback is a plain function pointer that captures nothing, so the list reaches it
    // through the listener's data pointer.
    listener.data = &seen;
    listener.callback = [](void *data, const char *text, t_atom_long id, char active, char,
                           char separator, void *item) {
        // An id of 0 reports that no item is highlighted; the active flag is then 0 and the item
        // pointer null.
        EXPECT_EQ(active, id != 0 ? 1 : 0);
        EXPECT_EQ(separator, 0);
        EXPECT_EQ(item != nullptr, id != 0);
        static_cast<decltype(seen) *>(data)->emplace_back(text, id);
    };
    // Each key waits for the repaint that reports the highlight of the one before.
    const std::pair<std::string, t_atom_long> one{"one", 1}, two{"two", 2};
    // Builds a condition that holds once the latest report is the given item. The empty check
    // comes first because back() needs at least one entry.
    auto told = [&seen](const std::pair<std::string, t_atom_long> &item) {
        return [&seen, item] { return !seen.empty() && seen.back() == item; };
    };
    // The first Down highlights "one"; its repaint reports {"one", 1} and releases the second
    // Down; {"two", 2} then releases Return, which answers 2. Pressed without waiting, both Downs
    // could come before a repaint and "one" would not be reported.
    run_steps({{nullptr, [] { press("Down"); }},
               {told(one), [] { press("Down"); }},
               {told(two), [] { press("Return"); }}});
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{600, 300}, 0), 2);
    // "none" is never told between two items.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, t_atom_long>>{one, two}));
}

TEST_F(PopupMenuTest, ColouredItemsWithIconsKeepTheirImageAfterTheSurfaceGoes) {
    t_jsurface *icon = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8);
    t_jrgba green{0, 1, 0, 1};
    jpopupmenu_additem(menu, 1, "green", &green, 0, 0, icon);
    jpopupmenu_additem(menu, 2, "plain", nullptr, 1, 0, nullptr);
    // The caller's surface goes before the menu is opened, so the menu must hold the image by
    // itself when it draws the item.
    jgraphics_surface_destroy(icon);
    EXPECT_EQ(choose({"Down", "Return"}), 1);
}

TEST_F(PopupMenuTest, ATickedDisabledItemCannotBeChosen) {
    jpopupmenu_additem(menu, 1, "off", nullptr, 1, 1, nullptr);
    jpopupmenu_additem(menu, 2, "on", nullptr, 0, 0, nullptr);
    // The flags are read from the toolkit's own item, which shows that the two ones passed above
    // arrive as ticked and disabled.
    juce::PopupMenu::MenuItemIterator it(menu->menu);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isTicked);
    EXPECT_FALSE(it.getItem().isEnabled);
    // One Down passes over the disabled first item and lands on "on", so Return answers 2.
    EXPECT_EQ(choose({"Down", "Return"}), 2);
}

TEST_F(PopupMenuTest, ASubmenuDestroyedAfterAddingStillShows) {
    jpopupmenu_additem(menu, 1, "first", nullptr, 0, 0, nullptr);
    t_jpopupmenu *sub = jpopupmenu_create();
    jpopupmenu_additem(sub, 11, "eleven", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(sub, 12, "twelve", nullptr, 0, 0, nullptr);
    jpopupmenu_addsubmenu(menu, "more", sub, 0);
    // The parent must have taken over the submenu's items by now, since the submenu's own object
    // is gone before anything shows.
    jpopupmenu_destroy(sub);
    // Two Downs reach "more", Right opens the submenu with its first item highlighted, and Return,
    // which goes to the submenu as the new modal component, answers 11.
    EXPECT_EQ(choose({"Down", "Down", "Right", "Return"}), 11); // a submenu too
}

TEST_F(PopupMenuTest, SeparatorsWaitForTheNextItem) {
    jpopupmenu_addseperator(menu);
    jpopupmenu_additem(menu, 1, "one", nullptr, 0, 0, nullptr);
    jpopupmenu_addseperator(menu);
    jpopupmenu_addseperator(menu);
    jpopupmenu_additem(menu, 2, "two", nullptr, 0, 0, nullptr);
    jpopupmenu_addseperator(menu);
    std::vector<bool> separators;
    for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();)
        separators.push_back(it.getItem().isSeparator);
    // Four separators were added but one is left: the leading one is dropped, the two in the
    // middle become one, and the last has no item after it to bring it in.
    EXPECT_EQ(separators, (std::vector<bool>{false, true, false}));
    jpopupmenu_clear(menu);
    EXPECT_EQ(menu->menu.getNumItems(), 0);
}

TEST_F(PopupMenuTest, StandardStyle) {
    // Zeros ask for the defaults: a bold font 10.5 high, an item height factor of 1.5 and no left
    // border.
    jpopupmenu_setstandardstyle(menu, 0, 0);
    ASSERT_NE(menu->lookAndFeel, nullptr);
    // The reference is used through all the calls below, so each of them has to change this same
    // look and not put a new one in its place.
    JPopupMenuLookAndFeel &look = *menu->lookAndFeel;
    EXPECT_FLOAT_EQ(look.font.getHeight(), 10.5f);
    EXPECT_TRUE(look.font.isBold());
    EXPECT_FALSE(look.font.isItalic());
    EXPECT_EQ(look.itemHeightFactor, 1.5);
    EXPECT_EQ(look.leftBorder, 0.0);
    const std::pair<int, t_jrgba> colours[] = {
        {juce::PopupMenu::textColourId, {0.88, 0.88, 0.88, 1.0}},
        {juce::PopupMenu::backgroundColourId, {0.3, 0.3, 0.3, 1.0}},
        {juce::PopupMenu::highlightedTextColourId, {1.0, 1.0, 1.0, 1.0}},
        {juce::PopupMenu::highlightedBackgroundColourId, {0.4, 0.4, 0.4, 1.0}}};
    for (const auto &[id, rgba] : colours)
        EXPECT_EQ(look.findColour(id), jrgba_to_colour(&rgba)) << id;
    // Given sizes replace the defaults: 12 becomes the left border and 14 the font height, with an
    // item height factor of 1.4.
    jpopupmenu_setstandardstyle(menu, 12, 14);
    EXPECT_FLOAT_EQ(look.font.getHeight(), 14.0f);
    EXPECT_EQ(look.itemHeightFactor, 1.4);
    EXPECT_EQ(look.leftBorder, 12.0);

    t_jfont *font = jfont_create("Arial", 1, 0, 20);
    // The font takes over the height that the style call set, from 14 to 20.
    jpopupmenu_setfont(menu, font);
    EXPECT_FLOAT_EQ(look.font.getHeight(), 20.0f);
    jfont_destroy(font);
    const t_jrgba red{1, 0, 0, 1};
    jpopupmenu_setheadercolor(menu, &red);
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), jrgba_to_colour(&red));
}

TEST_F(PopupMenuTest, AMenuOfItsOwnLookIsTheDefaultOnlyWhileItShows) {
    add_items();
    juce::LookAndFeel *before = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel *during = nullptr;
    // Setting colours gives the menu a look of its own, which is what makes the swap of the
    // default necessary.
    jpopupmenu_setcolors(menu, t_jrgba{0, 0, 0, 1}, t_jrgba{1, 1, 1, 1}, t_jrgba{1, 0, 0, 1},
                         t_jrgba{0, 0, 1, 1});
    when_shown([&] {
        // The default has to be read from inside the action, because it is put back by the time
        // the popup call returns.
        during = &juce::LookAndFeel::getDefaultLookAndFeel();
        press("Escape");
    });
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{600, 300}, 0), 0);
    EXPECT_EQ(during, menu->lookAndFeel.get());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

TEST_F(PopupMenuTest, CloseAllDismissesTheOpenMenu) {
    add_items();
    // With no menu open there is nothing to close, and the answer is 0.
    EXPECT_EQ(jpopupmenu_closeall(), 0);
    // Starts at a value the call does not give here, so an action that never ran shows up as -1.
    t_atom_long closed = -1;
    when_shown([&] { closed = jpopupmenu_closeall(); });
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{600, 300}, 0), 0);
    EXPECT_EQ(closed, 1);
}

// A menu at a box opens from the box's top-left corner downwards, not above the box.
TEST_F(PopupMenuTest, AtABoxTheMenuOpensDownwardsFromItsTopLeftCorner) {
    add_items();
    // The box's canvas rectangle is converted to the screen the same way the popup should do it.
    // With the view at (600, 300) and the box at (10, 20) the corner is (610, 320), so the menu's
    // top must lie between 320 and 330.
    const t_rect r = jmouse_boxrect(&view->ob, &box->ob);
    t_atom_long sx = 0, sy = 0;
    ASSERT_TRUE(jmouse_canvastoscreen(&view->ob, r.x, r.y, &sx, &sy));
    juce::Rectangle<int> at;
    when_shown([&at] {
        // The bounds are taken while the menu is open, as its component is gone afterwards. The
        // pointer needs no null check, since the action runs only when a modal component is
        // showing.
        at = juce::Component::getCurrentlyModalComponent()->getScreenBounds();
        press("Escape");
    });
    EXPECT_EQ(jpopupmenu_popup_atbox(&view->ob, menu, &box->ob), 0);
    EXPECT_GE(at.getY(), sy);
    EXPECT_LE(at.getY(), sy + 10);
    EXPECT_NEAR(at.getX(), sx, 10);
}

TEST_F(PopupMenuTest, WithoutAViewNothingShowsNearABox) {
    add_items();
    // Neither an action nor the watchdog is set here, so these calls must return at once by
    // themselves; a menu that opened would have nothing to close it.
    EXPECT_EQ(jpopupmenu_popup_nearbox(menu, &box->ob, nullptr, 0), 0);
    EXPECT_EQ(jpopupmenu_popup_atbox(nullptr, menu, &box->ob), 0);
    jpopupmenu_destroy(nullptr);
}

TEST_F(PopupMenuTest, AStandardLookForAPlainMenu) {
    juce::PopupMenu plain;
    plain.addItem(1, "one");
    // The call hands back the menu it was given, so it can be used inside a larger expression.
    EXPECT_EQ(jpopupmenu_applystandardlook(&plain, 0), &plain);
    // Waiting for the menu works for a plain toolkit menu too, as it looks only at the current
    // modal component.
    when_shown([] { press("Escape"); });
    EXPECT_EQ(plain.showMenu(juce::PopupMenu::Options().withTargetScreenArea({600, 300, 1, 1})), 0);
}

} // namespace
