// jpatcher_boxids.h: the patcher's index of its boxes by id, an open-addressed table of (id, box)
// pairs, so that finding a box by id, or telling whether an object is one of the patcher's boxes,
// costs one hash and, mostly, one cache line.
#pragma once

#include <cstddef>

#include "runtime/host/ptrtable.h"
#include "vek_jbox.h"
#include "vek_symbol.h"

class t_boxids {
  public:
    // The box entered under id, or null.
    t_jbox *find(const t_symbol *id) const { return ids_.find(id); }
    // Enters box under id, replacing the box entered before under it.
    void put(t_symbol *id, t_jbox *box) { ids_.put(id, box); }
    // Takes id out when box is the one entered under it.
    void erase(const t_symbol *id, const t_jbox *box) { ids_.erase(id, const_cast<t_jbox *>(box)); }
    size_t size() const { return ids_.size(); }

    // Whether the object is one of the boxes entered: any address may be asked about. Every box
    // a patcher holds is entered under its own id (ids are unique in a patcher), so it is the
    // box entered under the id its record names; the record is read only once the registry knows
    // the object live and its block large enough for a box record.
    bool holds(const void *object) const;

  private:
    PtrTable<t_jbox *> ids_;
};
