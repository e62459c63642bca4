// live-object registry: the addresses of every allocated object, as one bit per 16 bytes of
// address in a three-level address map (lock-free, and dense, so that checking an object made
// beside the last one checked costs no cache miss). A bit rather than a byte keeps the map at a
// 128th of the memory its objects span: a map that grows with every block ever holding an object
// weighs on each object kept. Objects are memory blocks, 16-byte aligned and below 2^48, so
// every object has its bit; no other address is ever live.
#include "runtime/core/liveobjects_internal.h"

#include "runtime/core/debugcheck_internal.h"

#include <atomic>
#include <cstdint>

namespace {

// The address map: a root entry per 4 GB, a node entry per 64 KB, a bit per 16 bytes.
constexpr unsigned kSlotShift = 4;
constexpr unsigned kLeafShift = 16;
constexpr unsigned kNodeShift = 32;
constexpr unsigned kAddressBits = 48;
constexpr size_t kRoots = size_t(1) << (kAddressBits - kNodeShift);
constexpr size_t kLeavesPerNode = size_t(1) << (kNodeShift - kLeafShift);
constexpr size_t kSlotsPerLeaf = size_t(1) << (kLeafShift - kSlotShift);
constexpr size_t kSlotsPerWord = 64;

struct Leaf {
    std::atomic<uint64_t> live[kSlotsPerLeaf / kSlotsPerWord] = {};
};

struct Node {
    std::atomic<Leaf *> leaves[kLeavesPerNode] = {};
};

// Nodes and leaves, once made, stay for the life of the process.
std::atomic<Node *> roots[kRoots];

bool in_map(uintptr_t key) {
    return (key & ((uintptr_t(1) << kSlotShift) - 1)) == 0 && (key >> kAddressBits) == 0;
}

template <typename T> T *made(std::atomic<T *> &slot) {
    T *present = slot.load(std::memory_order_acquire);
    if (present) return present;
    auto *fresh = new T;
    if (slot.compare_exchange_strong(present, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return present;
}

size_t slot_index(uintptr_t key) {
    return (key & ((uintptr_t(1) << kLeafShift) - 1)) >> kSlotShift;
}

std::atomic<uint64_t> &word_of(Leaf *leaf, uintptr_t key) {
    return leaf->live[slot_index(key) / kSlotsPerWord];
}

uint64_t bit_of(uintptr_t key) {
    return uint64_t(1) << (slot_index(key) % kSlotsPerWord);
}

// The leaf holding key's bit, made when make is set; null when there is none.
Leaf *leaf_of(uintptr_t key, bool make) {
    std::atomic<Node *> &root = roots[key >> kNodeShift];
    Node *node = make ? made(root) : root.load(std::memory_order_acquire);
    if (!node) return nullptr;
    std::atomic<Leaf *> &slot = node->leaves[(key >> kLeafShift) & (kLeavesPerNode - 1)];
    return make ? made(slot) : slot.load(std::memory_order_acquire);
}

} // namespace

void liveobject_add(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key == 0) return;
    VEK_ASSERT(in_map(key)); // an object that is not a memory block
    if (!in_map(key)) return;
    word_of(leaf_of(key, true), key).fetch_or(bit_of(key), std::memory_order_release);
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return;
    if (Leaf *leaf = leaf_of(key, false))
        word_of(leaf, key).fetch_and(~bit_of(key), std::memory_order_release);
}

bool liveobject_contains(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return false;
    Leaf *leaf = leaf_of(key, false);
    if (!leaf) return false;
    return (word_of(leaf, key).load(std::memory_order_acquire) & bit_of(key)) != 0;
}
