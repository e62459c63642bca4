// system queue element tests: one run per any number of sets, the throttle of a service, the
// refresh interval, and the application's settings messages.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "app/vekapp.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_systimer.h"

namespace {

constexpr double DEFAULT_INTERVAL = 1000.0 / 30.0;
constexpr t_atom_long DEFAULT_THROTTLE = 1000;

struct Runs {
    int count = 0;
    t_sysqelem *last = nullptr;
    bool rearm = false;
};

void runs_fn(Runs *r, t_sysqelem *x) {
    ++r->count;
    r->last = x;
    if (r->rearm && r->count == 1) object_method(x, gensym("set"));
}

t_sysqelem *element_new(Runs *r) {
    return static_cast<t_sysqelem *>(
        object_new(gensym("nobox"), gensym("sysqelem"), r, as_method(runs_fn), nullptr, nullptr));
}

void set(t_sysqelem *x) {
    object_method(x, gensym("set"));
}

class SysqelemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sysqelem_initclass();
        restore();
        serviceafter(2 * DEFAULT_INTERVAL); // whatever earlier work left runs now
    }
    void TearDown() override { restore(); }

    static void restore() {
        sysqelem_setinterval(DEFAULT_INTERVAL);
        sysqelem_setthrottle(DEFAULT_THROTTLE);
    }
    // Moves the timer's clock on by ms from now, then runs the idle pass's step. The last
    // service time is the clock's reading when a service ran.
    static void serviceafter(double ms) {
        systimer_settime(systimer_now() + ms);
        sysqelem_service();
    }
};

TEST_F(SysqelemTest, ConstructionKeepsTheArgumentsInOrder) {
    Runs r;
    int data = 0, data2 = 0;
    auto *x = static_cast<t_sysqelem *>(
        object_new(gensym("nobox"), gensym("sysqelem"), &r, as_method(runs_fn), &data, &data2));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->s_owner, &r);
    EXPECT_EQ(x->s_fn, as_method(runs_fn));
    EXPECT_EQ(x->s_data, &data);
    EXPECT_EQ(x->s_data2, &data2);
    EXPECT_EQ(x->s_set, 0);
    object_free(x);
}

TEST_F(SysqelemTest, AnElementSetTwiceRunsOnceWithItsOwnerAndItself) {
    Runs r;
    t_sysqelem *x = element_new(&r);
    set(x);
    set(x);
    EXPECT_EQ(x->s_set, 1);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.last, x);
    EXPECT_EQ(x->s_set, 0);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(r.count, 1);
    object_free(x);
}

TEST_F(SysqelemTest, FifteenHundredPendingRunAsAThousandThenFiveHundred) {
    std::vector<Runs> runs(1500);
    std::vector<t_sysqelem *> xs;
    for (Runs &r : runs) {
        xs.push_back(element_new(&r));
        set(xs.back());
    }
    auto ran = [&runs] {
        int n = 0;
        for (const Runs &r : runs)
            n += r.count;
        return n;
    };
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(ran(), 1000);
    EXPECT_EQ(runs[999].count, 1); // oldest first
    EXPECT_EQ(runs[1000].count, 0);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(ran(), 1500);
    for (t_sysqelem *x : xs)
        object_free(x);
}

TEST_F(SysqelemTest, AnElementSetByItsOwnFunctionRunsAgainOnlyAtTheNextService) {
    Runs r;
    r.rearm = true;
    t_sysqelem *x = element_new(&r);
    set(x);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(x->s_set, 1);
    sysqelem_service(); // within the interval: nothing runs
    EXPECT_EQ(r.count, 1);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(r.count, 2);
    object_free(x);
}

// Whole milliseconds since the last service must be above the interval.
TEST_F(SysqelemTest, ServicesWaitForMoreThanTheRefreshInterval) {
    struct Case {
        double rate;
        double wait; // ms after the last service
        bool runs;
    };
    const Case cases[] = {
        {30, 33, false},
        {30, 34.2, true},
        {60, 16, false},
        {60, 17.2, true},
    };
    for (const Case &c : cases) {
        app_refreshrate(c.rate);
        Runs r;
        t_sysqelem *x = element_new(&r);
        // Fixed clock readings: a loaded machine's real time does not run on between the two.
        double start = systimer_now() + 2 * DEFAULT_INTERVAL;
        sysqelem_serviceat(start); // the interval counts from here
        set(x);
        sysqelem_serviceat(start + c.wait);
        EXPECT_EQ(r.count, c.runs ? 1 : 0) << "rate " << c.rate << " after " << c.wait;
        object_free(x);
    }
}

TEST_F(SysqelemTest, FreeingASetElementTakesItOut) {
    Runs a, b;
    t_sysqelem *xa = element_new(&a);
    t_sysqelem *xb = element_new(&b);
    set(xa);
    set(xb);
    object_free(xa);
    serviceafter(DEFAULT_INTERVAL + 1);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.count, 1);
    object_method(xb, gensym("unset")); // unsetting an unset element is harmless
    object_free(xb);
}

TEST_F(SysqelemTest, TheApplicationMessagesReadAndWriteIntervalAndThrottle) {
    EXPECT_NEAR(app_getrefreshrate(), 30.0, 1e-9);
    EXPECT_EQ(app_getsysqelemthrottle(), DEFAULT_THROTTLE);
    app_refreshrate(60);
    EXPECT_NEAR(sysqelem_getinterval(), 16.666666, 1e-5);
    EXPECT_NEAR(app_getrefreshrate(), 60.0, 1e-9);
    app_refreshrate(0); // ignored
    EXPECT_NEAR(sysqelem_getinterval(), 16.666666, 1e-5);
    sysqelem_setinterval(0);
    EXPECT_EQ(app_getrefreshrate(), 0);
    app_setsysqelemthrottle(5);
    EXPECT_EQ(app_getsysqelemthrottle(), 5);
    app_setsysqelemthrottle(0); // only a positive long is taken
    app_setsysqelemthrottle(-3);
    EXPECT_EQ(app_getsysqelemthrottle(), 5);
}

} // namespace
