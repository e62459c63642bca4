// timer rest tests: a periodic event rests on its bell while nothing is due and calls back once
// per ring or when its due time comes, and keeps its period while work is due; work arriving
// rings the bell of the timer that serves it; the scheduler's time read while its poller rests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/platform/clock_source_internal.h"
#include "runtime/platform/timer_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "app/vekapp.h"
#include "tests/runtime/sched_test_support.h"
#include "tests/support/eventually.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systimer.h"

namespace {

using namespace schedtest;

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr t_atom_long ALL_ELEMENTS = 1 << 20;

// An event's calls and the answers its rest function gives.
struct Probe {
    std::atomic<int> calls{0};
    std::atomic<int> asked{0};
    std::atomic<double> due{kNever};
    std::atomic<double> lastcall{0};
    std::mutex lock;
    std::vector<double> deadlines;             // under the lock
    platform_timer::Bell *ringfirst = nullptr; // rung from inside the first answer

    std::vector<double> deadlinesnow() {
        std::lock_guard<std::mutex> guard(lock);
        return deadlines;
    }
};

// Each test's probe lives on: a killed event's thread may still make the call it had begun
// after the test ends. The event finds its probe through its user value.
Probe &new_probe() {
    static auto *probes = new std::deque<Probe>;
    return probes->emplace_back();
}

Probe &probe_of(intptr_t user) {
    return *reinterpret_cast<Probe *>(user);
}

void probe_call(intptr_t user) {
    Probe &p = probe_of(user);
    p.lastcall.store(platform_clock::monotonic_ms());
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.deadlines.push_back(platform_timer::tick_deadline_ms());
    }
    ++p.calls;
}

double probe_rest(intptr_t user) {
    Probe &p = probe_of(user);
    if (p.asked++ == 0 && p.ringfirst) p.ringfirst->ring();
    return p.due.load();
}

class TimerRestTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (id_) platform_timer::kill(id_);
        EXPECT_TRUE(eventually([] { return bell().resting() == 0; })); // the thread left
    }
    // Lives on: a killed event's thread still leaves it after the test.
    static platform_timer::Bell &bell() {
        static auto *b = new platform_timer::Bell;
        return *b;
    }
    void start(unsigned period) {
        id_ = platform_timer::start(period, probe_call, reinterpret_cast<intptr_t>(&probe_),
                                    probe_rest, &bell());
        ASSERT_NE(id_, 0u);
    }
    void stop() {
        platform_timer::kill(id_);
        id_ = 0;
        ASSERT_TRUE(eventually([] { return bell().resting() == 0; }));
    }
    Probe &probe_ = new_probe();
    uintptr_t id_ = 0;
};

TEST_F(TimerRestTest, WithNothingDueTheEventRestsAndCallsBackOncePerRing) {
    start(1);
    ASSERT_TRUE(eventually([] { return bell().resting() == 1; }));
    EXPECT_EQ(probe_.calls.load(), 0);
    for (int ring = 1; ring <= 3; ++ring) {
        bell().ring();
        ASSERT_TRUE(eventually([&] { return probe_.calls == ring && bell().resting() == 1; }));
    }
    EXPECT_EQ(probe_.calls.load(), 3);
    EXPECT_EQ(probe_.asked.load(), 4);
}

TEST_F(TimerRestTest, ARestEndsAtItsDueTimeAndNotBefore) {
    probe_.due = platform_clock::monotonic_ms() + 30.0;
    double due = probe_.due.load();
    start(1);
    ASSERT_TRUE(eventually([&] { return probe_.calls > 0; }));
    EXPECT_GE(probe_.lastcall.load(), due);
}

TEST_F(TimerRestTest, ARingWhileTheEventDecidesIsNotLost) {
    probe_.ringfirst = &bell(); // work arrives after the rings are read, before the rest
    start(1);
    ASSERT_TRUE(eventually([&] { return probe_.calls == 1 && bell().resting() == 1; }));
}

TEST_F(TimerRestTest, WhileWorkIsDueTheEventKeepsItsPeriod) {
    constexpr unsigned PERIOD = 2;
    probe_.due = -kNever;
    start(PERIOD);
    ASSERT_TRUE(eventually([&] { return probe_.calls >= 6; }));
    stop();
    const std::vector<double> deadlines = probe_.deadlinesnow();
    for (size_t i = 1; i < deadlines.size(); ++i) {
        double steps = (deadlines[i] - deadlines[i - 1]) / PERIOD;
        EXPECT_GE(steps, 1.0 - 1e-6); // one period apart, or whole periods missed under load
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
    }
}

