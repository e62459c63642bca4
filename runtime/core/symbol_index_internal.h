// symbol_index_internal.h: the index of the dynamic symbols, with its read side (the records,
// the slots and the hash that places a name) inlined into the lookups of the symbol table.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/host/symbol.h"
#include "vek_types.h"

// The dynamic symbols. Each record (the symbol, its name's hash and length, then its text) is
// carved in order from big blocks kept for good, so a pointer to it stays valid. An
// open-addressed index finds it: readers search it without a lock (a slot holds the record's
// address and a tag of its hash, so a mismatch costs no dereference); only making a record
// locks. A growth builds a larger index by walking the blocks and publishes it; an older index
// stays readable for the readers still in it, but its slots' memory is given back. In front of
// the index, a small direct-mapped cache holds the records found or made lately: a run of names
// used again and again (the keys and texts of a file being read) is found in memory that stays in
// the processor's caches however large the index grows.
class SymbolIndex {
  public:
    using Hash = uint64_t (*)(std::string_view);
    static constexpr size_t kMaxNameLength = 0xFFFF;

    // A null hash is symbol_name_hash (called directly, so that it is inlined).
    explicit SymbolIndex(Hash hash = nullptr, size_t firstSlots = 1 << 12);
    ~SymbolIndex();
    SymbolIndex(const SymbolIndex &) = delete;
    SymbolIndex &operator=(const SymbolIndex &) = delete;

    // The symbol of the name (at most kMaxNameLength bytes), or null; takes no lock.
    t_symbol *find(std::string_view name) const;
    // The symbol of the name, made when absent; null when memory is exhausted.
    t_symbol *intern(std::string_view name);
    // Records made so far.
    size_t count();

  private:
    struct Record;
    struct Slots;
    struct Block {
        char *bytes;
        size_t size;
        size_t used;
    };

    uint64_t meta(std::string_view name) const;
    static Record *recent_match(const uint64_t *slot, std::string_view name, uint64_t meta);
    Record *recent(std::string_view name, uint64_t meta) const;
    void remember(const Record *r) const;
    t_symbol *make(std::string_view name, uint64_t meta);
    Record *carve(size_t bytes);
    bool make_room();
    void place_all(const Slots &slots) const;

    Hash hash_;
    size_t firstSlots_;
    std::atomic<uintptr_t> slots_; // the published index (see Slots), 0 before the first name
    uint64_t *recent_;             // kRecentSets pairs of slots as the index's; null without memory
    std::vector<uintptr_t> retired_; // older indexes, read as empty by readers still in them
    std::vector<Block> blocks_;
    size_t count_ = 0;
    std::mutex lock_;
};

namespace symbol_index_detail {

// A slot holds a record's address in its low 48 bits and the top 16 bits of the record's hash.
constexpr int kTagShift = 48;
constexpr uint64_t kAddressMask = (uint64_t{1} << kTagShift) - 1;
// A record's meta word is its hash with the text's length in the low 16 bits; the slot where
// the search starts comes from the bits above the length.
constexpr uint64_t kLengthMask = 0xFFFF;
constexpr int kSlotShift = 16;
// The low bits of a published slot array's address, free since it is page-aligned.
constexpr uintptr_t kSizeBits = 63;
// Sets of two slots of the cache of recent records: half a megabyte, which the processor's caches
// keep while names are used again and again.
constexpr size_t kRecentSets = size_t{1} << 15;
constexpr size_t kRecentBytes = kRecentSets * 2 * sizeof(uint64_t);

constexpr size_t aligned_text(size_t length) {
    return (length + 1 + 7) & ~size_t{7};
}

// The high and low halves of the full product, folded: every input bit reaches most output bits.
inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline uint32_t load_half(const char *p) {
    uint32_t half;
    std::memcpy(&half, p, sizeof half);
    return half;
}

// The last 1 to 8 bytes, read without passing the end.
inline uint64_t load_tail(const char *p, size_t n) {
    if (n >= 4) return uint64_t{load_half(p)} << 32 | load_half(p + n - 4);
    return uint64_t{static_cast<unsigned char>(p[0])} << 16 |
           uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
           static_cast<unsigned char>(p[n - 1]);
}

// Equal texts of n bytes: a word at a time, then the last bytes (read as the hash reads them).
inline bool same_text(const char *a, const char *b, size_t n) {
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

} // namespace symbol_index_detail

struct SymbolIndex::Record {
    t_symbol sym;
    uint64_t meta;

    char *text() { return reinterpret_cast<char *>(this + 1); }
    size_t bytes() const {
        return sizeof(Record) +
               symbol_index_detail::aligned_text(meta & symbol_index_detail::kLengthMask);
    }
};

// The slots are plain words read and written atomically, so that fresh zeroed pages are empty
// slots without a pass that writes them. The array is page-aligned: one published word holds
// its address and the power of two of its size, so a reader needs one load to have both.
struct SymbolIndex::Slots {
    uint64_t *slot;
    size_t mask;

