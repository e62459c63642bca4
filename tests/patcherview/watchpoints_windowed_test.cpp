// watchpoint tests on a virtual display: a watchpoint set with a cord's menu button, the bubble
// that shows the last message beside the badge, the watchpoints window's list and menus, and the
// debugger window a break watchpoint opens, stepped and continued with its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/debuggerwindow.h"
#include "app/idle_internal.h"
#include "runtime/host/nativecall.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patchlinehoverlistener.h"
#include "patcherview/canvas/patchlinewatchmenu.h"
#include "runtime/host/msgstack.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tools/wiretap.h"
#include "ui/dataview/jdataview.h"
#include "ui/watchpoints/tapwindow.h"

using namespace canvastest;

namespace {

// Runs the action once each time the condition turns true, from the message loop (also while a
// menu or the debugger holds the loop in a nested one), until it is deleted.
class WhenReady : public juce::Timer {
  public:
    WhenReady(std::function<bool()> ready, std::function<void()> act)
        : ready_(std::move(ready)), act_(std::move(act)) {
        startTimer(10);
    }
    ~WhenReady() override { stopTimer(); }
    void timerCallback() override {
        const bool now = ready_();
        if (now && !was_) act_();
        was_ = now;
    }

  private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    bool was_ = false;
};

std::string at(juce::Point<int> p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

t_atom_long flags_of(t_object *cord) {
    t_wiretap *tap = reinterpret_cast<t_wiretap *>(object_attr_getobj(cord, gensym("wiretap")));
    return tap ? tap->flags : -1;
}

t_wiretap *tap_of(t_object *cord) {
    return reinterpret_cast<t_wiretap *>(object_attr_getobj(cord, gensym("wiretap")));
}

bool tracing_on() {
    return true;
}

// The canvas test boxes take ints here, so that messages pass their cords.
void *watchtest_int(t_object *, t_atom_long) {
    return nullptr;
}

void watchtest_takeints() {
    static const bool done = [] {
        class_addmethod(class_findbyname(gensym("box"), gensym("pvtest_box")),
                        as_method(watchtest_int), "int", ATOM_LONG, 0);
        return true;
    }();
    (void)done;
}

class WatchpointsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MyBubbleMessageComponent::setForegroundQuery(tracing_on);
        patcher = new_patcher();
        a = new_box(patcher, "a", 20, 20, 40, 20);
        b = new_box(patcher, "b", 120, 220, 40, 20);
        watchtest_takeints();
        cord = new_cord(patcher, a, b);
        ASSERT_NE(cord, nullptr);
        view = show_view(patcher);
        pc = &patchercomponent(view);
        set_locked(view, false);
        ASSERT_TRUE(run_loop_until([&] { return pc->isShowing() && pc->getPeer(); }, 30000));
    }
    void TearDown() override {
        tapwindow_close();
        debuggerwindow_shutdown();
        object_free(view);
        object_free(patcher);
        MyBubbleMessageComponent::setForegroundQuery(nullptr);
    }

    // The screen point in the middle of the cord's longest segment.
    juce::Point<int> cord_middle() {
        PatchlineComponent &c = *pc->getPatchlineComponent(cord);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        c.longestSegment(x1, y1, x2, y2);
        juce::Component &layer = pc->getLayer(PatcherComponent::Layer::patching);
        const juce::Point<int> local =
            pc->getZoomContext().canvasToComponent((x1 + x2) / 2, (y1 + y2) / 2, layer);
        return layer.localPointToGlobal(local);
    }

    PatchlineMenuButtonComponent *menu_button() {
        for (juce::Component *c : pc->getLayer(PatcherComponent::Layer::patching).getChildren())
            if (auto *button = dynamic_cast<PatchlineMenuButtonComponent *>(c)) return button;
        return nullptr;
    }

    // Hovers the cord and presses its menu button with the pointer; the menu's chooser answers
    // the item id and records what the menu offered.
    void choose_from_cord_menu(t_atom_long id) {
        ASSERT_TRUE(xdotool("mousemove --sync " + at(cord_middle())));
        ASSERT_TRUE(run_loop_until([&] { return menu_button() != nullptr; }, 30000));
        chosen() = id;
        offered().clear();
        t_patchlinewatch_tracker old =
            patchlinewatchmenu_settracker([](t_jpopupmenu *, juce::Point<int>) -> t_atom_long {
                offered().push_back(chosen());
                return chosen();
            });
        const juce::Point<int> button = menu_button()->getScreenBounds().getCentre();
        ASSERT_TRUE(xdotool("mousemove --sync " + at(button) + " click 1"));
        EXPECT_TRUE(run_loop_until([] { return !offered().empty(); }, 30000));
        patchlinewatchmenu_settracker(old);
    }
    static t_atom_long &chosen() {
        static t_atom_long id = 0;
        return id;
    }
    static std::vector<t_atom_long> &offered() {
        static std::vector<t_atom_long> ids;
        return ids;
    }

