// symbol_internal.h: symbol-table services for the runtime itself: hashing, the index of the
// dynamic symbols, statistics and the reuse of unique names.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/host/symbol.h"
#include "vek_types.h"

// Hash of the first eight characters of a name, each taken as a signed byte.
t_atom_ulong symbol_hash(std::string_view text);
// Slot of the static table where the search for a name of this hash starts.
t_atom_ulong symbol_static_slot(t_atom_ulong hash);
// Hash of a whole name, the dynamic symbols' index key.
uint64_t symbol_name_hash(std::string_view text);

// The dynamic symbols. Each record (the symbol, its name's hash and length, then its text) is
// carved in order from big blocks kept for good, so a pointer to it stays valid. An
// open-addressed index finds it: readers search it without a lock (a slot holds the record's
// address and a tag of its hash, so a mismatch costs no dereference); only making a record
// locks. A growth builds a larger index by walking the blocks and publishes it; an older index
// stays readable for the readers still in it, but its slots' memory is given back.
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
    t_symbol *make(std::string_view name, uint64_t meta);
    Record *carve(size_t bytes);
    bool make_room();
    void place_all(const Slots &slots) const;

    Hash hash_;
    size_t firstSlots_;
    std::atomic<uintptr_t> slots_;   // the published index (see Slots), 0 before the first name
    std::vector<uintptr_t> retired_; // older indexes, read as empty by readers still in them
    std::vector<Block> blocks_;
    size_t count_ = 0;
    std::mutex lock_;
};

// True when the name is "u" followed by exactly nine decimal digits.
bool symbol_is_unique_name(const t_symbol *s);
// Queues a unique name given up by registration; symbol_unique hands it out again later.
void symbol_unique_giveback(t_symbol *s);
// Empties the queue of given-up names (tests start from a known state with it).
void symbol_unique_clear_reuse();
