// Desktop windows on an X display: placement, painting through a context, hit tests, fades,
// mouse messages from xdotool and the window's timers.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "graphics/jdesktopui.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// One mouse message as the owner received it. The last two numbers are wheel movement and stay 0
// for the other messages.
struct MouseMessage {
    std::string selector;
    double x, y;
    t_atom_long modifiers;
    double dx, dy;
};

// The owner: records what the window sends it; "hittest" refuses points left of x 10.
struct Owner {
    // First in the struct, so that the address handed to jdesktopui_new is also the address of the
    // Owner its methods receive.
    t_object ob;
    // Held by pointer because object_alloc runs no C++ constructor; owner_new creates it and
    // owner_free deletes it.
    std::vector<MouseMessage> *mouse;
    // owner_new leaves this and the fields below alone, so the tests rely on object_alloc handing
    // out zeroed memory.
    t_atom_long paints;
    t_jgraphics *painted; // the context the last paint saw
    t_jdesktopui *tickedwindow;
    DesktopUITimer *tickedtimer;
    t_atom_long tickedargument;
    t_atom_long ticks;
};

// Fills the window's top-left 10 x 10 pixels red.
void *owner_paint(Owner *x, t_jdesktopui *dui) {
    x->paints++;
    // The window gives out its context during a paint alone. The copy kept in the owner is for
    // comparing with null later, not for drawing.
    x->painted = jdesktopui_get_jgraphics(dui);
    jgraphics_set_source_rgba(x->painted, 1, 0, 0, 1);
    jgraphics_rectangle(x->painted, 0, 0, 10, 10);
    jgraphics_fill(x->painted);
    return nullptr;
}

// The answer travels as a number inside the returned pointer: 0 refuses the point and 1 accepts
// it. An x of 9 is refused, 10 is accepted.
void *owner_hittest(Owner *, t_jdesktopui *, t_atom_long px, t_atom_long) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(px >= 10));
}

// A method is not told which message called it, so each selector gets its own instance of this
// function with the name built in.
template <const char *Selector>
void *owner_mouse(Owner *x, t_jdesktopui *, double px, double py, t_atom_long modifiers, double dx,
                  double dy) {
    x->mouse->push_back({Selector, px, py, modifiers, dx, dy});
    return nullptr;
}

void *owner_tick(Owner *x, t_jdesktopui *dui, DesktopUITimer *timer, t_atom_long argument) {
    x->ticks++;
    x->tickedwindow = dui;
    x->tickedtimer = timer;
    x->tickedargument = argument;
    return nullptr;
}

// Frees what owner_new added; the object's own memory is left to object_free.
void owner_free(Owner *x) {
    delete x->mouse;
}

// Named arrays, because a string literal cannot be a template argument. The same names register
// the methods, so the recorded selector and the registered one cannot drift apart.
constexpr char kMouseDown[] = "mousedown";
constexpr char kMouseUp[] = "mouseup";
constexpr char kMouseWheel[] = "mousewheel";
constexpr char kMouseEnter[] = "mouseenter";

// Gives the class with all the methods or one with none, which shows how a window behaves when its
// owner does not answer.
t_class *owner_class(bool full) {
    auto make = [](bool withmethods) {
        t_class *k = class_new(unique_name("graphics_desktopowner").c_str(), nullptr,
                               as_method(owner_free), sizeof(Owner), nullptr, 0);
        if (withmethods) {
            class_addmethod(k, as_method(owner_paint), "paint", ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_hittest), "hittest", ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_mouse<kMouseDown>), kMouseDown, ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_mouse<kMouseUp>), kMouseUp, ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_mouse<kMouseWheel>), kMouseWheel, ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_mouse<kMouseEnter>), kMouseEnter, ATOM_CCALL, 0);
            class_addmethod(k, as_method(owner_tick), "tick", ATOM_CCALL, 0);
        }
        class_register(gensym("nobox"), k);
        return k;
    };
    // Both classes are made on the first call, whichever is asked for, and reused by later tests.
    static t_class *withmethods = make(true);
    static t_class *bare = make(false);
    return full ? withmethods : bare;
}

Owner *owner_new(bool full) {
    auto *x = static_cast<Owner *>(object_alloc(owner_class(full)));
    x->mouse = new std::vector<MouseMessage>;
    return x;
}

class DesktopUITest : public ::testing::Test {
  protected:
    void SetUp() override {
        owner = owner_new(true);
        // The fractions are there to be cut off: the first test expects 300, 200, 100 and 80.
        dui = jdesktopui_new(&owner->ob, 7, t_rect{300.9, 200.5, 100.7, 80.2});
        ASSERT_NE(dui, nullptr);
    }
    void TearDown() override {
        // The window goes before the owner, since it holds a pointer to it and sends it messages.
        // After the timer test this pointer is null.
        jdesktopui_destroy(dui);
        object_free(owner);
    }

