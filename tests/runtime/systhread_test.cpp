// thread layer tests: start, join, exit codes, priorities, main and timer threads, stack limits,
// denormal flags, mutexes, conditions, read-write locks and thread-local keys.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/platform/threads_internal.h"
#include "runtime/system/systhread_internal.h"
#include "tests/support/console_capture.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

// In MXCSR, 0x8000 makes denormal results flush to zero and 0x40 makes denormal inputs read as
// zero. The tests compare both bits together, so a thread with just one of them set does not count
// as flushing.
constexpr uint32_t MXCSR_DENORMAL_BITS = 0x8000 | 0x40;
const t_systhread_mutex MINUS_ONE = reinterpret_cast<t_systhread_mutex>(static_cast<intptr_t>(-1));

// Entry function handed to the layer. It calls the std::function that arg points to and returns
// its result, which join later reports as the exit code. It works on the caller's object, not a
// copy, so that object has to stay alive until the thread has ended.
void *run_function(void *arg) {
    return (*static_cast<std::function<void *()> *>(arg))();
}

// Starts fn on a thread of the layer; the function object must outlive the thread.
t_systhread start(std::function<void *()> &fn, t_atom_long priority = 0) {
    t_systhread thread = 0;
    // EXPECT does not leave the function, so a failed create is recorded and the thread id is
    // still returned.
    EXPECT_EQ(systhread_create(run_function, &fn, 0, priority, 0, &thread), 0);
    EXPECT_NE(thread, 0u);
    return thread;
}

// Waits (bounded) until the flag is set.
bool wait_for(const std::atomic<bool> &flag) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // The flag is read once more after the loop, so a flag set just as the five seconds ran out
    // still counts.
    return flag.load();
}

// A layer thread that waits until released, so that another thread can act on it.
class ParkedThread {
  public:
    // The thread starts in the constructor body, after all members are initialized, because its
    // function reads release_ through this.
    ParkedThread()
        : fn_([this]() -> void * {
              while (!release_.load())
                  systhread_sleep(1);
              return nullptr;
          }) {
        id_ = start(fn_);
    }
    // Release comes before join, since the thread loops until it sees the flag and join would
    // otherwise not return. The join then keeps fn_ and release_ alive until the thread has
    // stopped using them.
    ~ParkedThread() {
        release_.store(true);
        systhread_join(id_, nullptr);
    }
    t_systhread id() const { return id_; }

  private:
    std::atomic<bool> release_{false};
    std::function<void *()> fn_;
    t_systhread id_ = 0;
};

// The layer halves a priority to get the platform level and doubles the level when asked. Odd
// values therefore do not survive: 5 becomes level 2 and reads back as 4, and -5 becomes -2, not
// -3, and reads back as -4.
TEST(SysthreadTest, PriorityIsHalvedTowardZeroAndDoubledBack) {
    struct Case {
        t_atom_long priority;
        int level;
    };
    const Case cases[] = {{30, 15}, {-30, -15}, {5, 2}, {-5, -2}, {0, 0}, {1, 0}, {-1, 0}, {4, 2}};
    ParkedThread parked;
    for (const Case &c : cases) {
        EXPECT_EQ(systhread_setpriority(parked.id(), c.priority), 0);
        // 99 is not an expected level in any case, so a getter that succeeds without writing is
        // noticed.
        int level = 99;
        ASSERT_TRUE(platform_threads::get_priority(parked.id(), &level));
        EXPECT_EQ(level, c.level) << c.priority;
        EXPECT_EQ(systhread_getpriority(parked.id()), 2 * c.level) << c.priority;
    }
}

// The thread reads its own priority as its first action, so the value must be in force before the
// entry function runs. The 5 asked for becomes level 2 and reads back as 4.
TEST(SysthreadTest, StartPriorityIsSetByTheNewThread) {
    std::atomic<t_atom_long> seen{-1};
    std::function<void *()> fn = [&]() -> void * {
        seen.store(systhread_getpriority(systhread_self()));
        return nullptr;
    };
    t_systhread thread = start(fn, 5);
    EXPECT_EQ(systhread_join(thread, nullptr), 0);
    EXPECT_EQ(seen.load(), 4);
}

