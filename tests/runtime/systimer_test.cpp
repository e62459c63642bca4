// scheduler timer tests: periods from requested intervals, continuity across a stop, ticks of
// stopped timers, setting the time, resting without overdrive and waking for a clock with it,
// and the retired calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/system/systhread_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/systimer_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "app/vekapp.h"
#include "tests/support/console_capture.h"
#include "tests/support/eventually.h"
#include "tests/support/thread_watch.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

// Leaves the timer stopped with no interval asked for, whatever the test did.
class SystimerTest : public ::testing::Test {
  protected:
    void SetUp() override { systimer_stop(); }
    void TearDown() override {
        systimer_stop();
        systimer_setrequestedinterval(0);
    }
};

// Lets a tick that began as the timer stopped finish: a stopped timer's thread (named by the timer
// layer) ends after its last tick, and the timer is the only one these tests run.
void settle() {
    EXPECT_TRUE(eventually([] { return thread_watch_count("vek timer") == 0; }));
}

// Waits (bounded) until the timer time has moved past t.
bool wait_for_tick_after(double t) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (systimer_gettimertime() <= t && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return systimer_gettimertime() > t;
}

TEST_F(SystimerTest, PeriodIsTheRequestedIntervalInWholeMillisecondsAtLeastOne) {
    struct Case {
        double requested;
        unsigned period;
    };
    const Case cases[] = {{2.7, 2}, {1.0, 1}, {5.0, 5}, {0.5, 1}, {-3.0, 1}, {1.999, 1}};
    for (const Case &c : cases) {
        systimer_setrequestedinterval(c.requested);
        systimer_start();
        EXPECT_EQ(systimer_getperiod(), c.period) << c.requested;
        EXPECT_EQ(systimer_getintervalinuse(), c.requested);
        double before = systimer_gettimertime();
        EXPECT_TRUE(wait_for_tick_after(before)) << c.requested; // it ticks
        systimer_stop();
        EXPECT_EQ(systimer_getperiod(), 0u);
    }
}

TEST_F(SystimerTest, NoRequestedIntervalStartsAtOneMillisecond) {
    systimer_setrequestedinterval(0);
    systimer_start();
    EXPECT_EQ(systimer_getrequestedinterval(), 1.0);
    EXPECT_EQ(systimer_getperiod(), 1u);
    EXPECT_EQ(systimer_isrunning(), 1);
}

TEST_F(SystimerTest, ChangedIntervalTakesEffectAtTheNextTick) {
    systimer_setrequestedinterval(1.0);
    systimer_start();
    systimer_setrequestedinterval(3.0);
    // The running timer is woken for the change at once, so its own tick may already have come.
    const unsigned before = systimer_getperiod();
    EXPECT_TRUE(before == 1u || before == 3u) << before;
    systimer_tick(systimer_getgeneration());
    EXPECT_EQ(systimer_getperiod(), 3u);
    EXPECT_TRUE(wait_for_tick_after(systimer_gettimertime()));
}

TEST_F(SystimerTest, StopAndStartContinueTheTimeWithoutAJump) {
    constexpr int STOPPED_MS = 60;
    systimer_start();
    systimer_tick(systimer_getgeneration());
    systimer_stop();
    settle();
    double stopped_at = systimer_gettimertime();
    std::this_thread::sleep_for(std::chrono::milliseconds(STOPPED_MS));
    EXPECT_EQ(systimer_gettimertime(), stopped_at); // no tick while stopped
    systimer_start();
    systimer_tick(systimer_getgeneration());
    double resumed = systimer_gettimertime();
    EXPECT_GE(resumed, stopped_at);
    EXPECT_LT(resumed - stopped_at, STOPPED_MS / 2);
}

TEST_F(SystimerTest, TickOfAnOldGenerationDoesNothing) {
    systimer_setrequestedinterval(1.0);
    systimer_start();
    t_atom_long old = systimer_getgeneration();
    systimer_setrequestedinterval(4.0);
    systimer_stop();
    EXPECT_EQ(systimer_getgeneration(), old + 1);
    settle();
    double before = systimer_gettimertime();
    systimer_tick(old);
    EXPECT_EQ(systimer_gettimertime(), before);
    EXPECT_EQ(systimer_isrunning(), 0);
    EXPECT_EQ(systimer_getperiod(), 0u); // the stopped timer was not started again
    EXPECT_EQ(systimer_getintervalinuse(), 0.0);
}

TEST_F(SystimerTest, StartAndStopAreIdempotent) {
    systimer_stop();
    t_atom_long generation = systimer_getgeneration();
    systimer_stop();
    EXPECT_EQ(systimer_getgeneration(), generation);
    sched_start();
    sched_start();
    EXPECT_EQ(systimer_isrunning(), 1);
    EXPECT_EQ(systimer_getgeneration(), generation);
    systimer_setinterval(); // unchanged interval: the same event keeps running
    EXPECT_EQ(systimer_getperiod(), 1u);
}

