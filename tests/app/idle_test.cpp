// idle pass and event timer tests: the timer's period, one pending message at a time, the queue
// throttle, nested passes, and "quit" to "vekapplication".
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/idle.h"
#include "app/idle_internal.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_systimer.h"

namespace {

std::atomic<int> g_posted{0};

void count_post() {
    ++g_posted;
}

class IdleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_posted = 0;
        vekapplication_init();
        interval_ = vek_object()->eventinterval;
        while (qelem_countwaiting(1) > 0)
            qelem_service(100);
    }
    void TearDown() override {
        eventtimer_stop();
        eventtimer_setposter(nullptr);
        vek_object()->eventinterval = interval_;
        while (eventtimer_pending() > 0)
            eventtimer_handle();
    }
    t_atom_long interval_ = 2;
};

TEST_F(IdleTest, AnEventIntervalOfZeroOrBelowRunsTheTimerAtOneMillisecond) {
    for (t_atom_long v : {0, -5}) {
        object_attr_setlong(&vek_object()->ob, gensym("eventinterval"), v);
        eventtimer_start();
        EXPECT_EQ(eventtimer_period(), 1u) << v;
    }
    object_attr_setlong(&vek_object()->ob, gensym("eventinterval"), 2);
    EXPECT_EQ(eventtimer_period(), 2u); // a change restarts the running timer
}

