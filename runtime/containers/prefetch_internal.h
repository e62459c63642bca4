// prefetch_internal.h: asking for the memory of the next value of a container before it is
// walked, for the containers that free what they hold.
#pragma once

#include <cstdint>

// A document's values are made one after another, each container after what it holds, so the
// memory of the value after `current` (the records of its whole subtree) mostly lies between the
// two records, the next one's own ending a little past its start. Fetching that span while
// `current` is freed turns the walk's chain of cache misses into one stream. A span that runs
// backwards or is too long says the values were not made that way, and nothing is fetched.
inline void prefetch_following(const void *current, const void *next) {
    constexpr uintptr_t kLine = 64;
    constexpr uintptr_t kRecordTail = 256; // the next record itself and its first block
    constexpr uintptr_t kLongestSpan = 8192;
    auto from = reinterpret_cast<uintptr_t>(current);
    auto to = reinterpret_cast<uintptr_t>(next) + kRecordTail;
    if (!current || !next || from >= to || to - from > kLongestSpan) return;
    for (uintptr_t p = from & ~(kLine - 1); p < to; p += kLine)
        __builtin_prefetch(reinterpret_cast<const void *>(p));
}
