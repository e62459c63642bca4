// ptrtable.h: a table of values under keys that are addresses of records of at least 16 bytes
// (symbols, objects), found with one hash and mostly one cache line; a key is compared, never
// followed. Linear probing that keeps each run ordered by distance from home (an entry far from
// its home takes the place of one nearer its own), and removal that moves later entries of a run
// back, so that no removed marks are left to lengthen searches. The value type is small and
// copyable, and its default value (a null pointer) is what a search that finds nothing answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename V> class PtrTable {
  public:
    // The value entered under key, or V{}.
    V find(const void *key) const {
        if (!key || slots_.empty()) return V{};
        std::size_t i = where(key);
        return i == kNowhere ? V{} : slots_[i].value;
    }
    // Enters value under key, replacing the value entered before under it.
    void put(const void *key, V value) {
        if (!key) return;
        if (std::size_t i = slots_.empty() ? kNowhere : where(key); i != kNowhere) {
            slots_[i].value = std::move(value);
            return;
        }
        reserve(count_ + 1);
        place({key, std::move(value)});
        ++count_;
    }
    // Takes key out.
    void erase(const void *key) {
        if (std::size_t i = key && !slots_.empty() ? where(key) : kNowhere; i != kNowhere)
            remove(i);
    }
    // Takes key out when value is the one entered under it.
    void erase(const void *key, const V &value) {
        std::size_t i = key && !slots_.empty() ? where(key) : kNowhere;
        if (i != kNowhere && slots_[i].value == value) remove(i);
    }
    // Takes every key out; the room stays.
    void clear() {
        for (Slot &s : slots_)
            s = Slot{};
        count_ = 0;
    }
    // Room for n keys in all without growing.
    void reserve(std::size_t n) {
        std::size_t size = slots_.empty() ? kFirstSize : slots_.size();
        while (n * 8 > size * kFullEighths)
            size *= 2;
        if (size != slots_.size()) regrow(size);
    }
    std::size_t size() const { return count_; }

  private:
    struct Slot {
        const void *key = nullptr; // null: empty
        V value{};
    };
    static constexpr std::size_t kFirstSize = 16;
    // At most seven eighths full: a search stops at the first entry nearer its home than the key
    // would be, so misses stay short in a full table.
    static constexpr std::size_t kFullEighths = 7;
    static constexpr std::size_t kNowhere = ~std::size_t(0);

    std::size_t home(const void *key) const {
        // Keys are records of at least 16 bytes: the low bits carry nothing.
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
    // How far slot i is from the home of key.
    std::size_t distance(std::size_t i, const void *key) const {
        return (i - home(key)) & (slots_.size() - 1);
    }
    // The slot of key, or kNowhere.
    std::size_t where(const void *key) const {
        std::size_t i = home(key);
        for (std::size_t d = 0;; ++d, i = next(i)) {
            const void *held = slots_[i].key;
            if (held == key) return i;
            // An entry nearer its home than key would be here: key is not in the table.
            if (!held || distance(i, held) < d) return kNowhere;
        }
    }
    // Enters an entry whose key is not in the table, in a table with room.
    void place(Slot carried) {
        std::size_t i = home(carried.key);
        for (std::size_t d = 0;; ++d, i = next(i)) {
            Slot &s = slots_[i];
            if (!s.key) {
                s = std::move(carried);
                return;
            }
            if (std::size_t held = distance(i, s.key); held < d) {
                std::swap(s, carried);
                d = held;
            }
        }
    }
    // Moves back every later entry of the run that is not at its home, over slot i.
    void remove(std::size_t i) {
        for (std::size_t j = next(i); slots_[j].key && distance(j, slots_[j].key) > 0;
             j = next(j)) {
            slots_[i] = std::move(slots_[j]);
            i = j;
        }
        slots_[i] = Slot{};
        --count_;
    }
    void regrow(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (Slot &s : old)
            if (s.key) place(std::move(s));
    }

    std::vector<Slot> slots_; // a power of two in size, or empty
    std::size_t count_ = 0;
};