TEST_F(IdleTest, OneMessageIsPendingAtATimeAndNoneWithinAMillisecondOfAPass) {
    eventtimer_setposter(count_post);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    eventtimer_tick();
    eventtimer_tick(); // the first is still pending
    EXPECT_EQ(g_posted.load(), 1);
    EXPECT_EQ(eventtimer_pending(), 1);
    eventtimer_handle();
    EXPECT_EQ(eventtimer_pending(), 0);
    eventtimer_tick(); // within 1 ms of the pass's end
    EXPECT_EQ(g_posted.load(), 1);
    double end = systimer_rawms();
    while (systimer_rawms() - end <= 1.0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    eventtimer_tick();
    EXPECT_EQ(g_posted.load(), 2);
}

int g_ran = 0;
t_atom_ulong g_inner = 0;

void *count_call(void *, t_symbol *, short, t_atom *) {
    ++g_ran;
    return nullptr;
}

void *nested_pass(void *, t_symbol *, short, t_atom *) {
    t_atom_ulong before = idle_passcount();
    main_idle();
    g_inner = idle_passcount() - before;
    return nullptr;
}

TEST_F(IdleTest, APassRunsAtMostTenQueueElementsAndANestedPassReturnsAtOnce) {
    g_ran = 0;
    for (int i = 0; i < 15; ++i)
        defer_low(nullptr, as_method(count_call), nullptr, 0, nullptr);
    main_idle();
    EXPECT_EQ(g_ran, 10);
    main_idle();
    EXPECT_EQ(g_ran, 15);
    g_inner = 99;
    defer_low(nullptr, as_method(nested_pass), nullptr, 0, nullptr);
    t_atom_ulong before = idle_passcount();
    main_idle();
    EXPECT_EQ(idle_passcount() - before, 1u);
    EXPECT_EQ(g_inner, 0u);
}

// Plug-ins and hosts find the idle pass by its C name.
TEST_F(IdleTest, TheIdlePassIsExportedUnderItsCName) {
    using idle_fn = void (*)(void);
    auto found = reinterpret_cast<idle_fn>(dlsym(RTLD_DEFAULT, "telk_idle"));
    ASSERT_NE(found, nullptr) << dlerror();
    EXPECT_EQ(found, &telk_idle);
    t_atom_ulong before = idle_passcount();
    found();
    EXPECT_EQ(idle_passcount() - before, 1u);
}

void count_element(void *, void *) {
    ++g_ran;
}

void count_clock(void *) {
    ++g_ran;
}

TEST_F(IdleTest, SystemQueueElementsAndClocksKeepTheirThrottlesPerPass) {
    bool running = systimer_isrunning() != 0; // the service reads the scheduler timer's time
    if (!running) systimer_start();
    sysqelem_setinterval(33.333333);
    sysqelem_setthrottle(1000);
    // Elements that earlier tests left set would share the first pass's 1000: run them first.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    main_idle();
    std::vector<t_object *> elements;
    for (int i = 0; i < 1200; ++i) {
        auto *e = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sysqelem"), nullptr,
                                                     as_method(count_element), nullptr, nullptr));
        ASSERT_NE(e, nullptr);
        object_method(e, gensym("set"));
        elements.push_back(e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    g_ran = 0;
    main_idle();
    EXPECT_EQ(g_ran, 1000);
    main_idle(); // within the refresh period: no element runs
    EXPECT_EQ(g_ran, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    main_idle();
    EXPECT_EQ(g_ran, 1200);
    for (t_object *e : elements)
        object_free(e);

    std::vector<t_clock *> clocks;
    for (int i = 0; i < 40; ++i) {
        t_clock *c = clock_new(nullptr, as_method(count_clock));
        clock_delay(c, 0);
        clocks.push_back(c);
    }
    g_ran = 0;
    main_idle();
    EXPECT_EQ(g_ran, 30);
    main_idle();
    EXPECT_EQ(g_ran, 40);
    for (t_clock *c : clocks)
        object_free(c);
    if (!running) systimer_stop();
}

std::atomic<int> g_ended{0};

void count_end() {
    ++g_ended;
}

TEST_F(IdleTest, QuitWithZeroOutsideALoopDoesNothingAndWithOneEndsTheApplication) {
    vekapplication_setquit(count_end);
    g_ended = 0;
    t_object *app = gensym("vekapplication")->s_thing;
    ASSERT_NE(app, nullptr);
    object_method(app, gensym("quit"), t_ptr_int{0});
    EXPECT_EQ(g_ended.load(), 0);
    EXPECT_EQ(vekapplication_depth(), 0);
    object_method(app, gensym("quit"), t_ptr_int{1});
    EXPECT_EQ(g_ended.load(), 1);
    vekapplication_setquit(nullptr);
}

void *leave_loop(void *, t_symbol *, short, t_atom *) {
    vekapplication_quit();
    return nullptr;
}

TEST_F(IdleTest, QuitInsideANestedLoopEndsOnlyThatLoop) {
    vekapplication_setquit(count_end);
    g_ended = 0;
    defer_low(nullptr, as_method(leave_loop), nullptr, 0, nullptr);
    object_method(gensym("vekapplication")->s_thing, gensym("run"));
    EXPECT_EQ(vekapplication_depth(), 0);
    EXPECT_EQ(g_ended.load(), 0);
    vekapplication_setquit(nullptr);
}

// The debugger is played by two hooks: it holds execution, and counts the ends of its loop.
std::atomic<int> g_loopends{0};

TEST(DebuggerPauseTest, ATimedPauseEndsTheDebuggersLoopOnceItsDeadlineHasPassed) {
    g_loopends = 0;
    idle_setdebuggerhooks([] { return true; }, [] { ++g_loopends; });
    idle_timedpause(systimer_rawms()); // the deadline is 2 s away
    main_idle();
    EXPECT_EQ(g_loopends.load(), 0);
    idle_timedpause(systimer_rawms() - 2001.0);
    main_idle();
    main_idle(); // once ended, the pause is no longer timed
    EXPECT_EQ(g_loopends.load(), 1);
    idle_setdebuggerhooks([] { return false; }, [] { ++g_loopends; });
    idle_timedpause(systimer_rawms() - 2001.0);
    main_idle(); // the debugger holds nothing: the pause is over, its deadline forgotten
    idle_setdebuggerhooks([] { return true; }, [] { ++g_loopends; });
    main_idle(); // a later pause that is not timed is not ended
    EXPECT_EQ(g_loopends.load(), 1);
    idle_setdebuggerhooks(nullptr, nullptr);
}

} // namespace