// The two priority calls answer 0 for an id that cannot be opened, while terminate and join answer
// -1. A 0 from systhread_getpriority can thus mean either level 0 or no such thread.
TEST(SysthreadTest, UnknownThreadsCannotBeOpened) {
    const t_systhread unknown = 0x7fffffff;
    EXPECT_EQ(systhread_getpriority(unknown), 0);
    EXPECT_EQ(systhread_setpriority(unknown, 10), 0);
    EXPECT_EQ(systhread_terminate(unknown), -1);
    EXPECT_EQ(systhread_join(unknown, nullptr), -1);
}

// The pointer returned by the thread function is the exit code, here 42. The first join uses up
// the id, so a second join on it gives -1 even though the thread ended normally.
TEST(SysthreadTest, JoinReadsTheExitCodeOnce) {
    std::function<void *()> fn = []() -> void * { return reinterpret_cast<void *>(42); };
    t_systhread thread = start(fn);
    t_atom_ulong code = 0;
    EXPECT_EQ(systhread_join(thread, &code), 0);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(systhread_join(thread, &code), -1);
}

// A thread joining itself would wait for its own end forever, so the call has to come back with
// -1. The result starts at 0, so the -1 can only come from that call.
TEST(SysthreadTest, JoinRefusesThreadZeroAndTheCallingThread) {
    EXPECT_EQ(systhread_join(0, nullptr), -1);
    std::atomic<t_errcode> self_join{0};
    std::function<void *()> fn = [&]() -> void * {
        self_join.store(systhread_join(systhread_self(), nullptr));
        return nullptr;
    };
    t_systhread thread = start(fn);
    EXPECT_EQ(systhread_join(thread, nullptr), 0);
    EXPECT_EQ(self_join.load(), -1);
}

// systhread_exit must not return to its caller: the flag after it stays false, and join reports 7
// where a normal return would have given 0.
TEST(SysthreadTest, ExitEndsTheThreadWithItsStatus) {
    std::atomic<bool> after_exit{false};
    std::function<void *()> fn = [&]() -> void * {
        systhread_exit(7);
        after_exit.store(true);
        return nullptr;
    };
    t_systhread thread = start(fn);
    t_atom_ulong code = 0;
    EXPECT_EQ(systhread_join(thread, &code), 0);
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(after_exit.load());
}

