// queue test support: a fixture that gives each test an empty main queue at the start-up
// throttle, owners of a plain object class, and a log of the calls that ran.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/system/systhread_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"

namespace qelemtest {

constexpr t_atom_long QUEUE_THROTTLE = 10; // the queue throttle at start
constexpr t_atom_long ALL = 1 << 20;       // more elements than any test queues

// What ran, in order.
struct Log {
    std::vector<std::string> names;
};

// An owner of a queue element: running it appends its name to the log.
struct Tag {
    Log *log;
    std::string name;
};

inline void tag_run(Tag *t) {
    t->log->names.push_back(t->name);
}

inline t_qelem *tag_qelem(Tag *t) {
    return qelem_new(t, as_method(tag_run));
}

// A plain object class for owners whose freeing purges their calls.
inline t_class *owner_class() {
    static t_class *c = class_new("qelemtest_owner", nullptr, nullptr,
                                  static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    return c;
}

inline t_object *owner_new() {
    return static_cast<t_object *>(object_alloc(owner_class()));
}

class QueueFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        systhread_init();
        sched_init();
        defer_init();
        reset();
    }
    void TearDown() override { reset(); }

    // Runs whatever earlier work left in the queue, and restores the throttle.
    static void reset() {
        sched_disablequeue(0);
        sched_setqueuethrottle(QUEUE_THROTTLE, nullptr);
        while (qelem_countwaiting(ALL) > 0)
            sched_dequeue();
    }
};

} // namespace qelemtest
