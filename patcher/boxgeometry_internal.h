// boxgeometry_internal.h: what the box geometry files share: the rectangle a view shows of a box,
// the objects of box atoms and new blocks of box atoms.
#pragma once

#include <vector>

#include "patcher/jboxes_internal.h"
#include "vek_boxgeometry.h"

// The patcher an object argument names.
inline t_jpatcher *boxgeom_patcher(t_object *p) {
    return reinterpret_cast<t_jpatcher *>(p);
}
// "presentation_rect" when the view is in presentation mode, else "patching_rect" (also for a
// null view).
t_symbol *boxgeom_rectattr(t_object *view);
// The object's rectangle under the attribute; false when it cannot be read.
bool boxgeom_rect(t_object *box, t_symbol *attr, t_rect *r);
// The object of an object atom, or null.
t_object *boxgeom_object(const t_atom *a);
// The objects as a new block of object atoms (sysmem_newptr); null for none or when the block
// cannot be made, with *count 0 then.
t_atom *boxgeom_newatoms(const std::vector<t_object *> &objects, t_atom_long *count);
// Where the box lies from the back of its patcher's box list; -1 when it is not in it.
t_atom_long boxgeom_zindex(t_jpatcher *x, t_object *box);
// Adds "hittest", "boxspan", "getneighbors" and "findconnected" (direct calls).
void jpatcher_addgeometrymethods(t_class *c);
