// Floating windows under a real window manager, beside another program's window: while the
// program is active they are above its document windows and above the other program's window;
// activating the other program's window puts it above them, and they stay above the program's
// own windows; activating the program again puts them on top again. Read from the window
// manager's stacking list and from the screen's pixels.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/vekobject_internal.h"
#include "runtime/host/platform_windowlevel.h"
#include "tests/graphics/windowed_support.h"
#include "tests/ui/jwind_test_support.h"
#include "tests/ui/xstacking_test_support.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "vek.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int kPlaceMs = 3000; // for the window to come exactly where it was asked
constexpr long kRed = 0xff0000;
const juce::Point<int> kOverlap(300, 260); // inside all three windows

void floatingwm_noquit() {}

std::uintptr_t floatingwm_id(t_jwind *x) {
    juce::ComponentPeer *peer = x->window ? x->window->getPeer() : nullptr;
    return peer ? reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()) : 0;
}

std::string floatingwm_stack() {
    std::string out;
    for (std::uintptr_t w : xstacking_clients())
        out += std::to_string(w) + " ";
    return out;
}

class FloatingWindowManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jwind_setquitrequest(floatingwm_noquit);
        document = make(40, 40, 500, 400, {0.0, 0.6, 0.0, 1.0}, false);
        floating = make(200, 150, 250, 200, {1.0, 0.0, 0.0, 1.0}, true);
        ASSERT_TRUE(other.start("xlogo -geometry 300x300+250+200"));
        ASSERT_TRUE(
            run_loop_until([this] { return (logo = xstacking_findclass("XLogo")) != 0; }, kWaitMs));
    }
    void TearDown() override {
        other.kill();
        jwind_setquitrequest(app_requestquit);
        for (t_object *w : windows)
            object_free(w);
        for (TestOwner *o : owners)
            testowner_free(o);
    }
    t_jwind *make(int x, int y, int w, int h, std::vector<double> colour, bool isfloating) {
        owners.push_back(testowner_new(true, x, y, w, h, isfloating ? "floating" : "document"));
        t_object *window = testowner_window(owners.back());
        windows.push_back(window);
        object_attr_setdouble_array(&owners.back()->ob, gensym("bgcolor"), 4, colour.data());
        if (isfloating) object_attr_setchar(window, gensym("floating"), 1);
        auto *jw = reinterpret_cast<t_jwind *>(window);
        jw->window->updateBackground();
        object_method(window, gensym("vis"));
        // The document takes the keyboard as a patcher's canvas does, so that activating its
        // window activates the program.
        if (isfloating)
            jw->window->clearContentComponent();
        else
            owners.back()->content->setWantsKeyboardFocus(true);
        EXPECT_TRUE(place(jw, {x, y, w, h}))
            << (isfloating ? "floating" : "document") << " window at "
            << jw->window->getPeer()->getBounds().toString();
        return jw;
    }
    // Moves the window from outside. The window manager sometimes keeps the frame, not the
    // window, at the place asked, so that its title bar shifts the window down: all the test
    // needs is that the windows overlap at kOverlap.
    bool place(t_jwind *jw, juce::Rectangle<int> bounds) {
        juce::ComponentPeer *peer = jw->window->getPeer();
        return xdotool_placewindow(*jw->window, bounds, kPlaceMs) ||
               run_loop_until([peer] { return peer->getBounds().contains(kOverlap); }, kWaitMs);
    }
    // Asks the window manager again until the window is active: a window that has just shown
    // may take the focus after the request.
    bool activate(std::uintptr_t window) {
        const std::string request = "windowactivate " + std::to_string(window);
        const auto active = [window] { return xstacking_active() == window; };
        return run_loop_until(
            [&] { return active() || (xdotool(request) && run_loop_until(active, 1000)); },
            kWaitMs);
    }
    int level(t_jwind *x) { return xstacking_level(floatingwm_id(x)); }
    // What the window manager and the program say, for a failure's message.
    std::string state() {
        return "stacking " + floatingwm_stack() + "(document " +
               std::to_string(floatingwm_id(document)) + ", floating " +
               std::to_string(floatingwm_id(floating)) + ", other " + std::to_string(logo) +
               "), active " + std::to_string(xstacking_active()) + ", program active " +
               std::to_string(juce::Process::isForegroundProcess()) + ", floating above " +
               std::to_string(windowlevel_isabove(floating->window->getPeer()->getNativeHandle()));
    }

    std::vector<TestOwner *> owners;
    std::vector<t_object *> windows;
    t_jwind *document = nullptr, *floating = nullptr;
    juce::ChildProcess other;
    std::uintptr_t logo = 0;
};

TEST_F(FloatingWindowManagerTest, AnotherProgramsActiveWindowComesAboveTheFloatingWindows) {
    void *handle = floating->window->getPeer()->getNativeHandle();
    ASSERT_TRUE(activate(floatingwm_id(document)));
    ASSERT_TRUE(run_loop_until(
        [&] {
            return windowlevel_isabove(handle) && level(floating) > level(document) &&
                   level(floating) > xstacking_level(logo);
        },
        kWaitMs))
        << state();
    EXPECT_TRUE(
        run_loop_until([] { return xstacking_pixel(kOverlap.x, kOverlap.y) == kRed; }, kWaitMs));

    ASSERT_TRUE(activate(logo));
    ASSERT_TRUE(run_loop_until(
        [&] { return !windowlevel_isabove(handle) && xstacking_level(logo) > level(floating); },
        kWaitMs))
        << state();
    EXPECT_GT(level(floating), level(document)) << state();
    EXPECT_TRUE(
        run_loop_until([] { return xstacking_pixel(kOverlap.x, kOverlap.y) != kRed; }, kWaitMs));

    ASSERT_TRUE(activate(floatingwm_id(document)));
    EXPECT_TRUE(run_loop_until(
        [&] { return windowlevel_isabove(handle) && level(floating) > xstacking_level(logo); },
        kWaitMs))
        << state();
    EXPECT_TRUE(
        run_loop_until([] { return xstacking_pixel(kOverlap.x, kOverlap.y) == kRed; }, kWaitMs));
}

} // namespace
