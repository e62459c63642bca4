// live-object registry: every object from its allocation until it is freed, so that validity
// checks never read the memory of an object that may be gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/host/liveobjects.h"

// The registry's map holds a byte per 16 bytes of address, in leaves of 64 KB of address each.
// Each thread remembers the map's entry for the span it last asked about; objects made and
// freed together mostly share a span, and the calls below find its leaf without a call.
namespace liveobjects_detail {
constexpr unsigned kSlotShift = 4;
constexpr unsigned kLeafShift = 16;
// A map entry holds its leaf's address, with this bit set while the leaf's page is given back.
constexpr uintptr_t kReleased = 1;
struct SpanCache {
    uintptr_t span = ~uintptr_t(0);
    std::atomic<uintptr_t> *entry = nullptr;
};
extern constinit thread_local SpanCache t_span;

// The byte of key in the leaf of the remembered span when that leaf is in use, else null.
inline std::atomic<uint8_t> *cached_slot(uintptr_t key) {
    const SpanCache &cache = t_span;
    if ((key & ((uintptr_t(1) << kSlotShift) - 1)) != 0 || (key >> kLeafShift) != cache.span)
        return nullptr;
    uintptr_t leaf = cache.entry->load(std::memory_order_acquire);
    if (!leaf || (leaf & kReleased)) return nullptr;
    return reinterpret_cast<std::atomic<uint8_t> *>(leaf) +
           ((key & ((uintptr_t(1) << kLeafShift) - 1)) >> kSlotShift);
}
} // namespace liveobjects_detail

bool liveobject_add_slow(const void *x, uint8_t mark);
std::atomic<uint8_t> *liveobject_slot_slow(const void *x);

// What the registry's byte of a live object holds: it is live, and whether its block ends in
// room for the links of a box object (see object_linkroom).
enum : uint8_t { LIVEOBJECT_PLAIN = 1, LIVEOBJECT_LINKROOM = 2 };

// Enters an object with its mark (nonzero); called once its header is written. False when the
// registry has no room for it: the object cannot be used.
inline bool liveobject_add(const void *x, uint8_t mark = LIVEOBJECT_PLAIN) {
    auto *slot = liveobjects_detail::cached_slot(reinterpret_cast<uintptr_t>(x));
    if (!slot) return liveobject_add_slow(x, mark);
    slot->store(mark, std::memory_order_release);
    return true;
}
// Takes the object out; called before its memory is freed.
void liveobject_remove(const void *x);
// The registry's byte of x (not zero while x is live), or null where no object was ever entered.
// It stays in place while x is live, so that a free that found x live takes it out by a store.
inline std::atomic<uint8_t> *liveobject_slot(const void *x) {
    auto *slot = liveobjects_detail::cached_slot(reinterpret_cast<uintptr_t>(x));
    return slot ? slot : liveobject_slot_slow(x);
}
// The mark x was entered with, or 0 when x is not a live object.
inline uint8_t liveobject_mark(const void *x) {
    std::atomic<uint8_t> *slot = liveobject_slot(x);
    return slot ? slot->load(std::memory_order_acquire) : 0;
}
// Gives back the registry's memory for the addresses of the range, whose objects are all gone
// and where none is made until this returns.
void liveobject_forget(const void *start, size_t bytes);
// The bytes the registry's map of addresses holds now.
size_t liveobject_mapbytes();
