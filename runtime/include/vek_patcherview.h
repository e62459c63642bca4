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

/* The view whose patcher is shown at the screen point (the innermost one), or null. */
VEK_EXPORT t_object *patcherview_findpatcherview(t_atom_long x, t_atom_long y);

/* Accessors of the view's attributes, with the conventions of the patcher's accessors
   (vek_jpatcher.h). */
VEK_EXPORT char patcherview_get_visible(t_object *view);
VEK_EXPORT t_errcode patcherview_set_visible(t_object *view, t_atom_long c);
VEK_EXPORT char patcherview_get_locked(t_object *view);
/* The same function as jpatcher_set_locked. */
VEK_EXPORT t_errcode patcherview_set_locked(t_object *view, t_atom_long c);
VEK_EXPORT char patcherview_get_presentation(t_object *view);
VEK_EXPORT double patcherview_get_zoomfactor(t_object *view);
VEK_EXPORT t_errcode patcherview_set_zoomfactor(t_object *view, double zoom);
VEK_EXPORT t_object *patcherview_get_nextview(t_object *view);
VEK_EXPORT t_object *patcherview_get_topview(t_object *view);
/* The same functions as jpatcher_get_rect, jpatcher_set_rect and jbox_get_patcher. */
VEK_EXPORT t_errcode patcherview_get_rect(t_object *view, t_rect *pr);
VEK_EXPORT t_errcode patcherview_set_rect(t_object *view, const t_rect *pr);
VEK_EXPORT t_object *patcherview_get_patcher(t_object *view);
VEK_END_C

#endif
