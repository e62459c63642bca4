// scheduler test support: a fixture that gives each test a clean main scheduler at a fresh
// logical time, owners whose clocks record what fired and when, and an owner object class.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/system/systhread_internal.h"
#include "runtime/time/sched_internal.h"
#include "tests/support/key_state.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_scheduler.h"

namespace schedtest {

// Logical time each test starts at.
constexpr double START = 1000.0;

// What fired, in order, with the logical time each function saw.
struct Log {
    std::vector<std::string> names;
    std::vector<double> times;
};

// A clock owner that records into a log.
struct Tag {
    Log *log;
    std::string name;
};

inline void tag_fire(Tag *t) {
    t->log->names.push_back(t->name);
    t->log->times.push_back(clock_fgettime());
}

inline t_clock *tag_clock(Tag *t, t_scheduler *s = nullptr) {
    return clock_new_withscheduler(t, as_method(tag_fire), s);
}

inline void poll_at(double t) {
    sched_poll(1, &t);
}

// A plain object class for owners of timed calls and schedulers.
inline t_class *owner_class() {
    static t_class *c = class_new("schedtest_owner", nullptr, nullptr,
                                  static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    return c;
}

inline t_object *owner_new() {
    return static_cast<t_object *>(object_alloc(owner_class()));
}

// Resets the main scheduler (list, time, throttle, slop, stop key) around each test.
class SchedFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        systhread_init();
        sched_init();
        reset();
    }
    void TearDown() override { reset(); }

    static void reset() {
        t_scheduler *m = scheduler_main();
        scheduler_lock(m);
        clock_droplist(&m->s_clocks);
        scheduler_unlock(m);
        app_setctrlperiodkey(false);
        sched_clearstop();
        sched_setpollthrottle(30, nullptr);
        sched_setslop(25.0);
        sched_setresting(false); // a timer of an earlier test may have left the poller resting
        scheduler_settime(m, START);
    }
};

} // namespace schedtest
