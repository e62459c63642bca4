// jpatcher_boxids.h: the patcher's index of its boxes by id, an open-addressed table of (id, box)
// pairs, so that finding a box by id, or telling whether an object is one of the patcher's boxes,
// costs one hash and, mostly, one cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vek_jbox.h"
#include "vek_symbol.h"

// What a table's slot holds: a key and the box entered under it.
struct t_boxpair {
    const void *key = nullptr; // null: empty
    t_jbox *box = nullptr;
    t_jbox *value() const { return box; }
    static t_boxpair of(const void *k, t_jbox *b) { return {k, b}; }
};

// Boxes under keys that are addresses of records of at least 16 bytes (symbols, objects); a
// key is compared, never followed.
template <typename Slot> class t_boxtable {
  public:
    // The box entered under key, or null.
    t_jbox *find(const void *key) const;
    // Enters box under key, replacing the box entered before under it.
    void put(const void *key, t_jbox *box);
    // Takes key out when box is the one entered under it.
    void erase(const void *key, const t_jbox *box);
    size_t size() const { return count_; }

  private:
    size_t home(const void *key) const;
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    // How far slot i is from the home of key.
    size_t distance(size_t i, const void *key) const;
    // The slot of key, or ~0.
    size_t where(const void *key) const;
    // Enters an entry whose key is not in the table, in a table with room.
    void place(Slot carried);
    void grow();

    std::vector<Slot> slots_; // a power of two in size, at most seven eighths full
    size_t count_ = 0;
};

class t_boxids {
  public:
    // The box entered under id, or null.
    t_jbox *find(const t_symbol *id) const { return ids_.find(id); }
    // Enters box under id, replacing the box entered before under it.
    void put(t_symbol *id, t_jbox *box) { ids_.put(id, box); }
    // Takes id out when box is the one entered under it.
    void erase(const t_symbol *id, const t_jbox *box) { ids_.erase(id, box); }
    size_t size() const { return ids_.size(); }

    // Whether the object is one of the boxes entered: any address may be asked about. Every box
    // a patcher holds is entered under its own id (ids are unique in a patcher), so it is the
    // box entered under the id its record names; the record is read only once the registry knows
    // the object live and its block large enough for a box record.
    bool holds(const void *object) const;

  private:
    t_boxtable<t_boxpair> ids_;
};
