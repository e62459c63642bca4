// symbol index: the dynamic symbols' records, carved in order from blocks kept for good, and the
// open-addressed index that finds them without a lock.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "vek_post.h"
#include "runtime/core/symbol_internal.h"
#include "runtime/platform/pages_internal.h"

using platform_pages::kLargePage;
using platform_pages::pages_free;
using platform_pages::pages_new;
using platform_pages::pages_prefer_large;
using platform_pages::pages_release;
using namespace symbol_index_detail;

namespace {

// Every block, the first too, fills a large page and is aligned to one: the records of a big
// table cost few misses of the address cache, and a block is faulted in at once, not page by page
// while names are made (each fault of a small page costs more than the name). Blocks come from
// the heap, where the leak checker sees the objects bound to the names.
constexpr size_t kBlockBytes = kLargePage;

// The message of a failed allocation, as the allocator posts it.
void *posted_if_null(void *p, size_t bytes) {
    if (!p)
        cpost("sysmem_newptr: unable to allocate block of size %ld!\n", static_cast<long>(bytes));
    return p;
}

char *block_new(size_t bytes) {
    void *p = posted_if_null(std::aligned_alloc(kLargePage, bytes), bytes);
    pages_prefer_large(p, bytes);
    return static_cast<char *>(p);
}

} // namespace

SymbolIndex::Slots SymbolIndex::Slots::make(size_t count) {
    size_t bytes = count * sizeof(uint64_t);
    return {static_cast<uint64_t *>(posted_if_null(pages_new(bytes), bytes)), count - 1};
}

uint64_t symbol_name_hash(std::string_view text) {
    return name_hash(text);
}

// The cache of recent records comes in fresh zeroed pages: empty slots, faulted in as used.
SymbolIndex::SymbolIndex(Hash hash, size_t firstSlots)
    : hash_(hash), firstSlots_(std::bit_ceil(std::max<size_t>(firstSlots, 2))), slots_(0),
      recent_(static_cast<uint64_t *>(pages_new(kRecentBytes))) {}

SymbolIndex::~SymbolIndex() {
    if (recent_) pages_free(recent_, kRecentBytes);
    retired_.push_back(slots_.load());
    for (uintptr_t word : retired_)
        if (word) pages_free(Slots::of(word).slot, Slots::of(word).bytes());
    for (const Block &b : blocks_)
        std::free(b.bytes);
}

size_t SymbolIndex::count() {
    std::lock_guard guard(lock_);
    return count_;
}

t_symbol *SymbolIndex::make(std::string_view name, uint64_t meta) {
    std::lock_guard guard(lock_);
    uintptr_t word = slots_.load(std::memory_order_relaxed);
    if (Record *r = word ? Slots::of(word).find(name, meta) : nullptr)
        return &r->sym; // made meanwhile
    if (!make_room()) return nullptr;
    Record *r = carve(sizeof(Record) + aligned_text(name.size()));
    if (!r) return nullptr;
    r->sym.s_name = r->text();
    r->sym.s_thing = nullptr;
    r->meta = meta;
    std::memcpy(r->text(), name.data(), name.size());
    r->text()[name.size()] = '\0';
    // Released after the record and its text, so a reader that sees the slot sees them.
    Slots::of(slots_.load(std::memory_order_relaxed)).place(r, std::memory_order_release);
    remember(r);
    ++count_;
    return &r->sym;
}

SymbolIndex::Record *SymbolIndex::carve(size_t bytes) {
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        char *fresh = block_new(kBlockBytes);
        if (!fresh) return nullptr;
        if (reinterpret_cast<uintptr_t>(fresh) + kBlockBytes > kAddressMask) {
            std::free(fresh); // beyond the addresses a slot can hold beside its tag
            return nullptr;
        }
        blocks_.push_back({fresh, kBlockBytes, 0});
    }
    Block &b = blocks_.back();
    auto *r = static_cast<Record *>(static_cast<void *>(b.bytes + b.used));
    b.used += bytes;
    return r;
}

// Places every record, walking the blocks in order. The slots of a batch of records are fetched
// into the cache together before any is written, since they lie far apart in a big index.
void SymbolIndex::place_all(const Slots &slots) const {
    constexpr size_t kBatch = 32;
    Record *batch[kBatch];
    size_t waiting = 0;
    auto place_batch = [&] {
        for (size_t i = 0; i < waiting; ++i)
            slots.place(batch[i], std::memory_order_relaxed);
        waiting = 0;
    };
    for (const Block &b : blocks_)
        for (size_t at = 0; at < b.used;) {
            if (waiting == kBatch) place_batch();
            auto *r = static_cast<Record *>(static_cast<void *>(b.bytes + at));
            __builtin_prefetch(&slots.slot[slots.first(r->meta)], 1);
            batch[waiting++] = r;
            at += r->bytes();
        }
    place_batch();
}

// At most three quarters of the slots are used. A growth places every record in an index twice
// the size, publishes it and gives the old slots' memory back (their readers then miss, and
// look again).
bool SymbolIndex::make_room() {
    uintptr_t word = slots_.load(std::memory_order_relaxed);
    Slots old = Slots::of(word);
    if (word && (count_ + 1) * 4 <= old.capacity() * 3) return true;
    Slots grown = Slots::make(word ? old.capacity() * 2 : firstSlots_);
    if (!grown.slot) return false;
    place_all(grown);
    slots_.store(grown.word(), std::memory_order_release);
    if (!word) return true;
    pages_release(old.slot, old.bytes());
    retired_.push_back(word);
    return true;
}
