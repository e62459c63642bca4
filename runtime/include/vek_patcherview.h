/* vek_patcherview.h: what a box reads of the patcher view that paints it.
   Threads: the main thread. */
#ifndef VEK_PATCHERVIEW_H
#define VEK_PATCHERVIEW_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C
/* The drawing context of the paint in progress in the view (not owned); null for a null view
   or outside a paint. */
VEK_EXPORT t_jgraphics *patcherview_get_jgraphics(t_object *view);
/* Makes the context the view's current one (null clears it); 0, or -1 for a null view. */
VEK_EXPORT t_errcode patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
VEK_END_C

#endif
