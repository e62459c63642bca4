// Popup menus on an X display: keys typed with xdotool reach the open menu through a window of
// the program that has the keyboard focus, as they would from a patcher window.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/jpopupmenu_internal.h"
#include "tests/graphics/view_double.h"
#include "tests/graphics/windowed_support.h"
#include "vek.h"
#include "vek_jfont.h"
#include "vek_jmouse.h"
#include "vek_jpopupmenu.h"

namespace {

constexpr int kKeyGap = 250;         // milliseconds between keys, for the menu to follow each one
constexpr int kFirstKeyDelay = 1500; // milliseconds from the menu's showing to the first key: the X
                                     // server moves the keyboard to the menu late on a busy machine
constexpr int kPoll = 20;            // milliseconds between looks for the menu on the screen
constexpr int kWatchdog = 12000;     // milliseconds after which a menu still open is closed
constexpr int kTries = 3; // the X server may hand the keyboard to a menu too late for its keys

class PopupMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        focus.setBounds(0, 0, 200, 200);
        focus.setWantsKeyboardFocus(true);
        focus.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        focus.setVisible(true);
        focus.toFront(true);
        jmouse_setposition_global(100, 100);
        run_loop_until([] { return false; }, 100);
        focus.grabKeyboardFocus();
        menu = jpopupmenu_create();
        const double rect[4] = {10, 20, 80, 20};
        box = testbox_new(nullptr, rect, rect);
        view = testview_new(600, 300);
    }
    void TearDown() override {
        JPopupMenuListener::instance().callback = nullptr;
        JPopupMenuListener::instance().data = nullptr;
        jpopupmenu_destroy(menu);
        object_free(view);
        object_free(box);
    }
    // Pops the menu up at (600, 300) with the keys typed once it shows, as often as kTries while
    // the answer is not the one expected: a key that reaches the display before the menu takes
    // the keyboard is lost. reset runs before each try. The last answer.
    t_atom_long choose(const std::vector<std::string> &keys, t_atom_long expected,
                       int gap = kKeyGap, const std::function<void()> &reset = nullptr) {
        t_atom_long answer = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (attempt > 0) run_loop_until([] { return false; }, 4 * gap); // late keys land
            if (reset) reset();
            type_later(keys, gap);
            answer = jpopupmenu_popup(menu, t_pt{600, 300}, 0);
            if (answer == expected) break;
        }
        return answer;
    }
    // Once the menu shows, types each key in turn, kKeyGap apart, from inside the popup's modal
    // loop; a menu that the keys leave open is closed a while later, so a failing test cannot
    // hang.
    void type_later(std::vector<std::string> keys, int gap = kKeyGap) {
        when_shown([keys, gap] {
            int delay = kFirstKeyDelay;
            for (const std::string &key : keys) {
                after(delay, [key] { xdotool("key " + key); });
                delay += gap;
            }
        });
    }
    // Once the menu shows, types the key, and again each second while a menu is still up: on a
    // busy machine the first key can reach the display before the menu holds the keyboard. The
    // caller stops the repeats (repeater.stopTimer()) when its menu has returned.
    void type_until_closed(const std::string &key) {
        repeater.key = key;
        when_shown([this] { repeater.startTimer(kFirstKeyDelay); });
    }
    // Runs the action once the menu is on the screen.
    void when_shown(std::function<void()> action) {
        shown.action = std::move(action);
        shown.before = juce::Component::getCurrentlyModalComponent();
        shown.startTimer(kPoll);
        watchdog.startTimer(kWatchdog);
    }
    void add_items() {
        jpopupmenu_additem(menu, 1, "one", nullptr, 0, 0, nullptr);
        jpopupmenu_additem(menu, 2, "two", nullptr, 0, 0, nullptr);
        jpopupmenu_additem(menu, 3, "three", nullptr, 0, 0, nullptr);
    }

    struct WhenShown : public juce::Timer {
        void timerCallback() override {
            juce::Component *modal = juce::Component::getCurrentlyModalComponent();
            if (!modal || modal == before || !modal->isShowing()) return;
            stopTimer();
            std::function<void()> run = std::move(action);
            run();
        }
        std::function<void()> action;
        juce::Component *before = nullptr; // a menu still going away when the wait began
    };
    struct Repeater : public juce::Timer {
        void timerCallback() override {
            startTimer(1000);
            if (juce::Component::getCurrentlyModalComponent()) xdotool("key " + key);
        }
        std::string key;
    };
    struct Watchdog : public juce::Timer {
        void timerCallback() override {
            stopTimer();
            jpopupmenu_closeall();
        }
    };

    juce::Component focus;
    WhenShown shown;
    Repeater repeater;
    Watchdog watchdog;
    t_jpopupmenu *menu = nullptr;
    TestBox *box = nullptr;
    TestView *view = nullptr;
};

