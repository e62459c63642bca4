// live-object registry: the addresses of every allocated object, as one byte per 16 bytes of
// address in a three-level address map (lock-free, and dense, so that checking an object made
// beside the last one checked costs no cache miss). A byte of its own lets an object enter and
// leave by a plain store, with no locked instruction. Objects are memory blocks, 16-byte aligned
// and below 2^48, so every object has its byte; no other address is ever live.
//
// A leaf is a page of its own, so that the leaf of a range whose objects are all gone (a block
// of carved pieces given back) can go back to the system while readers still read zeros from it.
#include "runtime/core/liveobjects_internal.h"

#include "runtime/core/debugcheck_internal.h"
#include "runtime/platform/pages_internal.h"

#include <atomic>
#include <cstdint>
#include <new>

constinit thread_local liveobjects_detail::SpanCache liveobjects_detail::t_span;

namespace {

using liveobjects_detail::kLeafShift;
using liveobjects_detail::kReleased;
using liveobjects_detail::kSlotShift;
using liveobjects_detail::SpanCache;
using liveobjects_detail::t_span;

// The address map: a root entry per 4 GB, a node entry per 64 KB, a byte per 16 bytes.
constexpr unsigned kNodeShift = 32;
constexpr unsigned kAddressBits = 48;
constexpr size_t kRoots = size_t(1) << (kAddressBits - kNodeShift);
constexpr size_t kLeavesPerNode = size_t(1) << (kNodeShift - kLeafShift);
constexpr size_t kSlotsPerLeaf = size_t(1) << (kLeafShift - kSlotShift);
constexpr uintptr_t kLeafSpan = uintptr_t(1) << kLeafShift;

struct Leaf {
    std::atomic<uint8_t> live[kSlotsPerLeaf];
};

// A node's entry holds its leaf's address, with kReleased set while the leaf's page is given
// back (it reads as zeros until an object enters it again).
struct Node {
    std::atomic<uintptr_t> leaves[kLeavesPerNode] = {};
};

// Nodes and leaves, once made, stay for the life of the process.
std::atomic<Node *> roots[kRoots];
// Bytes of the leaves whose pages are in use.
std::atomic<size_t> leaf_bytes{0};

bool in_map(uintptr_t key) {
    return (key & ((uintptr_t(1) << kSlotShift) - 1)) == 0 && (key >> kAddressBits) == 0;
}

Node *node_made(std::atomic<Node *> &slot) {
    Node *present = slot.load(std::memory_order_acquire);
    if (present) return present;
    auto *fresh = new (std::nothrow) Node;
    if (!fresh) return nullptr;
    if (slot.compare_exchange_strong(present, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return present;
}

// The leaf of the entry, made or taken back into use; null when the system has no page left.
Leaf *leaf_made(std::atomic<uintptr_t> &entry) {
    uintptr_t present = entry.load(std::memory_order_acquire);
    while (present & kReleased)
        if (entry.compare_exchange_weak(present, present & ~kReleased, std::memory_order_acq_rel)) {
            leaf_bytes.fetch_add(sizeof(Leaf), std::memory_order_relaxed);
            return reinterpret_cast<Leaf *>(present & ~kReleased);
        }
    if (present) return reinterpret_cast<Leaf *>(present);
    void *page = platform_pages::pages_new(sizeof(Leaf));
    if (!page) return nullptr;
    auto fresh = reinterpret_cast<uintptr_t>(page);
    if (!entry.compare_exchange_strong(present, fresh, std::memory_order_acq_rel)) {
        platform_pages::pages_free(page, sizeof(Leaf));
        return leaf_made(entry);
    }
    leaf_bytes.fetch_add(sizeof(Leaf), std::memory_order_relaxed);
    return reinterpret_cast<Leaf *>(fresh);
}

std::atomic<uintptr_t> *entry_of(Node *node, uintptr_t key) {
    return &node->leaves[(key >> kLeafShift) & (kLeavesPerNode - 1)];
}

// The entry of the leaf holding key's byte, its node made when make is set; null when there is
// none.
std::atomic<uintptr_t> *find_entry(uintptr_t key, bool make) {
    std::atomic<Node *> &root = roots[key >> kNodeShift];
    Node *node = make ? node_made(root) : root.load(std::memory_order_acquire);
    return node ? entry_of(node, key) : nullptr;
}

// The entry of the 64 KB span last asked about on this thread (t_span). An entry's place never
// changes once its node exists, so the remembered one stays right.
std::atomic<uintptr_t> *cached_entry(uintptr_t key, bool make) {
    SpanCache &cache = t_span;
    uintptr_t span = key >> kLeafShift;
    if (span == cache.span) return cache.entry;
    std::atomic<uintptr_t> *entry = find_entry(key, make);
    if (entry) cache = SpanCache{span, entry};
    return entry;
}

Leaf *leaf_of(uintptr_t key) {
    std::atomic<uintptr_t> *entry = cached_entry(key, false);
    return entry ? reinterpret_cast<Leaf *>(entry->load(std::memory_order_acquire) & ~kReleased)
                 : nullptr;
}

std::atomic<uint8_t> &slot_of(Leaf *leaf, uintptr_t key) {
    return leaf->live[(key & (kLeafSpan - 1)) >> kSlotShift];
}

void leaf_release(std::atomic<uintptr_t> &entry) {
    uintptr_t present = entry.load(std::memory_order_acquire);
    if (!present || (present & kReleased)) return;
    platform_pages::pages_release(reinterpret_cast<void *>(present), sizeof(Leaf));
    entry.store(present | kReleased, std::memory_order_release);
    leaf_bytes.fetch_sub(sizeof(Leaf), std::memory_order_relaxed);
}

} // namespace

bool liveobject_add_slow(const void *x, uint8_t mark) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key == 0) return true;
    VEK_ASSERT(in_map(key)); // an object that is not a memory block
    if (!in_map(key)) return false;
    std::atomic<uintptr_t> *entry = cached_entry(key, true);
    if (!entry) return false;
    // Mostly the leaf is there and in use: no call to make it.
    uintptr_t present = entry->load(std::memory_order_acquire);
    Leaf *leaf =
        present && !(present & kReleased) ? reinterpret_cast<Leaf *>(present) : leaf_made(*entry);
    if (!leaf) return false;
    slot_of(leaf, key).store(mark, std::memory_order_release);
    return true;
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return;
    if (Leaf *leaf = leaf_of(key)) slot_of(leaf, key).store(0, std::memory_order_release);
}

std::atomic<uint8_t> *liveobject_slot_slow(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return nullptr;
    Leaf *leaf = leaf_of(key);
    return leaf ? &slot_of(leaf, key) : nullptr;
}

bool liveobject_contains(const void *x) {
    std::atomic<uint8_t> *slot = liveobject_slot(x);
    return slot && slot->load(std::memory_order_acquire) != 0;
}

void liveobject_forget(const void *start, size_t bytes) {
    auto from = (reinterpret_cast<uintptr_t>(start) + kLeafSpan - 1) & ~(kLeafSpan - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t key = from; key + kLeafSpan <= end && (key >> kAddressBits) == 0;
         key += kLeafSpan)
        if (std::atomic<uintptr_t> *entry = find_entry(key, false)) leaf_release(*entry);
}

size_t liveobject_mapbytes() {
    return leaf_bytes.load(std::memory_order_relaxed);
}
