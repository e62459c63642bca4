// eventually: waits, bounded, for a condition that another thread makes true.
#pragma once

#include <chrono>
#include <thread>

// True as soon as ready() holds; false when it still does not after 5 s.
template <typename Ready> bool eventually(Ready ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}