TEST_F(PopupMenuTest, EscapeAnswersZeroFromEveryVariant) {
    add_items();
    const std::pair<const char *, std::function<t_atom_long()>> variants[] = {
        {"at a point",
         [&] {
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
        type_until_closed("Escape");
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        EXPECT_EQ(popup(), 0) << name;
        repeater.stopTimer();
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, juce::uint32{kWatchdog / 2}) << name;
    }
}

TEST_F(PopupMenuTest, KeysChooseAnItemAndTheListenerFollowsTheHighlight) {
    add_items();
    std::vector<std::pair<std::string, t_atom_long>> seen;
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    listener.data = &seen;
    listener.callback = [](void *data, const char *text, t_atom_long id, char active, char,
                           char separator, void *item) {
        EXPECT_EQ(active, id != 0 ? 1 : 0);
        EXPECT_EQ(separator, 0);
        EXPECT_EQ(item != nullptr, id != 0);
        static_cast<decltype(seen) *>(data)->emplace_back(text, id);
    };
    EXPECT_EQ(choose({"Down", "Down", "Return"}, 2, 2 * kKeyGap, [&seen] { seen.clear(); }), 2);
    // Reports follow the menu's repaints: under load two highlights can share one repaint, and
    // the last may not come before the choice ends the menu. Those that come name the items
    // highlighted, in order, and "none" is never told between two items.
    ASSERT_GE(seen.size(), 1u);
    const std::pair<std::string, t_atom_long> one{"one", 1}, two{"two", 2};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i] == one || seen[i] == two) << i << ": " << seen[i].first;
        if (i > 0) {
            EXPECT_LE(seen[i - 1].second, seen[i].second) << i;
        }
    }
}

TEST_F(PopupMenuTest, ColouredItemsWithIconsKeepTheirImageAfterTheSurfaceGoes) {
    t_jsurface *icon = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8);
    t_jrgba green{0, 1, 0, 1};
    jpopupmenu_additem(menu, 1, "green", &green, 0, 0, icon);
    jpopupmenu_additem(menu, 2, "plain", nullptr, 1, 0, nullptr);
    jgraphics_surface_destroy(icon);
    EXPECT_EQ(choose({"Down", "Return"}, 1), 1);
}

TEST_F(PopupMenuTest, ATickedDisabledItemCannotBeChosen) {
    jpopupmenu_additem(menu, 1, "off", nullptr, 1, 1, nullptr);
    jpopupmenu_additem(menu, 2, "on", nullptr, 0, 0, nullptr);
    juce::PopupMenu::MenuItemIterator it(menu->menu);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isTicked);
    EXPECT_FALSE(it.getItem().isEnabled);
    EXPECT_EQ(choose({"Down", "Return"}, 2), 2);
}

TEST_F(PopupMenuTest, ASubmenuDestroyedAfterAddingStillShows) {
    jpopupmenu_additem(menu, 1, "first", nullptr, 0, 0, nullptr);
    t_jpopupmenu *sub = jpopupmenu_create();
    jpopupmenu_additem(sub, 11, "eleven", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(sub, 12, "twelve", nullptr, 0, 0, nullptr);
    jpopupmenu_addsubmenu(menu, "more", sub, 0);
    jpopupmenu_destroy(sub);
    EXPECT_EQ(choose({"Down", "Down", "Right", "Return"}, 11, 2 * kKeyGap), 11); // a submenu too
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
    EXPECT_EQ(separators, (std::vector<bool>{false, true, false}));
    jpopupmenu_clear(menu);
    EXPECT_EQ(menu->menu.getNumItems(), 0);
}

TEST_F(PopupMenuTest, StandardStyle) {
    jpopupmenu_setstandardstyle(menu, 0, 0);
    ASSERT_NE(menu->lookAndFeel, nullptr);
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
    jpopupmenu_setstandardstyle(menu, 12, 14);
    EXPECT_FLOAT_EQ(look.font.getHeight(), 14.0f);
    EXPECT_EQ(look.itemHeightFactor, 1.4);
    EXPECT_EQ(look.leftBorder, 12.0);

    t_jfont *font = jfont_create("Arial", 1, 0, 20);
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
    jpopupmenu_setcolors(menu, t_jrgba{0, 0, 0, 1}, t_jrgba{1, 1, 1, 1}, t_jrgba{1, 0, 0, 1},
                         t_jrgba{0, 0, 1, 1});
    when_shown([&] {
        during = &juce::LookAndFeel::getDefaultLookAndFeel();
        xdotool("key Escape");
    });
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{600, 300}, 0), 0);
    EXPECT_EQ(during, menu->lookAndFeel.get());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

TEST_F(PopupMenuTest, CloseAllDismissesTheOpenMenu) {
    add_items();
    EXPECT_EQ(jpopupmenu_closeall(), 0);
    t_atom_long closed = -1;
    when_shown([&] { closed = jpopupmenu_closeall(); });
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{600, 300}, 0), 0);
    EXPECT_EQ(closed, 1);
}

TEST_F(PopupMenuTest, WithoutAViewNothingShowsNearABox) {
    add_items();
    EXPECT_EQ(jpopupmenu_popup_nearbox(menu, &box->ob, nullptr, 0), 0);
    EXPECT_EQ(jpopupmenu_popup_atbox(nullptr, menu, &box->ob), 0);
    jpopupmenu_destroy(nullptr);
}

TEST_F(PopupMenuTest, AStandardLookForAPlainMenu) {
    juce::PopupMenu plain;
    plain.addItem(1, "one");
    EXPECT_EQ(jpopupmenu_applystandardlook(&plain, 0), &plain);
    type_later({"Escape"});
    EXPECT_EQ(plain.showMenu(juce::PopupMenu::Options().withTargetScreenArea({600, 300, 1, 1})), 0);
}

} // namespace