TEST_F(SystimerTest, SetIntervalDoesNotStartAStoppedTimer) {
    systimer_setrequestedinterval(2.0);
    systimer_setinterval();
    EXPECT_EQ(systimer_isrunning(), 0);
    EXPECT_EQ(systimer_getperiod(), 0u);
}

TEST_F(SystimerTest, SetTimeMovesTheClock) {
    systimer_settime(1000);
    double now = systimer_now();
    EXPECT_GE(now, 1000);
    EXPECT_LT(now, 1001);
    EXPECT_EQ(systimer_gettimertime(), 1000);
    EXPECT_GE(systimer_gettime(), now);
}

// Where a clock of the main scheduler fired.
struct Firing {
    std::atomic<bool> fired{false};
    std::atomic<short> on_main{-1};
    std::atomic<short> on_timer{-1};
};

void *record_firing(void *owner, ...) {
    auto *f = static_cast<Firing *>(owner);
    f->on_main.store(systhread_ismainthread());
    f->on_timer.store(systhread_istimerthread());
    f->fired.store(true);
    return nullptr;
}

TEST_F(SystimerTest, WithOverdriveTheTickPollsTheMainSchedulerOnTheTimerThread) {
    systhread_init();
    static Firing firing;
    t_clock *c = clock_new_withscheduler(&firing, record_firing, nullptr);
    ASSERT_NE(c, nullptr);
    clock_fset(c, -1e9);                              // due at any poll
    std::atomic_ref<char>(*app_overdrive()).store(1); // the timer thread reads it
    systimer_start();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!firing.fired.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    systimer_stop();
    std::atomic_ref<char>(*app_overdrive()).store(0);
    settle();
    EXPECT_TRUE(firing.fired.load());
    EXPECT_EQ(firing.on_main.load(), 0);
    EXPECT_EQ(firing.on_timer.load(), 1);
    object_free(c);
}

TEST_F(SystimerTest, WithoutOverdriveTheTickOnlyAdvancesTheTime) {
    static Firing firing;
    t_clock *c = clock_new_withscheduler(&firing, record_firing, nullptr);
    ASSERT_NE(c, nullptr);
    clock_fset(c, -1e9);
    systimer_start();
    EXPECT_TRUE(wait_for_tick_after(systimer_gettimertime()));
    systimer_stop();
    settle();
    EXPECT_FALSE(firing.fired.load());
    object_free(c);
}

void drop_main_clocks() {
    t_scheduler *m = scheduler_main();
    scheduler_lock(m);
    clock_droplist(&m->s_clocks);
    clock_droplist(&m->s_everytick);
    scheduler_unlock(m);
}

TEST_F(SystimerTest, WithoutOverdriveTheTimerRestsAndItsTimeGoesOnWithTheClock) {
    drop_main_clocks();
    systimer_start();
    ASSERT_TRUE(eventually([] { return wakeup_schedbell().resting() == 1; }));
    double time = systimer_gettimertime(), clock = systimer_now();
    ASSERT_TRUE(eventually([clock] { return systimer_now() > clock + 5.0; }));
    double later = systimer_gettimertime(), laterclock = systimer_now();
    EXPECT_NEAR(later - time, laterclock - clock, 0.5);
    EXPECT_EQ(wakeup_schedbell().resting(), 1); // no tick was needed for it
}

// When a clock of the main scheduler fired, in timer time.
std::atomic<double> g_firedat{0};

void *record_time(void *, ...) {
    g_firedat.store(systimer_gettimertime());
    return nullptr;
}

TEST_F(SystimerTest, WithOverdriveARestingTimerWakesForAClockAndFiresItNoEarlier) {
    systhread_init();
    drop_main_clocks();
    t_clock *c = clock_new_withscheduler(nullptr, record_time, nullptr);
    ASSERT_NE(c, nullptr);
    g_firedat = 0;
    std::atomic_ref<char>(*app_overdrive()).store(1); // the timer thread reads it
    systimer_start();
    ASSERT_TRUE(eventually([] { return wakeup_schedbell().resting() == 1; }));
    double due = systimer_gettimertime() + 30;
    clock_fset(c, due);
    EXPECT_TRUE(eventually([] { return g_firedat.load() != 0; }));
    systimer_stop();
    std::atomic_ref<char>(*app_overdrive()).store(0);
    settle();
    EXPECT_GE(g_firedat.load(), due);
    object_free(c);
}

TEST_F(SystimerTest, RetiredInterruptCallsPostAndReturnZero) {
    ConsoleCapture capture;
    EXPECT_EQ(isr_set(), 0);
    EXPECT_EQ(inisr_set(), 0);
    EXPECT_TRUE(capture.posted("isr_set: not supported!"));
    EXPECT_TRUE(capture.posted("inisr_set: not supported!"));
}

} // namespace
