// spinwait_internal.h: waiting a short while for a condition another thread is about to make
// true, before paying for a sleep on a condition variable and the wake-up that ends it. The
// caller still sleeps when the spin runs out, so the spin only saves time, never decides.
#pragma once

#include <chrono>

// How long a hand-over between threads is awaited by spinning.
constexpr std::chrono::microseconds kSpinWaitLimit{10};

// True as soon as done() is true; false once the limit has passed without it.
template <typename Done>
bool spin_wait(Done done, std::chrono::microseconds limit = kSpinWaitLimit) {
    constexpr unsigned kChecksPerClockRead = 64;
    auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 1;; ++i) {
        if (done()) return true;
        if (i % kChecksPerClockRead == 0 && std::chrono::steady_clock::now() >= until) return false;
        __builtin_ia32_pause();
    }
}
