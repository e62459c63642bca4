// live-object registry: the addresses of every allocated object, as one byte per 16 bytes of
// address in a three-level address map (lock-free, and dense, so that checking an object made
// beside the last one checked costs no cache miss). A byte of its own lets an object enter and
// leave by a plain store, with no locked instruction. Objects are memory blocks, 16-byte aligned
// and below 2^48, so every object has its byte; no other address is ever live.
#include "runtime/core/liveobjects_internal.h"

#include "runtime/core/debugcheck_internal.h"

#include <atomic>
#include <cstdint>

namespace {

// The address map: a root entry per 4 GB, a node entry per 64 KB, a byte per 16 bytes.
constexpr unsigned kSlotShift = 4;
constexpr unsigned kLeafShift = 16;
constexpr unsigned kNodeShift = 32;
constexpr unsigned kAddressBits = 48;
constexpr size_t kRoots = size_t(1) << (kAddressBits - kNodeShift);
constexpr size_t kLeavesPerNode = size_t(1) << (kNodeShift - kLeafShift);
constexpr size_t kSlotsPerLeaf = size_t(1) << (kLeafShift - kSlotShift);

struct Leaf {
    std::atomic<uint8_t> live[kSlotsPerLeaf] = {};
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

std::atomic<uint8_t> &slot_of(Leaf *leaf, uintptr_t key) {
    return leaf->live[(key & ((uintptr_t(1) << kLeafShift) - 1)) >> kSlotShift];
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
    slot_of(leaf_of(key, true), key).store(1, std::memory_order_release);
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return;
    if (Leaf *leaf = leaf_of(key, false)) slot_of(leaf, key).store(0, std::memory_order_release);
}

bool liveobject_contains(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return false;
    Leaf *leaf = leaf_of(key, false);
    if (!leaf) return false;
    return slot_of(leaf, key).load(std::memory_order_acquire) != 0;
}
