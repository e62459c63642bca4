// spinlock_internal.h: a lock for sections a few instructions long (pool free lists, registry
// probes), where a mutex's system calls would cost more than the work they guard. Use with
// std::lock_guard.
#pragma once

#include <atomic>
#include <thread>

class SpinLock {
  public:
    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> busy_{false};
};