// Rings of the two bells as work arrives; the main list starts empty (the fixture).
class WakeupTest : public SchedFixture {
  protected:
    void TearDown() override {
        std::atomic_ref<char>(*app_overdrive()).store(0);
        sched_setresting(false);
        SchedFixture::TearDown();
    }
    struct Rings {
        uint64_t idle, sched;
    };
    static Rings rings() { return {wakeup_idlebell().rings(), wakeup_schedbell().rings()}; }
    // Runs action and reports which bells rang (at least once).
    template <typename Action> static std::pair<bool, bool> rung(Action action) {
        Rings before = rings();
        action();
        Rings after = rings();
        return {after.idle != before.idle, after.sched != before.sched};
    }
};

void *nothing(void *, t_symbol *, short, t_atom *) {
    return nullptr;
}

void element_nothing(void *) {}

TEST_F(WakeupTest, QueuedWorkRingsTheIdleBellOncePerElementQueued) {
    t_qelem *q = qelem_new(nullptr, as_method(element_nothing));
    auto *sys = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sysqelem"), nullptr,
                                                   as_method(element_nothing), nullptr, nullptr));
    ASSERT_NE(sys, nullptr);
    struct Case {
        const char *what;
        std::function<void()> action;
        bool idle;
    };
    const Case cases[] = {
        {"set", [q] { qelem_set(q); }, true},
        {"set again while waiting", [q] { qelem_set(q); }, false},
        {"front", [q] { qelem_front(q); }, true},
        {"defer_low", [] { defer_low(nullptr, as_method(nothing), nullptr, 0, nullptr); }, true},
        {"system element", [sys] { object_method(sys, gensym("set")); }, true},
        {"system element again", [sys] { object_method(sys, gensym("set")); }, false},
    };
    for (const Case &c : cases) {
        auto [idle, sched] = rung(c.action);
        EXPECT_EQ(idle, c.idle) << c.what;
        EXPECT_FALSE(sched) << c.what;
    }
    qelem_free(q);
    object_free(sys);
    while (qelem_countwaiting(1) > 0)
        qelem_service(ALL_ELEMENTS);
}

TEST_F(WakeupTest, AClockSetFirstRingsTheTimerThatPollsAndOneBehindItRingsNone) {
    Log log;
    Tag a{&log, "a"}, b{&log, "b"};
    t_clock *first = tag_clock(&a), *behind = tag_clock(&b);
    for (bool overdrive : {false, true}) {
        std::atomic_ref<char>(*app_overdrive()).store(overdrive ? 1 : 0);
        auto [idle, sched] = rung([&] { clock_fset(first, START + 10); });
        EXPECT_EQ(idle, !overdrive) << overdrive;
        EXPECT_EQ(sched, overdrive) << overdrive;
        std::tie(idle, sched) = rung([&] { clock_fset(behind, START + 20); });
        EXPECT_FALSE(idle || sched) << overdrive;
        std::tie(idle, sched) = rung([&] { clock_everytime_set(behind); });
        EXPECT_TRUE(idle || sched) << overdrive;
        clock_unset(first);
        clock_unset(behind);
    }
    object_free(first);
    object_free(behind);
}

TEST_F(WakeupTest, TheNextDueTimeIsTheFirstClocksOrAtOnceForEveryTickClocks) {
    Log log;
    Tag a{&log, "a"}, b{&log, "b"};
    t_clock *late = tag_clock(&a), *early = tag_clock(&b);
    EXPECT_EQ(sched_nextdue(), kNever);
    clock_fset(late, START + 50);
    EXPECT_EQ(sched_nextdue(), START + 50);
    clock_fset2(early, START + 5, 2);
    EXPECT_EQ(sched_nextdue(), START + 7); // the due time, offset included
    clock_everytime_set(early);
    EXPECT_EQ(sched_nextdue(), -kNever);
    object_free(late);
    object_free(early);
}

// The scheduler timer runs at a time far from the fixture's logical one.
TEST_F(WakeupTest, WhileThePollerRestsTimesAreReadFromTheSchedulerTimer) {
    constexpr double AHEAD = 50000;
    systimer_stop();
    systimer_settime(START + AHEAD);
    systimer_start();
    EXPECT_EQ(clock_fgettime(), START); // a poll is coming: the last poll's time
    sched_setresting(true);
    EXPECT_GE(clock_fgettime(), START + AHEAD);
    Log log;
    Tag a{&log, "a"};
    t_clock *c = tag_clock(&a);
    clock_delay(c, 100); // counted from now, not from the last poll
    EXPECT_GE(sched_nextdue(), START + AHEAD + 100);
    poll_at(START + 1); // a poll ends the rest
    EXPECT_EQ(clock_fgettime(), START + 1);
    EXPECT_TRUE(log.names.empty());
    systimer_stop();
    sched_setresting(true);
    EXPECT_EQ(clock_fgettime(), START + 1); // a stopped timer has no time to give
    object_free(c);
}

} // namespace
