// live-object registry: the addresses of every allocated object, as one bit per 8-byte word in a
// three-level address map (lock-free, and dense, so that checking an object made beside the last
// one checked costs no cache miss); addresses the map cannot hold go to lock-striped
// open-addressing sets, whose readers take no lock and retry when a rebuild moved the slots.
#include "runtime/core/liveobjects_internal.h"

#include "runtime/core/spinlock_internal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Enough stripes that threads making and checking objects rarely meet on one lock.
constexpr size_t kStripes = 256;
constexpr size_t kInitialSlots = 64; // a power of two
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1; // objects are aligned, so no address is 1

// Objects are at least 16 bytes apart, so the low four bits say nothing.
uint64_t key_hash(uintptr_t key, uint64_t multiplier) {
    return (key >> 4) * multiplier;
}

// A power-of-two slot array. A table outgrown by its stripe is kept, never freed, because a
// reader may still be probing it; it hangs off its successor so that it stays reachable.
struct Table {
    size_t mask;
    std::unique_ptr<std::atomic<uintptr_t>[]> slots;
    std::unique_ptr<Table> retired;

    explicit Table(size_t size) : mask(size - 1), slots(new std::atomic<uintptr_t>[size]) {
        for (size_t i = 0; i < size; ++i)
            slots[i].store(kEmpty, std::memory_order_relaxed);
    }

    size_t size() const { return mask + 1; }