TEST(SysthreadTest, TerminateEndsASleepingThread) {
    std::atomic<bool> running{false};
    std::function<void *()> fn = [&]() -> void * {
        running.store(true);
        for (;;)
            systhread_sleep(1);
    };
    t_systhread thread = start(fn);
    // Waiting for the flag makes sure that terminate hits the thread inside its endless loop and
    // not before its function has begun.
    ASSERT_TRUE(wait_for(running));
    EXPECT_EQ(systhread_terminate(thread), 0);
    // The 99 shows that join really writes the code: a terminated thread reports 0, which a
    // variable starting at 0 could not prove.
    t_atom_ulong code = 99;
    EXPECT_EQ(systhread_join(thread, &code), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(systhread_terminate(thread), -1); // gone
}

TEST(SysthreadTest, CreateWithoutEntryFailsWithAnError) {
    ConsoleCapture capture;
    // The id starts as 123 to show that a failed create resets it to 0 and does not leave the old
    // value behind.
    t_systhread thread = 123;
    EXPECT_EQ(systhread_create(nullptr, nullptr, 0, 0, 0, &thread), -1);
    EXPECT_EQ(thread, 0u);
    EXPECT_TRUE(capture.posted("systhread_create: no entry function"));
}

TEST(SysthreadTest, MainThreadIsTheOneThatRanInit) {
    systhread_init();
    EXPECT_EQ(systhread_ismainthread(), 1);
    std::atomic<short> elsewhere{-1};
    std::function<void *()> fn = [&]() -> void * {
        elsewhere.store(systhread_ismainthread());
        return nullptr;
    };
    // start returns the id while fn is still in scope, and the join ends the thread before
    // elsewhere is read.
    systhread_join(start(fn), nullptr);
    EXPECT_EQ(elsewhere.load(), 0);
    systhread_init(); // a second run changes nothing
    EXPECT_EQ(systhread_ismainthread(), 1);
}

// The thread reads its mark before and after setting it, giving 0 and then 1. The test's own
// thread is asked after that and must still answer 0, so the mark does not spread to other
// threads.
TEST(SysthreadTest, TimerMarkIsPerThread) {
    std::atomic<short> before{-1}, marked{-1}, main_seen{-1};
    std::function<void *()> fn = [&]() -> void * {
        before.store(systhread_istimerthread());
        systhread_settimermark(systhread_getstacklimit());
        marked.store(systhread_istimerthread());
        return nullptr;
    };
    systhread_join(start(fn), nullptr);
    main_seen.store(systhread_istimerthread());
    EXPECT_EQ(before.load(), 0);
    EXPECT_EQ(marked.load(), 1);
    EXPECT_EQ(main_seen.load(), 0);
}

// The address of a local variable stands for the current stack position. Stacks grow downward
// here, so the limit, 65536 bytes above the stack's lowest address, must lie below that local and
// less than the requested 1048576 bytes away from it.
TEST(SysthreadTest, StackLimitLiesInsideTheThreadsStack) {
    constexpr t_ptr_size STACK = 1 << 20;
    std::atomic<uintptr_t> limit{0}, local{0}, base{0};
    std::function<void *()> fn = [&]() -> void * {
        char here = 0;
        local.store(reinterpret_cast<uintptr_t>(&here));
        limit.store(reinterpret_cast<uintptr_t>(systhread_getstacklimit()));
        base.store(platform_threads::stack_base());
        return nullptr;
    };
    t_systhread thread = 0;
    ASSERT_EQ(systhread_create(run_function, &fn, STACK, 0, 0, &thread), 0);
    systhread_join(thread, nullptr);
    EXPECT_EQ(limit.load(), base.load() + 65536);
    EXPECT_LT(limit.load(), local.load());
    // The subtraction is unsigned: if the local were below the limit, the difference would wrap to
    // a huge value and this check would fail as well.
    EXPECT_LT(local.load() - limit.load(), STACK);
}

TEST(SysthreadTest, StartedThreadsFlushDenormalsOthersOnlyWhenAsked) {
    std::atomic<uint32_t> started{0};
    std::function<void *()> fn = [&]() -> void * {
        started.store(platform_threads::get_fpcontrol());
        return nullptr;
    };
    systhread_join(start(fn), nullptr);
    EXPECT_EQ(started.load() & MXCSR_DENORMAL_BITS, MXCSR_DENORMAL_BITS);

    uint32_t plain = 0, asked = 0;
    // A std::thread is used because threads started by the layer already have the bits set. It
    // also keeps the changed floating-point mode off the test's own thread, and the join makes
    // both plain variables readable afterwards.
    std::thread([&] {
        plain = platform_threads::get_fpcontrol();
        systhread_eliminatedenormals();
        asked = platform_threads::get_fpcontrol();
    }).join();
    EXPECT_EQ(plain & MXCSR_DENORMAL_BITS, 0u);
    EXPECT_EQ(asked & MXCSR_DENORMAL_BITS, MXCSR_DENORMAL_BITS);
}

// systhread_mutex_trylock from another thread, leaving the mutex again when it got it.
t_errcode trylock_elsewhere(t_systhread_mutex m) {
    // Another thread is needed because the mutex is recursive: the holder's own trylock would
    // succeed. 0 means it was free, 1 means it was held. The unlock happens on the same thread
    // that took it, so a successful probe leaves the mutex as it was.
    t_errcode held = -1;
    std::thread([&] {
        held = systhread_mutex_trylock(m);
        if (held == 0) systhread_mutex_unlock(m);
    }).join();
    return held;
}

// Each successful lock or trylock by the owner adds one hold. After two holds and one unlock
// another thread is still refused; only the second unlock lets it in.
TEST(SysthreadTest, MutexIsRecursiveAndExcludesOtherThreads) {
    t_systhread_mutex m = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, 0), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    EXPECT_EQ(systhread_mutex_trylock(m), 0); // re-entrant
    EXPECT_EQ(trylock_elsewhere(m), 1);
    systhread_mutex_unlock(m);
    EXPECT_EQ(trylock_elsewhere(m), 1);
    systhread_mutex_unlock(m);
    EXPECT_EQ(trylock_elsewhere(m), 0);
    EXPECT_EQ(systhread_mutex_free(m), 0);
    EXPECT_EQ(systhread_mutex_new(nullptr, 0), 1);
}

