// spinlock.h: a lock for sections a few instructions long (the pool's free lists, the console's
// ring), where a mutex's system calls would cost more than the work they guard. A waiter yields,
// and after a bounded number of yields sleeps briefly: a real-time waiter's yields reach only
// threads of its own priority, so sleeping is what lets a lower-priority holder finish; the
// inversion lasts at most one short sleep, never a livelock. Use with std::lock_guard.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

class SpinLock {
  public:
    void lock() {
        unsigned waits = 0;
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                backoff(++waits);
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

  private:
    static constexpr unsigned kYields = 64;
    static constexpr std::chrono::microseconds kSleep{50};

    static void backoff(unsigned waits) {
        if (waits < kYields)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(kSleep);
    }

    std::atomic<bool> busy_{false};
};
