// live-object registry: the addresses of every allocated object, as a two-bit mark per 16 bytes
// of address in a three-level address map (lock-free to read and to mark, and dense, so that
// checking an object made beside the last one checked costs no cache miss). Four marks share a
// byte; an object enters and leaves by a locked update of its own two bits, which leaves its
// neighbours' marks as they are. Objects are memory blocks, 16-byte aligned and below 2^48, so
// every object has its mark; no other address is ever live.
//
// A leaf (the marks of 64 KB of address) is a quarter of a page, the page of four adjacent
// spans. A span whose objects are all gone (a block of carved pieces given back) is taken out
// of use, and once all four are, the page goes back to the system while readers still read
// zeros from it. Taking spans in and out of use takes a lock: it happens once per span and use.
#include "runtime/core/liveobjects_internal.h"

#include "runtime/core/debugcheck_internal.h"
#include "runtime/platform/pages_internal.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

constinit thread_local liveobjects_detail::SpanCache liveobjects_detail::t_span;

namespace {

using liveobjects_detail::kLeafShift;
using liveobjects_detail::kMarkBits;
using liveobjects_detail::kReleased;
using liveobjects_detail::kSlotShift;
using liveobjects_detail::SpanCache;
using liveobjects_detail::t_span;

// The address map: a root entry per 4 GB, a node entry per 64 KB, two bits per 16 bytes.
constexpr unsigned kNodeShift = 32;
constexpr unsigned kAddressBits = 48;
constexpr size_t kRoots = size_t(1) << (kAddressBits - kNodeShift);
constexpr size_t kLeavesPerNode = size_t(1) << (kNodeShift - kLeafShift);
constexpr size_t kLeafBytes = (size_t(1) << (kLeafShift - kSlotShift)) * kMarkBits / 8;
constexpr uintptr_t kLeafSpan = uintptr_t(1) << kLeafShift;
// The leaves of a page: adjacent spans, their entries adjacent in the node.
constexpr size_t kPageBytes = 4096;
constexpr size_t kLeavesPerPage = kPageBytes / kLeafBytes;
static_assert(kLeavesPerPage * kLeafBytes == kPageBytes && kLeavesPerNode % kLeavesPerPage == 0);

// A node's entry holds its leaf's address, with kReleased set while the span is out of use (it
// reads as zeros until an object enters it again).
struct Node {
    std::atomic<uintptr_t> leaves[kLeavesPerNode] = {};
};

// Nodes and pages, once made, stay for the life of the process.
std::atomic<Node *> roots[kRoots];
// Bytes of the pages in use (some span of theirs in use).
std::atomic<size_t> page_bytes{0};
// Held while spans are taken in and out of use, so that a page goes back only while all its
// spans are out.
std::mutex &leaves_lock = *new std::mutex;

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

// The entries of the page that the entry's leaf shares.
std::atomic<uintptr_t> *page_entries(std::atomic<uintptr_t> *entry, Node *node) {
    auto index = static_cast<size_t>(entry - node->leaves);
    return node->leaves + (index & ~(kLeavesPerPage - 1));
}

bool page_out_of_use(const std::atomic<uintptr_t> *entries) {
    for (size_t i = 0; i < kLeavesPerPage; ++i)
        if (!(entries[i].load(std::memory_order_relaxed) & kReleased)) return false;
    return true;
}

// Makes the page of the entry's span; its other spans start out of use. Under leaves_lock.
uintptr_t page_made(std::atomic<uintptr_t> *entry, std::atomic<uintptr_t> *entries) {
    void *page = platform_pages::pages_new(kPageBytes);
    if (!page) return 0;
    auto first = reinterpret_cast<uintptr_t>(page);
    for (size_t i = 0; i < kLeavesPerPage; ++i) {
        uintptr_t leaf = first + i * kLeafBytes;
        entries[i].store(entries + i == entry ? leaf : leaf | kReleased, std::memory_order_release);
    }
    page_bytes.fetch_add(kPageBytes, std::memory_order_relaxed);
    return entry->load(std::memory_order_relaxed);
}

// The leaf of the entry, made or taken back into use; 0 when the system has no page left.
uintptr_t leaf_made(std::atomic<uintptr_t> *entry, Node *node) {
    std::lock_guard<std::mutex> guard(leaves_lock);
    uintptr_t present = entry->load(std::memory_order_acquire);
    std::atomic<uintptr_t> *entries = page_entries(entry, node);
    if (!present) return page_made(entry, entries);
    if (!(present & kReleased)) return present;
    if (page_out_of_use(entries)) page_bytes.fetch_add(kPageBytes, std::memory_order_relaxed);
    entry->store(present & ~kReleased, std::memory_order_release);
    return present & ~kReleased;
}

// Takes the entry's span out of use, and gives back its page when that was the last in use.
void leaf_release(std::atomic<uintptr_t> *entry, Node *node) {
    std::lock_guard<std::mutex> guard(leaves_lock);
    uintptr_t present = entry->load(std::memory_order_acquire);
    if (!present || (present & kReleased)) return;
    entry->store(present | kReleased, std::memory_order_release);
    std::atomic<uintptr_t> *entries = page_entries(entry, node);
    if (!page_out_of_use(entries)) return;
    uintptr_t page = entries[0].load(std::memory_order_relaxed) & ~kReleased;
    platform_pages::pages_release(reinterpret_cast<void *>(page), kPageBytes);
    page_bytes.fetch_sub(kPageBytes, std::memory_order_relaxed);
}

std::atomic<uintptr_t> *entry_of(Node *node, uintptr_t key) {
    return &node->leaves[(key >> kLeafShift) & (kLeavesPerNode - 1)];
}

Node *node_of(uintptr_t key, bool make) {
    std::atomic<Node *> &root = roots[key >> kNodeShift];
    return make ? node_made(root) : root.load(std::memory_order_acquire);
}

// The entry of the leaf holding key's mark, its node made when make is set; null when there is
// none.
std::atomic<uintptr_t> *find_entry(uintptr_t key, bool make) {
    Node *node = node_of(key, make);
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

// The leaf of key's span (in use or not), or 0 where none was ever made.
uintptr_t leaf_of(uintptr_t key) {
    std::atomic<uintptr_t> *entry = cached_entry(key, false);
    return entry ? entry->load(std::memory_order_acquire) & ~kReleased : 0;
}

} // namespace

bool liveobject_add_slow(const void *x, uint8_t mark) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (key == 0) return true;
    VEK_ASSERT(in_map(key)); // an object that is not a memory block
    if (!in_map(key)) return false;
    std::atomic<uintptr_t> *entry = cached_entry(key, true);
    if (!entry) return false;
    // Mostly the leaf is there and in use: no lock to make it.
    uintptr_t leaf = entry->load(std::memory_order_acquire);
    if (!leaf || (leaf & kReleased)) leaf = leaf_made(entry, node_of(key, false));
    if (!leaf) return false;
    liveobjects_detail::slot_in(leaf, key).set(mark);
    return true;
}

void liveobject_remove(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return;
    uintptr_t leaf = leaf_of(key);
    if (!leaf) return;
    // A mark already clear is left unwritten: the page of a span out of use may be given back.
    if (LiveSlot slot = liveobjects_detail::slot_in(leaf, key); slot.mark()) slot.clear();
}

LiveSlot liveobject_slot_slow(const void *x) {
    auto key = reinterpret_cast<uintptr_t>(x);
    if (!in_map(key)) return {};
    uintptr_t leaf = leaf_of(key);
    return leaf ? liveobjects_detail::slot_in(leaf, key) : LiveSlot{};
}

bool liveobject_contains(const void *x) {
    LiveSlot slot = liveobject_slot(x);
    return slot && slot.mark() != 0;
}

void liveobject_forget(const void *start, size_t bytes) {
    auto from = (reinterpret_cast<uintptr_t>(start) + kLeafSpan - 1) & ~(kLeafSpan - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t key = from; key + kLeafSpan <= end && (key >> kAddressBits) == 0;
         key += kLeafSpan)
        if (Node *node = node_of(key, false)) leaf_release(entry_of(node, key), node);
}

size_t liveobject_mapbytes() {
    return page_bytes.load(std::memory_order_relaxed);
}
