// idle pass and event timer tests: the timer's period, one pending message at a time, the queue
// throttle, nested passes, when the timer is needed and its rest, and "quit" to
// "vekapplication".
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "app/idle.h"
#include "app/idle_internal.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/sysmem.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "tests/support/eventually.h"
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
    // A refresh period no loaded machine outlasts between two passes; the service's clock is
    // moved past it where a period must have gone by.
    constexpr double kPeriod = 10000;
    auto period_passes = [] { systimer_settime(systimer_now() + kPeriod + 1); };
    const double saved_interval = sysqelem_getinterval();
    sysqelem_setinterval(kPeriod);
    sysqelem_setthrottle(1000);
    // Elements that earlier tests left set would share the first pass's 1000: run them first.
    period_passes();
    main_idle();
    std::vector<t_object *> elements;
    for (int i = 0; i < 1200; ++i) {
        auto *e = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sysqelem"), nullptr,
                                                     as_method(count_element), nullptr, nullptr));
        ASSERT_NE(e, nullptr);
        object_method(e, gensym("set"));
        elements.push_back(e);
    }
    period_passes();
    g_ran = 0;
    main_idle();
    EXPECT_EQ(g_ran, 1000);
    main_idle(); // within the refresh period: no element runs
    EXPECT_EQ(g_ran, 1000);
    period_passes();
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
    sysqelem_setinterval(saved_interval);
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

constexpr double kNever = std::numeric_limits<double>::infinity();

// Leaves an idle pass nothing to do: no queue element, system element or clock waits.
void quiet() {
    while (qelem_countwaiting(1) > 0)
        qelem_service(100);
    sysmem_pool_reserve(); // a pass tops the object allocator's reserve up when it runs low
    double interval = sysqelem_getinterval();
    sysqelem_setinterval(-1); // due at once
    sysqelem_service();
    sysqelem_setinterval(interval);
    for (t_scheduler *s : {scheduler_main(), scheduler_auxiliary(false)}) {
        if (!s) continue;
        scheduler_lock(s);
        clock_droplist(&s->s_clocks);
        clock_droplist(&s->s_everytick);
        scheduler_unlock(s);
    }
}

// The test's main loop: the event timer posts here, the test thread handles.
std::atomic<double> g_postedat{0};

void note_post() {
    g_postedat.store(systimer_rawms());
    ++g_posted;
}

class IdleRestTest : public IdleTest {
  protected:
    void SetUp() override {
        IdleTest::SetUp();
        running_ = systimer_isrunning() != 0;
        if (!running_) systimer_start();
        quiet();
        eventtimer_setposter(note_post);
    }
    void TearDown() override {
        IdleTest::TearDown();
        std::atomic_ref<char>(*app_overdrive()).store(0);
        quiet();
        if (!running_) systimer_stop();
    }
    bool running_ = false;
};

TEST_F(IdleRestTest, TheTimerIsNeededOnlyWhenAPassHasWork) {
    EXPECT_EQ(eventtimer_nextdue(), kNever);

    defer_low(nullptr, as_method(count_call), nullptr, 0, nullptr);
    EXPECT_LE(eventtimer_nextdue(), systimer_rawms() + 1.0); // at once, 1 ms past the last pass
    while (systimer_rawms() - eventtimer_lastend() <= 1.0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    eventtimer_tick();
    EXPECT_EQ(eventtimer_nextdue(), kNever); // the pending message's pass rings when it ends
    eventtimer_handle();
    EXPECT_EQ(eventtimer_nextdue(), kNever);

    t_clock *c = clock_new(nullptr, as_method(count_clock));
    double before = systimer_rawms();
    clock_fset(c, systimer_gettimertime() + 50);
    double after = systimer_rawms();
    EXPECT_GE(eventtimer_nextdue(), before + 50);
    EXPECT_LE(eventtimer_nextdue(), after + 50);
    std::atomic_ref<char>(*app_overdrive()).store(1);
    EXPECT_EQ(eventtimer_nextdue(), kNever); // the scheduler timer polls
    std::atomic_ref<char>(*app_overdrive()).store(0);
    clock_everytime_set(c);
    EXPECT_LE(eventtimer_nextdue(), systimer_rawms() + 1.0);
    object_free(c);

    t_clock *aux =
        clock_new_withscheduler(nullptr, as_method(count_clock), scheduler_auxiliary(true));
    before = systimer_rawms();
    double now = systimer_gettimertime();
    sched_poll(1, &now);
    scheduler_runauxiliary(); // the auxiliary scheduler at the timer's time
    clock_fdelay(aux, 40);
    EXPECT_GE(eventtimer_nextdue(), before + 40);
    EXPECT_LE(eventtimer_nextdue(), systimer_rawms() + 40);
    object_free(aux);

    auto *e = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sysqelem"), nullptr,
                                                 as_method(count_element), nullptr, nullptr));
    double interval = sysqelem_getinterval();
    double served = systimer_rawms();
    sysqelem_setinterval(-1); // the system queue's last service, now
    sysqelem_service();
    sysqelem_setinterval(interval);
    object_method(e, gensym("set"));
    double next = eventtimer_nextdue();
    EXPECT_GE(next, served + interval - 1.0); // the last service is kept to the millisecond
    EXPECT_LE(next, systimer_rawms() + interval + 1.0);
    object_free(e);

    before = systimer_rawms();
    idle_timedpause(before);
    EXPECT_EQ(eventtimer_nextdue(), before + 2000.0); // the debugger's deadline
    main_idle(); // the debugger holds nothing: the pause is over
    EXPECT_EQ(eventtimer_nextdue(), kNever);
}

TEST_F(IdleRestTest, AtRestTheTimerPostsNothingUntilWorkIsDeferred) {
    eventtimer_start();
    ASSERT_TRUE(eventually([] { return wakeup_idlebell().resting() == 1; }));
    EXPECT_EQ(g_posted.load(), 0);
    g_ran = 0;
    defer_low(nullptr, as_method(count_call), nullptr, 0, nullptr);
    ASSERT_TRUE(eventually([] { return g_posted == 1; }));
    eventtimer_handle();
    EXPECT_EQ(g_ran, 1);
    ASSERT_TRUE(eventually([] { return wakeup_idlebell().resting() == 1; }));
    EXPECT_EQ(g_posted.load(), 1);
}

// An every-tick clock keeps work pending without ringing again.
TEST_F(IdleRestTest, WhileWorkIsPendingPassesFollowOneIntervalAfterAnother) {
    constexpr int PASSES = 10;
    vek_object()->eventinterval = 1;
    t_clock *c = clock_new(nullptr, as_method(count_clock));
    clock_everytime_set(c);
    eventtimer_start();
    g_ran = 0;
    for (int pass = 1; pass <= PASSES; ++pass) {
        ASSERT_TRUE(eventually([pass] { return g_posted == pass; })) << pass;
        if (pass > 1) {
            EXPECT_GT(g_postedat.load() - eventtimer_lastend(), 1.0);
        }
        eventtimer_handle();
    }
    EXPECT_EQ(g_ran, PASSES);
    object_free(c);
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
