// lock tests: the spin lock and the system lock keep their sections whole under several threads,
// including waiters that go past the spin lock's yields to its sleeps; the system lock's
// recursive and inheriting forms.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/spinlock_internal.h"
#include "runtime/platform/syslock_internal.h"
#include "tests/support/eventually.h"
#include "tests/support/thread_watch.h"

namespace {

using platform_threads::SysLock;

constexpr unsigned kAllForms[] = {SysLock::kPlain, SysLock::kRecursive, SysLock::kInherit,
                                  SysLock::kRecursive | SysLock::kInherit};
constexpr unsigned kRecursiveForms[] = {SysLock::kRecursive,
                                        SysLock::kRecursive | SysLock::kInherit};
constexpr unsigned kPlainForms[] = {SysLock::kPlain, SysLock::kInherit};

// Four threads add under the lock without atomics: only a whole section per thread keeps the
// count exact.
template <typename Lock> long count_under(Lock &lock) {
    constexpr int kThreads = 4;
    constexpr long kRounds = 20000;
    long count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (long i = 0; i < kRounds; ++i) {
                std::lock_guard<Lock> guard(lock);
                ++count;
            }
        });
    for (std::thread &t : threads)
        t.join();
    return count;
}

TEST(SpinLock, SectionsStayWholeAcrossThreads) {
    SpinLock lock;
    EXPECT_EQ(count_under(lock), 80000);
}

TEST(SpinLock, AWaiterPastItsYieldsStillGetsTheLock) {
    SpinLock lock;
    lock.lock();
    std::atomic<long> before{0};
    std::atomic<pid_t> tid{0};
    bool entered = false;
    std::thread waiter([&] {
        before = thread_watch_waits(thread_watch_id());
        tid = thread_watch_id();
        std::lock_guard<SpinLock> guard(lock);
        entered = true;
    });
    // Held until the waiter has slept a few times, which it does only past its yields.
    EXPECT_TRUE(eventually([&] { return tid && thread_watch_waits(tid) > before + 2; }));
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(SysLock, SectionsStayWholeInEveryForm) {
    for (unsigned options : kAllForms) {
        SysLock lock(options);
        EXPECT_EQ(count_under(lock), 80000) << options;
    }
}

TEST(SysLock, RecursiveFormsLetTheHolderEnterAgain) {
    for (unsigned options : kRecursiveForms) {
        SysLock lock(options);
        lock.lock();
        EXPECT_TRUE(lock.try_lock()) << options;
        bool other = true;
        std::thread([&] { other = lock.try_lock(); }).join();
        EXPECT_FALSE(other) << options;
        lock.unlock();
        lock.unlock();
        std::thread([&] {
            other = lock.try_lock();
            if (other) lock.unlock();
        }).join();
        EXPECT_TRUE(other) << options;
    }
}

TEST(SysLock, APlainFormRefusesItsHolder) {
    for (unsigned options : kPlainForms) {
        SysLock lock(options);
        lock.lock();
        EXPECT_FALSE(lock.try_lock()) << options;
        lock.unlock();
    }
}

} // namespace
