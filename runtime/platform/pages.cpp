// pages: anonymous mappings; one of a large page or more is aligned to large pages and asks for
// them.
#include "runtime/platform/pages_internal.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace platform_pages {

namespace {

void *map(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Maps a large page more than asked and gives back the parts before and after the aligned range.
void *map_large(size_t bytes) {
    auto *raw = static_cast<char *>(map(bytes + kLargePage));
    if (!raw) return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~(kLargePage - 1);
    size_t head = start - reinterpret_cast<uintptr_t>(raw);
    if (head) munmap(raw, head);
    if (kLargePage - head) munmap(raw + head + bytes, kLargePage - head);
    madvise(raw + head, bytes, MADV_HUGEPAGE);
    return raw + head;
}

} // namespace

void *pages_new(size_t bytes) {
    if (bytes < kLargePage) return map(bytes);
    return map_large((bytes + kLargePage - 1) & ~(kLargePage - 1));
}

void *pages_carve(size_t bytes, size_t align) {
    static std::mutex &lock = *new std::mutex;
    static char *region = nullptr;
    static size_t left = 0;
    std::lock_guard<std::mutex> guard(lock);
    size_t skip = region ? (align - reinterpret_cast<uintptr_t>(region) % align) % align : 0;
    if (!region || skip + bytes > left) {
        region = static_cast<char *>(map_large(kLargePage));
        left = region ? kLargePage : 0;
        skip = 0;
        if (!region || bytes > left) return nullptr;
    }
    char *piece = region + skip;
    region = piece + bytes;
    left -= skip + bytes;
    return piece;
}

void pages_free(void *p, size_t bytes) {
    if (p) munmap(p, bytes < kLargePage ? bytes : (bytes + kLargePage - 1) & ~(kLargePage - 1));
}

void pages_prefer_large(void *p, size_t bytes) {
    bool whole = reinterpret_cast<uintptr_t>(p) % kLargePage == 0 && bytes % kLargePage == 0;
    if (p && bytes && whole) madvise(p, bytes, MADV_HUGEPAGE);
}

void pages_release(void *p, size_t bytes) {
    if (p) madvise(p, bytes, MADV_DONTNEED);
}

} // namespace platform_pages