    void send(t_atom_long n) { outlet_int(outlet_nth(a, 0), n); }

    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *cord = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
};

// The cord's menu button opens the watchpoint menu; each choice is one undoable step.
TEST_F(WatchpointsTest, TheCordMenuButtonSetsChangesAndRemovesAWatchpoint) {
    struct Case {
        t_atom_long item;  // the menu's choice
        t_atom_long flags; // the cord's watchpoint flags after the choice, -1: none
        const char *undo;
    };
    const Case cases[] = {
        {PATCHLINEWATCH_WATCH, WIRETAP_FLAG_WATCH, "Add Watchpoint"},
        {PATCHLINEWATCH_BOTH, WIRETAP_FLAG_WATCH | WIRETAP_FLAG_BREAK, "Modify Watchpoint"},
        {PATCHLINEWATCH_REMOVE, -1, "Remove Watchpoint"},
    };
    for (const Case &c : cases) {
        choose_from_cord_menu(c.item);
        EXPECT_TRUE(run_loop_until([&] { return flags_of(cord) == c.flags; }, 30000)) << c.undo;
        EXPECT_EQ(top_undo_name(patcher), c.undo);
    }
    undo_last(patcher);
    EXPECT_EQ(flags_of(cord), WIRETAP_FLAG_WATCH | WIRETAP_FLAG_BREAK);
}

// A watched message shows in the bubble beside the badge: dark, with the message in white.
TEST_F(WatchpointsTest, TheBubbleBesideTheBadgeShowsTheLastMessage) {
    patchlinewatchmenu_apply(cord, PATCHLINEWATCH_WATCH);
    PatchlineComponent &c = *pc->getPatchlineComponent(cord);
    ASSERT_TRUE(run_loop_until([&] { return c.getBadge() != nullptr; }, 30000));
    send(42);
    ASSERT_TRUE(run_loop_until(
        [&] { return c.getWatchpointDisplay() && c.getWatchpointDisplay()->isVisible(); }, 30000));
    WatchpointDisplayComponent &bubble = *c.getWatchpointDisplay();
    EXPECT_EQ(bubble.getText(), "42");
    EXPECT_EQ(bubble.getAttachedComponent(), c.getBadge());
    EXPECT_EQ(bubble.autoDismissDelay, 1500);
    EXPECT_EQ(bubble.fadeOutTime, 250);
    const juce::Image shot = bubble.createComponentSnapshot(bubble.getLocalBounds(), false);
    int white = 0, dark = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x) {
            const juce::Colour p = shot.getPixelAt(x, y);
            if (p.getAlpha() < 200) continue;
            white += p.getBrightness() > 0.9f;
            dark += p.getBrightness() < 0.35f;
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(dark, 50);
    send(43);
    EXPECT_TRUE(run_loop_until([&] { return bubble.getText() == "43"; }, 30000));
}

// The window lists the watchpoints in id order with their sender, value, count and history;
// a new one adds a row; the action menu changes the flags as one undoable step.
TEST_F(WatchpointsTest, TheWindowListsTheWatchpointsAndChangesTheirAction) {
    t_object *c = new_box(patcher, "c", 220, 220, 40, 20);
    t_object *second = new_cord(patcher, a, c);
    patchlinewatchmenu_apply(cord, PATCHLINEWATCH_WATCH);
    for (t_atom_long n : {1, 2, 3, 4, 5})
        send(n);
    object_method(gensym("tapwindow")->s_thing, gensym("showwatchpoints"), nullptr);
    t_jdataview *dv = tapwindow_dataview();
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
    t_wiretap *tap = tap_of(cord);
    ASSERT_NE(tap, nullptr);
    struct Cell {
        const char *column;
        const char *text;
    };
    const Cell cells[] = {{"classname", "pvtest_box"},
                          {"value", "5"},
                          {"count", "5"},
                          {"history", "4 3 2"},
                          {"action", ""}};
    for (const Cell &cell : cells)
        EXPECT_EQ(tapwindow_celltext(tap, cell.column), cell.text) << cell.column;
    patchlinewatchmenu_apply(second, PATCHLINEWATCH_WATCH);
    EXPECT_EQ(jdataview_getnumrows(dv), 2);

    tapwindow_setaction(tap, WIRETAP_FLAG_BREAK);
    EXPECT_EQ(flags_of(cord), WIRETAP_FLAG_BREAK);
    EXPECT_EQ(top_undo_name(patcher), "Modify Watchpoint");
    undo_last(patcher);
    EXPECT_EQ(flags_of(cord), WIRETAP_FLAG_WATCH);

    tapwindow_rowmenu(tap, TAPROW_RESETCOUNT);
    EXPECT_EQ(tapwindow_celltext(tap, "count"), "0");
    tapwindow_rowmenu(tap, TAPROW_HISTORY); // off: values and counts go on, the history stays
    send(6);
    EXPECT_EQ(tapwindow_celltext(tap, "value"), "6");
    EXPECT_EQ(tapwindow_celltext(tap, "count"), "1");
    EXPECT_EQ(tapwindow_celltext(tap, "history"), "4 3 2");

    tapwindow_rowmenu(tap_of(second), TAPROW_REMOVE);
    EXPECT_TRUE(run_loop_until([&] { return tap_of(second) == nullptr; }, 30000));
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
}

