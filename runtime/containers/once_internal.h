// once_internal.h: a class made once by whichever maker comes first. Makers that run for every
// value of a document ask on each call: once the class is made, the question is one load rather
// than the once flag's library call.
#pragma once

#include <atomic>
#include <mutex>

struct MadeOnce {
    std::atomic<bool> made{false};
    std::once_flag once;
};

template <typename Make> void made_once(MadeOnce &m, Make make) {
    if (m.made.load(std::memory_order_acquire)) return;
    std::call_once(m.once, make);
    m.made.store(true, std::memory_order_release);
}
