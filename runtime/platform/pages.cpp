// pages: anonymous mappings; one of a large page or more is aligned to large pages and asks for
// them.
#include "runtime/platform/pages_internal.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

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

namespace {

// The state of the carving: the region pieces are cut from, and the parts of earlier regions
// no piece took (skipped for alignment, or left at the end). A large page brought in by a fault
// makes those resident too, so pages_carve_releaseunused hands them back.
struct Carving {
    std::mutex lock;
    char *region = nullptr;
    size_t left = 0;
    std::vector<std::pair<char *, size_t>> unused;
};

Carving &carving() {
    static Carving &c = *new Carving;
    return c;
}

void release_inner(char *p, size_t bytes) {
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

} // namespace

void *pages_carve(size_t bytes, size_t align) {
    Carving &c = carving();
    std::lock_guard<std::mutex> guard(c.lock);
    size_t skip = c.region ? (align - reinterpret_cast<uintptr_t>(c.region) % align) % align : 0;
    if (!c.region || skip + bytes > c.left) {
        if (c.region && c.left >= kPage) c.unused.emplace_back(c.region, c.left);
        c.region = static_cast<char *>(map_large(kLargePage));
        c.left = c.region ? kLargePage : 0;
        skip = 0;
        if (!c.region || bytes > c.left) return nullptr;
    }
    if (skip >= kPage) c.unused.emplace_back(c.region, skip);
    char *piece = c.region + skip;
    c.region = piece + bytes;
    c.left -= skip + bytes;
    return piece;
}

void pages_carve_releaseunused() {
    Carving &c = carving();
    std::lock_guard<std::mutex> guard(c.lock);
    for (const auto &[p, bytes] : c.unused)
        release_inner(p, bytes);
    c.unused.clear();
    if (c.region) release_inner(c.region, c.left);
}

void pages_trim_heap() {
    malloc_trim(0);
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
