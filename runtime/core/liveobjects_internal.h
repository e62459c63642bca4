// live-object registry: every object from its allocation until it is freed, so that validity
// checks never read the memory of an object that may be gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/host/liveobjects.h"

// What the registry's mark of a live object holds: it is live, and whether its block ends in
// room for the links of a box object (see object_linkroom). Zero: not live.
enum : uint8_t { LIVEOBJECT_PLAIN = 1, LIVEOBJECT_LINKROOM = 2 };

// Where the registry keeps one address's mark: two bits of a byte shared with three neighbours,
// so every change is a locked update of those two bits only.
struct LiveSlot {
    std::atomic<uint8_t> *byte = nullptr; // null where no object was ever entered
    uint8_t shift = 0;

    explicit operator bool() const { return byte != nullptr; }
    // The mark, or 0.
    uint8_t mark() const { return (byte->load(std::memory_order_acquire) >> shift) & 3; }
    // Puts mark in place of what the two bits held; published with release order, so that a
    // reader that sees the mark sees the object's header written before. Only the thread that
    // makes or frees the object changes its bits: they are mostly clear, and set by one or.
    void set(uint8_t mark) const {
        const auto ours = static_cast<uint8_t>(3u << shift);
        if (byte->load(std::memory_order_relaxed) & ours)
            byte->fetch_and(static_cast<uint8_t>(~ours), std::memory_order_relaxed);
        byte->fetch_or(static_cast<uint8_t>(unsigned(mark) << shift), std::memory_order_release);
    }
    void clear() const {
        byte->fetch_and(static_cast<uint8_t>(~(3u << shift)), std::memory_order_release);
    }
};

// The registry's map holds two bits per 16 bytes of address, in leaves of 64 KB of address
// each. Each thread remembers the map's entry for the span it last asked about; objects made
// and freed together mostly share a span, and the calls below find its leaf without a call.
namespace liveobjects_detail {
constexpr unsigned kSlotShift = 4;
constexpr unsigned kLeafShift = 16;
constexpr unsigned kMarkBits = 2;
constexpr unsigned kMarksPerByteShift = 2; // four marks a byte
// A map entry holds its leaf's address, with this bit set while the leaf's page is given back.
constexpr uintptr_t kReleased = 1;
struct SpanCache {
    uintptr_t span = ~uintptr_t(0);
    std::atomic<uintptr_t> *entry = nullptr;
};
extern constinit thread_local SpanCache t_span;

// The place of key's mark in the leaf at leaf.
inline LiveSlot slot_in(uintptr_t leaf, uintptr_t key) {
    uintptr_t index = (key & ((uintptr_t(1) << kLeafShift) - 1)) >> kSlotShift;
    auto *bytes = reinterpret_cast<std::atomic<uint8_t> *>(leaf);
    constexpr uintptr_t within = (uintptr_t(1) << kMarksPerByteShift) - 1;
    return {bytes + (index >> kMarksPerByteShift),
            static_cast<uint8_t>((index & within) * kMarkBits)};
}

// The mark of key in the leaf of the remembered span when that leaf is in use, else none.
inline LiveSlot cached_slot(uintptr_t key) {
    const SpanCache &cache = t_span;
    if ((key & ((uintptr_t(1) << kSlotShift) - 1)) != 0 || (key >> kLeafShift) != cache.span)
        return {};
    uintptr_t leaf = cache.entry->load(std::memory_order_acquire);
    if (!leaf || (leaf & kReleased)) return {};
    return slot_in(leaf, key);
}
} // namespace liveobjects_detail

bool liveobject_add_slow(const void *x, uint8_t mark);
LiveSlot liveobject_slot_slow(const void *x);

// Enters an object with its mark (nonzero); called once its header is written. False when the
// registry has no room for it: the object cannot be used.
inline bool liveobject_add(const void *x, uint8_t mark = LIVEOBJECT_PLAIN) {
    LiveSlot slot = liveobjects_detail::cached_slot(reinterpret_cast<uintptr_t>(x));
    if (!slot) return liveobject_add_slow(x, mark);
    slot.set(mark);
    return true;
}
// Takes the object out; called before its memory is freed.
void liveobject_remove(const void *x);
// The place of x's mark (not zero while x is live), or none where no object was ever entered.
// It stays in place while x is live, so that a free that found x live takes it out by clearing
// it, with no second walk of the map.
inline LiveSlot liveobject_slot(const void *x) {
    LiveSlot slot = liveobjects_detail::cached_slot(reinterpret_cast<uintptr_t>(x));
    return slot ? slot : liveobject_slot_slow(x);
}
// The mark x was entered with, or 0 when x is not a live object.
inline uint8_t liveobject_mark(const void *x) {
    LiveSlot slot = liveobject_slot(x);
    return slot ? slot.mark() : 0;
}
// Gives back the registry's memory for the addresses of the range, whose objects are all gone
// and where none is made until this returns.
void liveobject_forget(const void *start, size_t bytes);
// The bytes the registry's map of addresses holds now.
size_t liveobject_mapbytes();