    static Slots of(uintptr_t word) {
        return {reinterpret_cast<uint64_t *>(word & ~symbol_index_detail::kSizeBits),
                (size_t{1} << (word & symbol_index_detail::kSizeBits)) - 1};
    }
    uintptr_t word() const {
        return reinterpret_cast<uintptr_t>(slot) |
               static_cast<uintptr_t>(std::countr_zero(capacity()));
    }
    size_t capacity() const { return mask + 1; }
    size_t bytes() const { return capacity() * sizeof(uint64_t); }
    size_t first(uint64_t meta) const { return (meta >> symbol_index_detail::kSlotShift) & mask; }
    uint64_t load(size_t i, std::memory_order order) const {
        return std::atomic_ref<uint64_t>(slot[i]).load(order);
    }

    // Empty slots for a power of two count; a null array when memory is exhausted.
    static Slots make(size_t count);

    // The record of the name, or null at the first empty slot.
    Record *find(std::string_view name, uint64_t meta) const {
        const uint64_t tag = meta >> symbol_index_detail::kTagShift;
        for (size_t i = first(meta);; i = (i + 1) & mask) {
            uint64_t entry = load(i, std::memory_order_acquire);
            if (!entry) return nullptr;
            if (entry >> symbol_index_detail::kTagShift != tag) continue;
            auto *r = reinterpret_cast<Record *>(entry & symbol_index_detail::kAddressMask);
            if (r->meta == meta &&
                symbol_index_detail::same_text(r->text(), name.data(), name.size()))
                return r;
        }
    }

    // Stores a record that is not in the index yet, with the order given for the store.
    void place(Record *r, std::memory_order order) const {
        size_t i = first(r->meta);
        while (load(i, std::memory_order_relaxed))
            i = (i + 1) & mask;
        uint64_t tag = r->meta >> symbol_index_detail::kTagShift << symbol_index_detail::kTagShift;
        std::atomic_ref<uint64_t>(slot[i]).store(reinterpret_cast<uintptr_t>(r) | tag, order);
    }
};

[[gnu::always_inline]] inline uint64_t SymbolIndex::meta(std::string_view name) const {
    return ((hash_ ? hash_(name) : symbol_index_detail::name_hash(name)) &
            ~symbol_index_detail::kLengthMask) |
           name.size();
}

// The record of a slot of the cache of recent records when it is the name's, else null.
[[gnu::always_inline]] inline SymbolIndex::Record *
SymbolIndex::recent_match(const uint64_t *slot, std::string_view name, uint64_t meta) {
    using namespace symbol_index_detail;
    const uint64_t entry = std::atomic_ref<const uint64_t>(*slot).load(std::memory_order_acquire);
    if (!entry || entry >> kTagShift != meta >> kTagShift) return nullptr;
    auto *r = reinterpret_cast<Record *>(entry & kAddressMask);
    return r->meta == meta && same_text(r->text(), name.data(), name.size()) ? r : nullptr;
}

// The record of the name in the cache of recent records, or null: the two slots of its set, on
// one cache line. Records are never freed and each slot is written whole, so a slot another
// thread overwrites meanwhile only misses.
[[gnu::always_inline]] inline SymbolIndex::Record *SymbolIndex::recent(std::string_view name,
                                                                       uint64_t meta) const {
    using namespace symbol_index_detail;
    if (!recent_) return nullptr;
    const uint64_t *set = recent_ + 2 * ((meta >> kSlotShift) & (kRecentSets - 1));
    if (Record *r = recent_match(set, name, meta)) return r;
    return recent_match(set + 1, name, meta);
}

// Puts the record first in its set of the cache of recent records; the one that was first moves
// second, in place of the older one.
[[gnu::always_inline]] inline void SymbolIndex::remember(const Record *r) const {
    using namespace symbol_index_detail;
    if (!recent_) return;
    uint64_t *set = recent_ + 2 * ((r->meta >> kSlotShift) & (kRecentSets - 1));
    const uint64_t entry = reinterpret_cast<uintptr_t>(r) | (r->meta >> kTagShift << kTagShift);
    const uint64_t first = std::atomic_ref<uint64_t>(set[0]).load(std::memory_order_relaxed);
    if (first == entry) return;
    std::atomic_ref<uint64_t>(set[1]).store(first, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(set[0]).store(entry, std::memory_order_release);
}

// A miss in an index that a growth has replaced since may only mean that its slots were given
// back: the search is made again in the new one.
inline t_symbol *SymbolIndex::find(std::string_view name) const {
    if (name.size() > kMaxNameLength) return nullptr;
    uint64_t m = meta(name);
    if (Record *r = recent(name, m)) return &r->sym;
    for (uintptr_t word = slots_.load(std::memory_order_acquire); word;) {
        if (Record *r = Slots::of(word).find(name, m)) {
            remember(r);
            return &r->sym;
        }
        uintptr_t now = slots_.load(std::memory_order_acquire);
        if (now == word) break;
        word = now;
    }
    return nullptr;
}

inline t_symbol *SymbolIndex::intern(std::string_view name) {
    if (name.size() > kMaxNameLength) return nullptr;
    uint64_t m = meta(name);
    if (Record *r = recent(name, m)) return &r->sym;
    if (uintptr_t word = slots_.load(std::memory_order_acquire))
        if (Record *r = Slots::of(word).find(name, m)) {
            remember(r);
            return &r->sym;
        }
    return make(name, m);
}
