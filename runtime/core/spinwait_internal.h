// spinwait_internal.h: waiting a short while for a condition another thread is about to make
// true, before paying for a sleep on a condition variable and the wake-up that ends it (on a
// virtual machine a wake-up costs as much as starting a thread). The caller still sleeps when
// the spin runs out, so the spin only saves time, never decides.
#pragma once

#include <chrono>
#include <thread>

// How long a hand-over between threads is awaited before sleeping.
constexpr std::chrono::microseconds kSpinWaitLimit{20};

// True as soon as done() is true; false once the limit has passed without it. The first checks
// only pause the processor; later ones yield it, so that on a busy machine the thread that is
// to make done() true may run in its place.
template <typename Done>
bool spin_wait(Done done, std::chrono::microseconds limit = kSpinWaitLimit) {
    constexpr unsigned kPauses = 256;
    constexpr unsigned kChecksPerClockRead = 16;
    for (unsigned i = 0; i < kPauses; ++i) {
        if (done()) return true;
        __builtin_ia32_pause();
    }
    auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 1;; ++i) {
        if (done()) return true;
        if (i % kChecksPerClockRead == 0 && std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
}
