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

namespace {

// Every block, the first too, fills a large page and is aligned to one: the records of a big
// table cost few misses of the address cache, and a block is faulted in at once, not page by page
// while names are made (each fault of a small page costs more than the name). Blocks come from
// the heap, where the leak checker sees the objects bound to the names.
constexpr size_t kBlockBytes = kLargePage;
// A slot holds a record's address in its low 48 bits and the top 16 bits of the record's hash.
constexpr int kTagShift = 48;
constexpr uint64_t kAddressMask = (uint64_t{1} << kTagShift) - 1;
// A record's meta word is its hash with the text's length in the low 16 bits; the slot where
// the search starts comes from the bits above the length.
constexpr uint64_t kLengthMask = 0xFFFF;
constexpr int kSlotShift = 16;
// The low bits of a published slot array's address, free since it is page-aligned.
constexpr uintptr_t kSizeBits = 63;

constexpr size_t aligned_text(size_t length) {
    return (length + 1 + 7) & ~size_t{7};
}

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

// The high and low halves of the full product, folded: every input bit reaches most output bits.
uint64_t fold_multiply(uint64_t a, uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

uint32_t load_half(const char *p) {
    uint32_t half;
    std::memcpy(&half, p, sizeof half);
    return half;
}

// The last 1 to 8 bytes, read without passing the end.
uint64_t load_tail(const char *p, size_t n) {
    if (n >= 4) return uint64_t{load_half(p)} << 32 | load_half(p + n - 4);
    return uint64_t{static_cast<unsigned char>(p[0])} << 16 |
           uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
           static_cast<unsigned char>(p[n - 1]);
}

// Equal texts of n bytes: a word at a time, then the last bytes (read as the hash reads them).
bool same_text(const char *a, const char *b, size_t n) {
    for (; n > 8; a += 8, b += 8, n -= 8)
        if (load_word(a) != load_word(b)) return false;
    return n == 0 || load_tail(a, n) == load_tail(b, n);
}

constexpr uint64_t kMixA = 0xa0761d6478bd642full;
constexpr uint64_t kMixB = 0xe7037ed1a0b428dbull;

// Sixteen bytes to a product, the last 1 to 16 bytes too; inlined into the lookups.
[[gnu::always_inline]] inline uint64_t name_hash(std::string_view text) {
    const char *p = text.data();
    size_t n = text.size();
    uint64_t h = kMixA ^ n;
    for (; n > 16; p += 16, n -= 16)
        h = fold_multiply(load_word(p) ^ kMixB, load_word(p + 8) ^ h);
    uint64_t first = n > 8 ? load_word(p) : n ? load_tail(p, n) : 0;
    uint64_t second = n > 8 ? load_tail(p + 8, n - 8) : 0;
    return fold_multiply(fold_multiply(first ^ kMixB, second ^ h) ^ kMixA, kMixB);
}

} // namespace

struct SymbolIndex::Record {
    t_symbol sym;
    uint64_t meta;

    char *text() { return reinterpret_cast<char *>(this + 1); }
    size_t bytes() const { return sizeof(Record) + aligned_text(meta & kLengthMask); }
};

// The slots are plain words read and written atomically, so that fresh zeroed pages are empty
// slots without a pass that writes them. The array is page-aligned: one published word holds
// its address and the power of two of its size, so a reader needs one load to have both.
struct SymbolIndex::Slots {
    uint64_t *slot;
    size_t mask;

    static Slots of(uintptr_t word) {
        return {reinterpret_cast<uint64_t *>(word & ~kSizeBits),
                (size_t{1} << (word & kSizeBits)) - 1};
    }
    uintptr_t word() const {
        return reinterpret_cast<uintptr_t>(slot) |
               static_cast<uintptr_t>(std::countr_zero(capacity()));
    }
    size_t capacity() const { return mask + 1; }
    size_t bytes() const { return capacity() * sizeof(uint64_t); }
    size_t first(uint64_t meta) const { return (meta >> kSlotShift) & mask; }
    uint64_t load(size_t i, std::memory_order order) const {
        return std::atomic_ref<uint64_t>(slot[i]).load(order);
    }

    // Empty slots for a power of two count; a null array when memory is exhausted.
    static Slots make(size_t count) {
        size_t bytes = count * sizeof(uint64_t);
        return {static_cast<uint64_t *>(posted_if_null(pages_new(bytes), bytes)), count - 1};
    }

    // The record of the name, or null at the first empty slot.
    Record *find(std::string_view name, uint64_t meta) const {
        const uint64_t tag = meta >> kTagShift;
        for (size_t i = first(meta);; i = (i + 1) & mask) {
            uint64_t entry = load(i, std::memory_order_acquire);
            if (!entry) return nullptr;
            if (entry >> kTagShift != tag) continue;
            auto *r = reinterpret_cast<Record *>(entry & kAddressMask);
            if (r->meta == meta && same_text(r->text(), name.data(), name.size())) return r;
        }
    }

    // Stores a record that is not in the index yet, with the order given for the store.
    void place(Record *r, std::memory_order order) const {
        size_t i = first(r->meta);
        while (load(i, std::memory_order_relaxed))
            i = (i + 1) & mask;
        uint64_t tag = r->meta >> kTagShift << kTagShift;
        std::atomic_ref<uint64_t>(slot[i]).store(reinterpret_cast<uintptr_t>(r) | tag, order);
    }
};

uint64_t symbol_name_hash(std::string_view text) {
    return name_hash(text);
}

SymbolIndex::SymbolIndex(Hash hash, size_t firstSlots)
    : hash_(hash), firstSlots_(std::bit_ceil(std::max<size_t>(firstSlots, 2))), slots_(0) {}

SymbolIndex::~SymbolIndex() {
    retired_.push_back(slots_.load());
    for (uintptr_t word : retired_)
        if (word) pages_free(Slots::of(word).slot, Slots::of(word).bytes());
    for (const Block &b : blocks_)
        std::free(b.bytes);
}

[[gnu::always_inline]] inline uint64_t SymbolIndex::meta(std::string_view name) const {
    return ((hash_ ? hash_(name) : name_hash(name)) & ~kLengthMask) | name.size();
}

// A miss in an index that a growth has replaced since may only mean that its slots were given
// back: the search is made again in the new one.
t_symbol *SymbolIndex::find(std::string_view name) const {
    if (name.size() > kMaxNameLength) return nullptr;
    uint64_t m = meta(name);
    for (uintptr_t word = slots_.load(std::memory_order_acquire); word;) {
        if (Record *r = Slots::of(word).find(name, m)) return &r->sym;
        uintptr_t now = slots_.load(std::memory_order_acquire);
        if (now == word) break;
        word = now;
    }
    return nullptr;
}

t_symbol *SymbolIndex::intern(std::string_view name) {
    if (name.size() > kMaxNameLength) return nullptr;
    uint64_t m = meta(name);
    if (uintptr_t word = slots_.load(std::memory_order_acquire))
        if (Record *r = Slots::of(word).find(name, m)) return &r->sym;
    return make(name, m);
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
