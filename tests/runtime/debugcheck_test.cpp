// debug checks: a broken condition stops the program with its text and place; the main-thread
// check passes on the main thread and stops on any other.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/core/debugcheck_internal.h"

namespace {

#ifndef NDEBUG

TEST(DebugCheck, HeldConditionsPassOnTheMainThread) {
    VEK_ASSERT(1 + 1 == 2);
    VEK_ASSERT_MAIN_THREAD();
}

TEST(DebugCheckDeathTest, ABrokenConditionStopsWithItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VEK_ASSERT(1 + 1 == 3), "debugcheck_test.cpp:[0-9]+: check failed: 1 \\+ 1 == 3");
}

TEST(DebugCheckDeathTest, AnotherThreadStopsAtTheMainThreadCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { VEK_ASSERT_MAIN_THREAD(); }).join(),
                 "check failed: systhread_ismainthread\\(\\)");
}

#else

TEST(DebugCheck, ReleaseBuildsCompileTheChecksAway) {
    VEK_ASSERT(1 + 1 == 3);
    std::thread([] { VEK_ASSERT_MAIN_THREAD(); }).join();
}

#endif

} // namespace