    Owner *owner = nullptr;
    t_jdesktopui *dui = nullptr;
};

TEST_F(DesktopUITest, StartsHiddenWhereItWasPut) {
    EXPECT_FALSE(dui->isVisible());
    EXPECT_EQ(dui->flags, 7);
    EXPECT_FALSE(dui->isOpaque());
    // Filled with ones so that a call which failed to write the rectangle would show.
    t_rect r{1, 1, 1, 1};
    jdesktopui_getrect(dui, &r);
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, 200);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 80);
    jdesktopui_setrect(dui, t_rect{10.9, 20.1, 50.5, 40});
    jdesktopui_getrect(dui, &r);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.width, 50);
    // Moves the window without resizing it: the 50 by 40 from the call before must survive.
    jdesktopui_setposition(dui, t_pt{30.8, 40.2});
    jdesktopui_getrect(dui, &r);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 40);

    // A null window still gets the rectangle written, as zeros, replacing the 30, 40, 50 and 40
    // left in it.
    jdesktopui_getrect(nullptr, &r);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
    // These calls have no result to check; the test passes when they return.
    jdesktopui_setrect(nullptr, r);
    jdesktopui_setvisible(nullptr, 1);
    jdesktopui_redraw(nullptr);
    EXPECT_EQ(jdesktopui_get_jgraphics(nullptr), nullptr);
}

TEST_F(DesktopUITest, TheOwnerPaintsThroughAContextOnlyDuringThePaint) {
    EXPECT_EQ(jdesktopui_get_jgraphics(dui), nullptr);
    jdesktopui_setvisible(dui, 1);
    // Showing the window does not paint it at once. The paint comes from the message loop, so the
    // loop has to run before the count can rise.
    EXPECT_TRUE(run_loop_until([&] { return owner->paints > 0; }, 2000));
    EXPECT_NE(owner->painted, nullptr);
    EXPECT_EQ(jdesktopui_get_jgraphics(dui), nullptr);
    const t_atom_long paints = owner->paints;
    // A redraw of part of the window also reaches the owner's paint method, so the count must pass
    // the value taken just before.
    jdesktopui_redrawrect(dui, t_rect{0, 0, 10, 10});
    EXPECT_TRUE(run_loop_until([&] { return owner->paints > paints; }, 2000));
}

TEST_F(DesktopUITest, TheOwnersDrawingReachesTheWindowsPixels) {
    // The snapshot paints straight into an image, so the window need not be shown nor the loop
    // run.
    const juce::Image image = dui->createComponentSnapshot(dui->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0xffff0000));
    EXPECT_EQ(image.getPixelAt(50, 50).getAlpha(), 0); // not opaque: the rest stays clear
    EXPECT_EQ(jdesktopui_get_jgraphics(dui), nullptr);
}

TEST_F(DesktopUITest, HitTestsAskTheOwner) {
    // The first point has x 5, left of the owner's limit of 10, and the second has x 20.
    EXPECT_FALSE(dui->hitTest(5, 5));
    EXPECT_TRUE(dui->hitTest(20, 5));
    Owner *bare = owner_new(false);
    t_jdesktopui *plain = jdesktopui_new(&bare->ob, 0, t_rect{0, 0, 50, 50});
    // The same point that was refused above is accepted here, because this owner has no "hittest"
    // method to refuse it.
    EXPECT_TRUE(plain->hitTest(5, 5));
    jdesktopui_destroy(plain);
    object_free(bare);
}

TEST_F(DesktopUITest, FadeInFromAQuarterTakesThreeQuartersOfTheTime) {
    jdesktopui_setfadetimes(dui, 400, 300);
    dui->setVisible(true);
    dui->fadeIn();
    EXPECT_FALSE(dui->isTimerRunning()); // already shown at full opacity

    // With a quarter of the opacity reached, three quarters of the 400 ms remain: 0.75 * 400 =
    // 300. The 300 given as the fade-out time plays no part here.
    dui->alpha = 0.25f;
    // The clock is read on both sides of the call, so the end of the fade must lie between the two
    // readings plus 300, however slow the machine is.
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    jdesktopui_setvisible(dui, 1);
    const juce::uint32 end = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(dui->isTimerRunning());
    EXPECT_EQ(dui->fadingIn, 1.0f);
    EXPECT_GE(dui->fadeEndTime, start + 300);
    EXPECT_LE(dui->fadeEndTime, end + 300);
    EXPECT_TRUE(run_loop_until([&] { return dui->alpha == 1.0f; }, 2000));
    EXPECT_FALSE(dui->isTimerRunning());
}