// The debugger's pause runs nested run loops of the toolkit's message loop while the test holds
// one, as the program's does; past the time limit a pause ends as Continue would, so a failing
// test stops rather than hangs.
class DebuggerLoopScope {
  public:
    explicit DebuggerLoopScope(int milliseconds) {
        deadline() = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
        timedOut() = false;
        vekapplication_setdispatch(slice);
    }
    ~DebuggerLoopScope() { vekapplication_setdispatch(nullptr); }
    DebuggerLoopScope(const DebuggerLoopScope &) = delete;
    DebuggerLoopScope &operator=(const DebuggerLoopScope &) = delete;
    // A pause had to be ended by the time limit.
    static bool &timedOut() {
        static bool out = false;
        return out;
    }

  private:
    static juce::uint32 &deadline() {
        static juce::uint32 at = 0;
        return at;
    }
    static bool slice() {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (juce::Time::getMillisecondCounter() < deadline() || !msg_stack_inloop()) return true;
        timedOut() = true;
        msg_stack_continue();
        return true;
    }
};

// A break watchpoint stops the message before the receiver: the debugger window shows it, Step
// moves to the next connection, Continue runs on.
TEST_F(WatchpointsTest, ABreakStopsTheMessageAndTheDebuggerStepsAndContinues) {
    DebuggerLoopScope loop(60000);
    debuggerwindow_install();
    t_object *c = new_box(patcher, "c", 220, 220, 40, 20);
    t_object *second = new_cord(patcher, a, c);
    ASSERT_NE(second, nullptr);
    patchlinewatchmenu_apply(cord, PATCHLINEWATCH_BREAK);
    patchlinewatchmenu_apply(second, PATCHLINEWATCH_WATCH);
    std::vector<std::string> seen;
    std::vector<const char *> buttons{"step", "continue"};
    // Each pause once, also when a step ends one pause and the next begins between two looks.
    t_atom_long handled = debuggerwindow_pausecount();
    WhenReady act(
        [&] {
            juce::DocumentWindow *w = debuggerwindow_window();
            return w && w->isShowing() && msg_stack_inloop() &&
                   debuggerwindow_pausecount() != handled;
        },
        [&] {
            handled = debuggerwindow_pausecount();
            seen.push_back(debuggerwindow_text());
            const char *id = buttons.empty() ? "continue" : buttons.front();
            if (!buttons.empty()) buttons.erase(buttons.begin());
            // The click is posted, as the pointer's would be, and runs in the pause's loop.
            juce::Component *content = debuggerwindow_window()->getContentComponent();
            for (juce::Component *child : content->getChildren())
                if (auto *button = dynamic_cast<juce::Button *>(child))
                    if (button->getComponentID() == id) button->triggerClick();
        });
    send(9);
    EXPECT_FALSE(msg_stack_inloop());
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.front().find("Watchpoint 1"), std::string::npos) << seen.front();
    EXPECT_NE(seen.front().find("pvtest_box -> pvtest_box"), std::string::npos);
    EXPECT_NE(seen.front().find("int 9"), std::string::npos) << seen.front();
    // Both cords carried the message once the debugger let it go.
    EXPECT_EQ(tapwindow_celltext(tap_of(second), "value"), "9");
    EXPECT_EQ(debuggerwindow_text(), "Running");
    EXPECT_FALSE(DebuggerLoopScope::timedOut()); // the buttons ended every pause
}

} // namespace
