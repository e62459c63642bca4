// patcherview.h: what the patcher's objects read of a patcher view while it paints them.
#pragma once

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C
// The drawing context of the paint in progress in the view (not owned); null for a null view
// or outside a paint.
VEK_EXPORT t_jgraphics *patcherview_get_jgraphics(t_object *view);
// Makes the context the view's current one (null clears it); 0, or -1 for a null view.
VEK_EXPORT t_errcode patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
VEK_END_C