// A null handle, the handle -1 and critical_tryenter with null all reach one region. Locking
// through one name therefore blocks another thread that uses the other, and either name can be
// used to test it.
TEST(SysthreadTest, ZeroAndMinusOneLockTheGlobalRegion) {
    EXPECT_EQ(systhread_mutex_lock(nullptr), 0);
    EXPECT_EQ(trylock_elsewhere(MINUS_ONE), 1);
    systhread_mutex_unlock(nullptr);
    EXPECT_EQ(systhread_mutex_lock(MINUS_ONE), 0);
    // This second entry by the same thread is matched by the exit below it, so one hold remains
    // and the other thread is still refused.
    EXPECT_EQ(critical_tryenter(nullptr), 0); // the same region, entered again
    critical_exit(nullptr);
    EXPECT_EQ(trylock_elsewhere(nullptr), 1);
    systhread_mutex_unlock(MINUS_ONE);
    EXPECT_EQ(systhread_mutex_free(MINUS_ONE), 0);
}

// Eight threads race to fill one empty slot, and newlock returns with the mutex held. If two of
// them made separate mutexes, both could be between the increment and the decrement together and
// most could reach 2.
TEST(SysthreadTest, NewlockMakesOneMutexWhateverTheThreads) {
    t_systhread_mutex slot = nullptr;
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            EXPECT_EQ(systhread_mutex_newlock(&slot, 0), 0);
            int now = ++inside;
            // The load and the store are separate steps; it is the held mutex that keeps another
            // thread from coming between them.
            most.store(std::max(most.load(), now));
            --inside;
            systhread_mutex_unlock(slot);
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_NE(slot, nullptr);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(systhread_mutex_newlock(&slot, 0), 0); // an existing mutex is only locked
    EXPECT_EQ(trylock_elsewhere(slot), 1);
    systhread_mutex_unlock(slot);
    systhread_mutex_free(slot);
}

// Shared state for the condition tests. The counts are changed only under the mutex and read
// through read(), and waiting threads must be joined before the fixture frees the condition and
// the mutex.
struct CondFixture {
    t_systhread_cond cond = nullptr;
    t_systhread_mutex mutex = nullptr;
    int tokens = 0; // guarded by mutex
    int waiting = 0;
    int woken = 0;
    CondFixture() {
        systhread_cond_new(&cond, 0);
        systhread_mutex_new(&mutex, 0);
    }
    ~CondFixture() {
        systhread_cond_free(cond);
        systhread_mutex_free(mutex);
    }
    // Waits once for the condition and counts the wake.
    void wait_once() {
        systhread_mutex_lock(mutex);
        // The count rises while the mutex is held, and the mutex is next given up inside the wait.
        // Whoever reads the raised count under the mutex therefore knows that this thread is
        // already waiting and can be signalled.
        ++waiting;
        // No loop surrounds the wait, so each return counts as one wake. That is what lets the
        // tests compare wakes with signals.
        systhread_cond_wait(cond, mutex);
        --waiting;
        ++woken;
        systhread_mutex_unlock(mutex);
    }
    // The field comes in by reference so that it is loaded only after the lock is taken; passed by
    // value, it would be read unguarded at the call.
    int read(const int &field) {
        systhread_mutex_lock(mutex);
        int value = field;
        systhread_mutex_unlock(mutex);
        return value;
    }
    // Polls for up to five seconds for exactly this value, then reads again, so a count that has
    // moved past the value gives false.
    bool settle(const int &field, int value) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (read(field) != value && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return read(field) == value;
    }
};

