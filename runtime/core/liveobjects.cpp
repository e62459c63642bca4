// live-object registry: the addresses of every allocated object, in lock-striped open-addressing
// sets, so that adding, checking and removing an object costs no allocation of its own.
#include "runtime/core/liveobjects.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Enough stripes that threads making and checking objects rarely meet on one lock.
constexpr size_t kStripes = 256;
constexpr size_t kInitialSlots = 64; // a power of two
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1; // objects are aligned, so no address is 1

// A short spin lock: the critical sections below are a few probes long.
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

class Guard {
  public:
    explicit Guard(SpinLock &l) : lock_(l) { lock_.lock(); }
    ~Guard() { lock_.unlock(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

  private:
    SpinLock &lock_;
};

// One stripe: linear probing over a power-of-two table; removed slots are marked, not emptied,
// and are dropped when the table is rebuilt.
struct Stripe {
    SpinLock lock;
    std::vector<uintptr_t> slots;
    size_t used = 0; // live and removed slots

    size_t home(uintptr_t key) const {
        uint64_t h = (key >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (slots.size() - 1);
    }

    // The slot holding key, or the end of its probe run (an empty slot).
    size_t find(uintptr_t key) const {
        size_t mask = slots.size() - 1;
        size_t i = home(key);
        while (slots[i] != kEmpty && slots[i] != key)
            i = (i + 1) & mask;
        return i;
    }

    void rebuild(size_t size) {
        std::vector<uintptr_t> old;
        old.swap(slots);
        slots.assign(size, kEmpty);
        used = 0;
        for (uintptr_t key : old)
            if (key != kEmpty && key != kRemoved) insert_new(key);
    }

    void insert_new(uintptr_t key) {
        size_t mask = slots.size() - 1;
        size_t i = home(key);
        while (slots[i] != kEmpty && slots[i] != kRemoved)
            i = (i + 1) & mask;
        if (slots[i] == kEmpty) ++used;
        slots[i] = key;
    }

    void add(uintptr_t key) {
        if (slots.empty()) slots.assign(kInitialSlots, kEmpty);
        if (slots[find(key)] == key) return;
        if ((used + 1) * 2 > slots.size())
            rebuild(live() * 4 > slots.size() ? slots.size() * 2 : slots.size());
        insert_new(key);
    }

    size_t live() const {
        size_t n = 0;
        for (uintptr_t key : slots)
            n += key != kEmpty && key != kRemoved;
        return n;
    }

    void remove(uintptr_t key) {
        if (slots.empty()) return;
        size_t i = find(key);
        if (slots[i] == key) slots[i] = kRemoved;
    }

    bool contains(uintptr_t key) const { return !slots.empty() && slots[find(key)] == key; }
};

std::array<Stripe, kStripes> &stripes() {
    static std::array<Stripe, kStripes> table;
    return table;
}

Stripe &stripe_of(uintptr_t key) {
    uint64_t h = (key >> 4) * 0xC2B2AE3D27D4EB4Full;
    return stripes()[(h >> 40) % kStripes];
}

} // namespace

void liveobject_add(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return;
    Stripe &s = stripe_of(key);
    Guard guard(s.lock);
    s.add(key);
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return;
    Stripe &s = stripe_of(key);
    Guard guard(s.lock);
    s.remove(key);
}

bool liveobject_contains(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return false;
    Stripe &s = stripe_of(key);
    Guard guard(s.lock);
    return s.contains(key);
}
