// critical region tests: recursion, try-enter across threads, the global region's two names.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "runtime/time/critical_internal.h"
#include "tests/support/console_capture.h"
#include "vek_critical.h"

namespace {

const t_critical MINUS_ONE = reinterpret_cast<t_critical>(static_cast<intptr_t>(-1));

// critical_tryenter from another thread; leaves the region again when it got in.
short tryenter_elsewhere(t_critical x) {
    return std::async(std::launch::async,
                      [x] {
                          short held = critical_tryenter(x);
                          if (held == 0) critical_exit(x);
                          return held;
                      })
        .get();
}

TEST(CriticalTest, TryEnterFailsWhileAnotherThreadHoldsTheRegion) {
    t_critical x = nullptr;
    critical_new(&x);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(tryenter_elsewhere(x), 0);
    critical_enter(x);
    EXPECT_EQ(tryenter_elsewhere(x), 1);
    EXPECT_EQ(critical_tryenter(x), 0); // the holder enters again
    critical_exit(x);
    EXPECT_EQ(tryenter_elsewhere(x), 1);
    critical_exit(x);
    EXPECT_EQ(tryenter_elsewhere(x), 0);
    critical_free(x);
}

TEST(CriticalTest, ZeroAndMinusOneNameTheSameGlobalRegion) {
    const t_critical names[][2] = {{nullptr, MINUS_ONE}, {MINUS_ONE, nullptr}};
    for (const auto &pair : names) {
        critical_enter(pair[0]);
        EXPECT_EQ(tryenter_elsewhere(pair[1]), 1);
        critical_enter(pair[1]); // recursive across both names
        critical_exit(pair[1]);
        critical_exit(pair[0]);
        EXPECT_EQ(tryenter_elsewhere(pair[1]), 0);
    }
}

TEST(CriticalTest, OwnRegionsAreIndependentOfTheGlobalOne) {
    t_critical x = nullptr;
    critical_new(&x);
    critical_enter(nullptr);
    EXPECT_EQ(tryenter_elsewhere(x), 0);
    critical_exit(nullptr);
    critical_free(x);
}

TEST(CriticalTest, GuardLeavesTheRegionAtTheEndOfItsScope) {
    t_critical x = nullptr;
    critical_new(&x);
    {
        CriticalRegion guard(x);
        EXPECT_EQ(tryenter_elsewhere(x), 1);
    }
    EXPECT_EQ(tryenter_elsewhere(x), 0);
    critical_free(x);
}

// Freeing the global region's names frees nothing (a freed block would be reported), and the
// region still excludes other threads afterwards.
TEST(CriticalTest, NullSlotsAndTheGlobalRegionAreNotFreed) {
    ConsoleCapture capture;
    critical_new(nullptr);
    critical_free(nullptr);
    critical_free(MINUS_ONE);
    critical_enter(MINUS_ONE);
    EXPECT_EQ(tryenter_elsewhere(nullptr), 1);
    EXPECT_EQ(tryenter_elsewhere(MINUS_ONE), 1);
    critical_exit(MINUS_ONE);
    EXPECT_EQ(tryenter_elsewhere(nullptr), 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(capture.debugOutput(), "");
}

} // namespace
