// The quit-signal watcher: each signal reaches the callback on the watcher's thread, and stopping
// gives the signals back their earlier handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "runtime/platform/signals_internal.h"
#include "tests/support/eventually.h"

namespace {

// Holds the last signal number earlier_handler saw; zero stands for none, as no signal raised here
// is numbered zero.
std::atomic<int> g_earlier{0};

void earlier_handler(int signal) {
    g_earlier.store(signal);
}

TEST(SignalWatch, EachQuitSignalReachesTheCallbackAndStopGivesBackTheEarlierHandlers) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    g_earlier.store(0);
    // Installed before start, so that stop has something other than the default to give back; the
    // default action would end the test process at the later raise.
    for (int signal : signals)
        std::signal(signal, earlier_handler);
    std::atomic<int> told{0};
    platform_signals::Watch watch;
    ASSERT_TRUE(watch.start([&told](int signal) { told.store(signal); }));
    for (int signal : signals) {
        told.store(0);
        std::raise(signal);
        // The callback runs on the watcher's thread, so raise may return before told is set; hence
        // the polling.
        EXPECT_TRUE(eventually([&] { return told.load() == signal; })) << signal;
    }
    EXPECT_EQ(g_earlier.load(), 0);
    watch.stop();
    for (int signal : signals) {
        // The handler runs on this thread before raise returns, so g_earlier can be read at once.
        std::raise(signal);
        EXPECT_EQ(g_earlier.load(), signal);
        std::signal(signal, SIG_DFL);
    }
}

TEST(SignalWatch, AStoppedWatcherStartsAgain) {
    std::atomic<int> calls{0};
    std::atomic<int> told{0};
    platform_signals::Watch watch;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(watch.start([&](int signal) {
            told.store(signal);
            calls.fetch_add(1);
        }));
        std::raise(SIGHUP);
        EXPECT_TRUE(eventually([&] { return calls.load() == round + 1; })) << round;
        EXPECT_EQ(told.load(), SIGHUP);
        watch.stop();
    }
}

} // namespace