TEST(SysthreadTest, ConditionSignalWakesOneBroadcastWakesAll) {
    CondFixture f;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { f.wait_once(); });
    // All three must be waiting before the signal, since signals are not stored. The signal then
    // leaves woken at 1 and waiting at 2, and the broadcast brings woken to 3.
    ASSERT_TRUE(f.settle(f.waiting, 3));
    EXPECT_EQ(systhread_cond_signal(f.cond), 0);
    ASSERT_TRUE(f.settle(f.woken, 1));
    EXPECT_EQ(f.read(f.waiting), 2);
    EXPECT_EQ(systhread_cond_broadcast(f.cond), 0);
    ASSERT_TRUE(f.settle(f.woken, 3));
    for (auto &t : waiters)
        t.join();
}

TEST(SysthreadTest, SignalWithoutWaitersIsNotKept) {
    CondFixture f;
    systhread_cond_signal(f.cond);
    systhread_cond_broadcast(f.cond);
    std::thread waiter([&] { f.wait_once(); });
    ASSERT_TRUE(f.settle(f.waiting, 1));
    // A wake that came from the earlier signal or broadcast gets 20 ms to show up before woken is
    // checked to be still 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.read(f.woken), 0);
    systhread_cond_signal(f.cond);
    ASSERT_TRUE(f.settle(f.woken, 1));
    waiter.join();
    EXPECT_EQ(systhread_cond_wait(nullptr, f.mutex), -1);
}

struct RwLock {
    t_systhread_rwlock lock = nullptr;
    RwLock() { EXPECT_EQ(systhread_rwlock_new(&lock, 0), 0); }
    ~RwLock() { systhread_rwlock_free(lock); }
};

// Runs fn on another thread and returns its result.
t_errcode elsewhere(const std::function<t_errcode()> &fn) {
    t_errcode rc = 99;
    std::thread([&] { rc = fn(); }).join();
    return rc;
}

TEST(SysthreadTest, ReadersShareWritersExclude) {
    RwLock l;
    EXPECT_EQ(systhread_rwlock_rdlock(l.lock), 0);
    EXPECT_EQ(elsewhere([&] {
                  // The probing thread gives its read share back only if it got one; an unmatched
                  // unlock would disturb the lock's reader count.
                  t_errcode rc = systhread_rwlock_tryrdlock(l.lock);
                  if (rc == 0) systhread_rwlock_rdunlock(l.lock);
                  return rc;
              }),
              0);
    // A refused try on a read-write lock gives -1, unlike the mutex trylock, which gives 1.
    EXPECT_EQ(elsewhere([&] { return systhread_rwlock_trywrlock(l.lock); }), -1);
    EXPECT_EQ(systhread_rwlock_rdunlock(l.lock), 0);

    EXPECT_EQ(systhread_rwlock_wrlock(l.lock), 0);
    EXPECT_EQ(elsewhere([&] { return systhread_rwlock_tryrdlock(l.lock); }), -1);
    EXPECT_EQ(elsewhere([&] { return systhread_rwlock_trywrlock(l.lock); }), -1);
    EXPECT_EQ(systhread_rwlock_wrunlock(l.lock), 0);
    EXPECT_EQ(elsewhere([&] {
                  t_errcode rc = systhread_rwlock_trywrlock(l.lock);
                  if (rc == 0) systhread_rwlock_wrunlock(l.lock);
                  return rc;
              }),
              0);
}

