// jpatcher_boxids.h: the patcher's index of its boxes by id, an open-addressed table of
// (id, box) pairs, so that finding a box by id costs one hash and, mostly, one cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vek_jbox.h"
#include "vek_symbol.h"

class t_boxids {
  public:
    // The box entered under id, or null.
    t_jbox *find(const t_symbol *id) const;
    // Enters box under id, replacing the box entered before under it.
    void put(t_symbol *id, t_jbox *box);
    // Takes id out when box is the one entered under it.
    void erase(const t_symbol *id, const t_jbox *box);
    size_t size() const { return count_; }

  private:
    struct Slot {
        t_symbol *id = nullptr; // null: empty
        t_jbox *box = nullptr;
    };
    size_t home(const t_symbol *id) const;
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    void grow();

    std::vector<Slot> slots_; // a power of two in size, at most three quarters full
    size_t count_ = 0;
};
