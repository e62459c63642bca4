// jpatcher_geometry.h: where boxes of a patcher lie relative to one another, as a view sees them.
#pragma once

#include "vek_types.h"

// The box next to the from box in a direction (1 up, 2 down, 3 left, 4 right), measured on the
// rectangles the view shows ("presentation_rect" in presentation, else "patching_rect"). Boxes
// straight along the direction win over nearer boxes off to the side. *out is null when there is
// none; -1 for a bad argument.
t_errcode jpatcher_neighborbox(t_object *view, t_object *patcher, t_object *from, t_atom_long kind,
                               t_object **out);