// With a spin time of 10 ms, a writer blocked by a reader gives up with -1 after at least that
// long. The upper bound of 1000 ms leaves room for a slow machine.
TEST(SysthreadTest, WriteLockTimesOutOnAHeldReaderAndLeavesTheCounts) {
    RwLock l;
    EXPECT_EQ(systhread_rwlock_setspintime(l.lock, 10), 0);
    double spin = 0;
    EXPECT_EQ(systhread_rwlock_getspintime(l.lock, &spin), 0);
    EXPECT_EQ(spin, 10);
    ASSERT_EQ(systhread_rwlock_rdlock(l.lock), 0);
    double waited = 0;
    EXPECT_EQ(elsewhere([&] {
                  double start = systimer_now();
                  t_errcode rc = systhread_rwlock_wrlock(l.lock);
                  waited = systimer_now() - start;
                  return rc;
              }),
              -1);
    EXPECT_GE(waited, 10);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(systhread_rwlock_rdunlock(l.lock), 0);
    // Once the reader is gone a writer must get in. If the timed-out attempt had left its mark in
    // the lock's counts, this attempt would time out too and return -1.
    EXPECT_EQ(elsewhere([&] {
                  t_errcode rc = systhread_rwlock_wrlock(l.lock);
                  if (rc == 0) systhread_rwlock_wrunlock(l.lock);
                  return rc;
              }),
              0);
}

// No spin time is set, so neither side gives up waiting. The writer stores -1 and then i inside
// its lock; as i starts at 0, a reader that sees a negative value must have been inside a write
// section.
TEST(SysthreadTest, ReadersAndWritersMeetingWithoutLimitBothGetThrough) {
    RwLock l;
    std::atomic<int> value{0};
    std::atomic<bool> torn{false};
    auto writer = [&] {
        for (int i = 0; i < 2000; ++i) {
            systhread_rwlock_wrlock(l.lock);
            value.store(-1);
            value.store(i);
            systhread_rwlock_wrunlock(l.lock);
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 2000; ++i) {
            systhread_rwlock_rdlock(l.lock);
            if (value.load() < 0) torn.store(true);
            systhread_rwlock_rdunlock(l.lock);
        }
    };
    std::thread w(writer), r1(reader), r2(reader);
    w.join();
    r1.join();
    r2.join();
    EXPECT_FALSE(torn.load());
}

// The second argument may be 0 or 1; with 2 the call fails and the lock stays null. Unlocking a
// lock that nobody holds is refused with -1 for readers and writers alike.
TEST(SysthreadTest, RwlockRefusesBadArguments) {
    t_systhread_rwlock lock = nullptr;
    EXPECT_EQ(systhread_rwlock_new(&lock, 2), -1);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(systhread_rwlock_new(&lock, 1), 0);
    EXPECT_EQ(systhread_rwlock_rdunlock(lock), -1); // nothing to unlock
    EXPECT_EQ(systhread_rwlock_wrunlock(lock), -1);
    EXPECT_EQ(systhread_rwlock_free(lock), 0);
    EXPECT_EQ(systhread_rwlock_rdlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_wrlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_setspintime(nullptr, 1), -1);
}

TEST(SysthreadTest, KeyHoldsAValuePerThread) {
    t_systhread_key key = nullptr;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    int here = 0;
    EXPECT_EQ(systhread_getspecific(key), nullptr);
    EXPECT_EQ(systhread_setspecific(key, &here), 0);
    EXPECT_EQ(systhread_getspecific(key), &here);
    // Starting with the address that this thread stored shows that the null comes from the other
    // thread's own empty slot.
    void *other = &here;
    std::thread([&] { other = systhread_getspecific(key); }).join();
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(systhread_key_delete(key), 0);
    EXPECT_EQ(systhread_getspecific(nullptr), nullptr);
    EXPECT_EQ(systhread_setspecific(nullptr, &here), -1);
    EXPECT_EQ(systhread_key_delete(nullptr), -1);
}

// Serves only as a non-null pointer; key creation refuses it, so its body has nothing to do.
void key_destructor(void *) {}

TEST(SysthreadTest, KeyWithDestructorIsRefused) {
    ConsoleCapture capture;
    // The key starts non-null to show that a refused create clears it.
    t_systhread_key key = reinterpret_cast<t_systhread_key>(1);
    EXPECT_EQ(systhread_key_create(&key, key_destructor), -1);
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(capture.posted("systhread_key_create: destructor must be NULL!"));
}

} // namespace