    size_t home(uintptr_t key) const {
        return static_cast<size_t>(key_hash(key, 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    uintptr_t at(size_t i) const { return slots[i].load(std::memory_order_acquire); }

    // The slot holding key, or the end of its probe run (an empty slot); never more than one lap,
    // so that a reader racing a rebuild still stops.
    size_t find(uintptr_t key) const {
        size_t i = home(key);
        for (size_t n = 0; n <= mask; ++n, i = (i + 1) & mask) {
            uintptr_t k = at(i);
            if (k == kEmpty || k == key) return i;
        }
        return i;
    }

    // Returns true when the slot taken was empty (not a removed one).
    bool insert_new(uintptr_t key) {
        size_t i = home(key);
        while (at(i) != kEmpty && at(i) != kRemoved)
            i = (i + 1) & mask;
        bool fresh = at(i) == kEmpty;
        slots[i].store(key, std::memory_order_release);
        return fresh;
    }
};

// One stripe: linear probing; removed slots are marked, not emptied, and are dropped when the
// table is rebuilt. Adding and marking never break a probe run, so readers need only notice
// rebuilds, which the sequence count (odd while one is under way) tells them of.
struct Stripe {
    SpinLock lock;
    std::atomic<unsigned> sequence{0};
    std::atomic<Table *> table{nullptr};
    size_t used = 0; // live and removed slots
    size_t live = 0;

    void rebuild(Table *t, size_t size) {
        std::vector<uintptr_t> keys;
        keys.reserve(live);
        for (size_t i = 0; i < t->size(); ++i)
            if (uintptr_t k = t->at(i); k != kEmpty && k != kRemoved) keys.push_back(k);
        sequence.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        if (size != t->size()) {
            auto *bigger = new Table(size);
            bigger->retired.reset(t);
            table.store(bigger, std::memory_order_release);
            t = bigger;
        } else {
            for (size_t i = 0; i < t->size(); ++i)
                t->slots[i].store(kEmpty, std::memory_order_relaxed);
        }
        for (uintptr_t k : keys)
            t->insert_new(k);
        used = keys.size();
        sequence.fetch_add(1, std::memory_order_release);
    }

    void add(uintptr_t key) {
        Table *t = table.load(std::memory_order_relaxed);
        if (!t) {
            t = new Table(kInitialSlots);
            table.store(t, std::memory_order_release);
        }
        if (t->at(t->find(key)) == key) return;
        if ((used + 1) * 2 > t->size()) {
            rebuild(t, live * 4 > t->size() ? t->size() * 2 : t->size());
            t = table.load(std::memory_order_relaxed);
        }
        used += t->insert_new(key);
        ++live;
    }

    void remove(uintptr_t key) {
        Table *t = table.load(std::memory_order_relaxed);
        if (!t) return;
        size_t i = t->find(key);
        if (t->at(i) != key) return;
        t->slots[i].store(kRemoved, std::memory_order_release);
        --live;
    }

    bool contains(uintptr_t key) const {
        for (;;) {
            unsigned before = sequence.load(std::memory_order_acquire);
            if (before & 1) {
                std::this_thread::yield();
                continue;
            }
            const Table *t = table.load(std::memory_order_acquire);
            bool found = t && t->at(t->find(key)) == key;
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) return found;
        }
    }
};

// The address map: a root entry per 4 GB, a node entry per 64 KB, a bit per 8-byte word.
constexpr unsigned kWordShift = 3;
constexpr unsigned kLeafShift = 16;
constexpr unsigned kNodeShift = 32;
constexpr unsigned kAddressBits = 48;
constexpr size_t kRoots = size_t(1) << (kAddressBits - kNodeShift);
constexpr size_t kLeavesPerNode = size_t(1) << (kNodeShift - kLeafShift);
constexpr size_t kWordsPerLeaf = (size_t(1) << (kLeafShift - kWordShift)) / 64;

struct Leaf {
    std::atomic<uint64_t> bits[kWordsPerLeaf] = {};
};

struct Node {
    std::atomic<Leaf *> leaves[kLeavesPerNode] = {};
};

// Nodes and leaves, once made, stay for the life of the process.
std::atomic<Node *> roots[kRoots];

bool in_map(uintptr_t key) {
    return (key & ((uintptr_t(1) << kWordShift) - 1)) == 0 && (key >> kAddressBits) == 0;
}

template <typename T> T *made(std::atomic<T *> &slot) {
    T *present = slot.load(std::memory_order_acquire);
    if (present) return present;
    auto *fresh = new T;
    if (slot.compare_exchange_strong(present, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return present;
}

struct Bit {
    std::atomic<uint64_t> *word;
    uint64_t mask;
};

Bit bit_in(Leaf *leaf, uintptr_t key) {
    size_t index = (key & ((uintptr_t(1) << kLeafShift) - 1)) >> kWordShift;
    return Bit{&leaf->bits[index / 64], uint64_t(1) << (index % 64)};
}

// The leaf holding key's bit, made when make is set; null when there is none.
Leaf *leaf_of(uintptr_t key, bool make) {
    std::atomic<Node *> &root = roots[key >> kNodeShift];
    Node *node = make ? made(root) : root.load(std::memory_order_acquire);
    if (!node) return nullptr;
    std::atomic<Leaf *> &slot = node->leaves[(key >> kLeafShift) & (kLeavesPerNode - 1)];
    return make ? made(slot) : slot.load(std::memory_order_acquire);
}

// Never destroyed, so that threads still running at exit may check objects.
std::array<Stripe, kStripes> &stripes() {
    static auto *table = new std::array<Stripe, kStripes>;
    return *table;
}

Stripe &stripe_of(uintptr_t key) {
    return stripes()[(key_hash(key, 0xC2B2AE3D27D4EB4Full) >> 40) % kStripes];
}

} // namespace

void liveobject_add(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return;
    if (in_map(key)) {
        Bit b = bit_in(leaf_of(key, true), key);
        b.word->fetch_or(b.mask, std::memory_order_release);
        return;
    }
    Stripe &s = stripe_of(key);
    std::lock_guard<SpinLock> guard(s.lock);
    s.add(key);
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return;
    if (in_map(key)) {
        if (Leaf *leaf = leaf_of(key, false)) {
            Bit b = bit_in(leaf, key);
            b.word->fetch_and(~b.mask, std::memory_order_release);
        }
        return;
    }
    Stripe &s = stripe_of(key);
    std::lock_guard<SpinLock> guard(s.lock);
    s.remove(key);
}

bool liveobject_contains(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key <= kRemoved) return false;
    if (in_map(key)) {
        Leaf *leaf = leaf_of(key, false);
        if (!leaf) return false;
        Bit b = bit_in(leaf, key);
        return (b.word->load(std::memory_order_acquire) & b.mask) != 0;
    }
    return stripe_of(key).contains(key);
}