TEST_F(DesktopUITest, AFadeInFromHiddenStartsTransparentAndAFadeOutHides) {
    jdesktopui_setfadetimes(dui, 100, 100);
    // The window is shown at once with opacity 0, and the timer then raises it while the loop
    // runs.
    jdesktopui_setvisible(dui, 1);
    EXPECT_TRUE(dui->isVisible());
    EXPECT_EQ(dui->alpha, 0.0f);
    EXPECT_TRUE(run_loop_until([&] { return dui->alpha == 1.0f; }, 2000));
    // Hiding works the other way round: the window stays visible while it fades and is hidden when
    // the fade ends.
    jdesktopui_setvisible(dui, 0);
    EXPECT_TRUE(dui->isVisible());
    EXPECT_TRUE(run_loop_until([&] { return !dui->isVisible(); }, 2000));
    EXPECT_EQ(dui->alpha, 0.0f);
    EXPECT_FALSE(dui->isTimerRunning());

    // With both times 0 there is no fade, so each change is complete when the call returns and the
    // loop need not run.
    jdesktopui_setfadetimes(dui, 0, 0);
    jdesktopui_setvisible(dui, 1);
    EXPECT_TRUE(dui->isVisible());
    jdesktopui_setvisible(dui, 0);
    EXPECT_FALSE(dui->isVisible());
}

TEST_F(DesktopUITest, TimersSendTheirSelectorAndStopWithTheWindow) {
    DesktopUITimer *timer = jdesktopui_createtimer(dui, gensym("tick"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(dui->timers.size(), 1);
    timer->argument = 42;
    timer->startTimer(10);
    EXPECT_TRUE(run_loop_until([&] { return owner->ticks > 0; }, 2000));
    EXPECT_EQ(owner->tickedwindow, dui);
    EXPECT_EQ(owner->tickedtimer, timer);
    EXPECT_EQ(owner->tickedargument, 42);

    // The window goes first: its timers stop and forget it, so none fires into freed memory.
    jdesktopui_destroy(dui);
    // Keeps TearDown from destroying the window a second time.
    dui = nullptr;
    EXPECT_FALSE(timer->isTimerRunning());
    EXPECT_EQ(timer->window, nullptr);
    // Destroying the window detached the timer but did not free it, so the test that asked for it
    // deletes it.
    delete timer;

    EXPECT_EQ(jdesktopui_createtimer(nullptr, gensym("tick")), nullptr);
}

TEST_F(DesktopUITest, TheMouseReachesTheOwnerInWindowCoordinates) {
    jdesktopui_setrect(dui, t_rect{400, 300, 200, 100});
    jdesktopui_setvisible(dui, 1);
    // Waits for a paint so that the window is on the screen before the pointer is moved over it.
    run_loop_until([&] { return owner->paints > 0; }, 2000);
    ASSERT_TRUE(xdotool("mousemove 450 320"));
    ASSERT_TRUE(xdotool("click 1"));
    // Button 5 is the wheel turned down on X, hence the negative dy expected below.
    ASSERT_TRUE(xdotool("click 5"));
    // The wheel was sent last, so once it has arrived the messages before it should be in the list
    // too.
    ASSERT_TRUE(run_loop_until(
        [&] {
            for (const MouseMessage &m : *owner->mouse)
                if (m.selector == kMouseWheel) return true;
            return false;
        },
        2000));
    std::vector<std::string> selectors;
    for (const MouseMessage &m : *owner->mouse) {
        selectors.push_back(m.selector);
        // The pointer is at 450, 320 on the screen and the window at 400, 300, which leaves 50,
        // 20.
        EXPECT_EQ(m.x, 50) << m.selector;
        EXPECT_EQ(m.y, 20) << m.selector;
        if (m.selector == kMouseWheel) {
            EXPECT_LT(m.dy, 0);
        } else {
            EXPECT_EQ(m.dx, 0);
            EXPECT_EQ(m.dy, 0);
        }
        if (m.selector == kMouseDown) {
            // The mask keeps the nine lowest bits, and 16 among them is the left button; higher
            // bits are ignored.
            EXPECT_EQ(m.modifiers & 0x1ff, 16);
        }
    }
    // The order is exact, and messages for which the owner has no method, such as moves, are not
    // recorded.
    EXPECT_EQ(selectors,
              (std::vector<std::string>{kMouseEnter, kMouseDown, kMouseUp, kMouseWheel}));
    // Left of x 10 the owner's hit test lets the click fall through.
    owner->mouse->clear();
    // A click inside follows, and once it arrives the one before it has had its chance.
    ASSERT_TRUE(xdotool("mousemove 405 320 click 1 mousemove 450 320 click 1"));
    auto downs = [&] {
        std::vector<double> xs;
        for (const MouseMessage &m : *owner->mouse)
            if (m.selector == kMouseDown) xs.push_back(m.x);
        return xs;
    };
    ASSERT_TRUE(run_loop_until([&] { return !downs().empty(); }, 5000));
    // The click at 405 would have arrived as x 5. Just the one at 450 is there, as x 50.
    EXPECT_EQ(downs(), (std::vector<double>{50}));
}

} // namespace
