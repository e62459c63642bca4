/* vek_boxgeometry.h: geometric questions about the boxes of a patcher: arrays of boxes and their
   filters, the box nearest a point, the span of a group, snapping to other boxes, to straight
   cords and to the grid; and the box path and font-scaled resizing of one box.
   Box arrays are a count and a block of object atoms; functions that make an array allocate it
   with sysmem_newptr and the caller frees it; filters work in place and update the count.
   Every query reads "presentation_rect" when the view given is in presentation mode, else
   "patching_rect". Threads: main thread only. */
#ifndef VEK_BOXGEOMETRY_H
#define VEK_BOXGEOMETRY_H

#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_types.h"

VEK_BEGIN_C

/* A test of one attribute of a box: op 0 equal, -1 less than, 1 not less than. */
typedef struct jpatcher_attrquery {
    t_symbol *q_attr;
    int32_t q_op;
    int32_t q_negate;
    t_atom_long q_count;
    t_atom *q_values;
} t_jpatcher_attrquery;

typedef t_atom_long (*t_jpatcher_boxpredicate)(t_object *box, void *data);
typedef t_atom_long (*t_jpatcher_boxcompare)(t_object *a, t_object *b);

VEK_EXPORT t_errcode jpatcher_getboxatoms(t_atom **atoms, t_object *patcher, t_atom_long *count);
VEK_EXPORT t_errcode jpatcher_filterboxatoms(t_atom *atoms, t_jpatcher_boxpredicate predicate,
                                             void *data, t_atom_long *count);
VEK_EXPORT t_errcode jpatcher_filter_canreceive(t_atom *atoms, t_atom_long *count,
                                                t_object *patcher, t_object *box,
                                                t_atom_long outlet);
VEK_EXPORT t_errcode jpatcher_filter_cansend(t_atom *atoms, t_atom_long *count, t_object *patcher,
                                             t_object *box, t_atom_long inlet);
VEK_EXPORT t_errcode jpatcher_filter_intersecting(t_atom *atoms, t_atom_long *count,
                                                  t_symbol *rectattr, t_object *patcher,
                                                  const t_rect *r);
VEK_EXPORT t_errcode jpatcher_filter_containing(t_atom *atoms, t_atom_long *count,
                                                t_symbol *rectattr, t_object *patcher,
                                                const t_pt *point);
VEK_EXPORT t_errcode jpatcher_filter_byattr(t_atom *atoms, t_atom_long *count, const t_atom *value,
                                            t_symbol *attr, t_object *patcher);
VEK_EXPORT t_errcode jpatcher_filter_excluding(t_atom *atoms, const t_atom *excluded,
                                               t_object *patcher, t_atom_long excludedcount,
                                               t_atom_long *count);
VEK_EXPORT t_atom_long jpatcher_queryattr(t_object *box, const t_jpatcher_attrquery *query);
VEK_EXPORT void jpatcher_sortboxes(t_atom_long count, t_atom *atoms, t_jpatcher_boxcompare compare);
VEK_EXPORT t_atom_long jpatcher_compare_patching_x(t_object *a, t_object *b);
VEK_EXPORT t_atom_long jpatcher_compare_patching_y(t_object *a, t_object *b);
VEK_EXPORT t_atom_long jpatcher_compare_presentation_x(t_object *a, t_object *b);
VEK_EXPORT t_atom_long jpatcher_compare_presentation_y(t_object *a, t_object *b);
VEK_EXPORT t_errcode jpatcher_sortbyy(t_atom *atoms, t_atom_long count, t_symbol *rectattr,
                                      t_object *patcher);
VEK_EXPORT void jpatcher_orderfronttoback(t_atom_long count, t_object *patcher, t_atom *atoms);

/* Point queries. */
VEK_EXPORT t_errcode jpatcher_nearestbox(t_object *view, t_object *patcher, t_atom_long count,
                                         const t_atom *atoms, t_object **box, double x, double y);
VEK_EXPORT t_errcode jpatcher_nearestiolet(const t_atom *box, t_object *view, t_atom_long inlets,
                                           t_atom_long *index, double x, double y);
VEK_EXPORT t_errcode jpatcher_boxspan(t_object *patcher, t_object *view, t_atom_long count,
                                      const t_atom *atoms, t_rect *span);
/* The box next to the from box in a direction (1 up, 2 down, 3 left, 4 right). Boxes straight
   along the direction win over nearer boxes off to the side. *out is null when there is none;
   -1 for a bad argument. */
VEK_EXPORT t_errcode jpatcher_neighborbox(t_object *view, t_object *patcher, t_object *from,
                                          t_atom_long kind, t_object **out);

/* Snapping. kind: 1 left edge, 2 top edge, 3 right edge, 4 bottom edge, 5 vertical centre,
   6 horizontal centre. Answers the box snapped to, or null. */
VEK_EXPORT t_object *jpatcher_snaptoboxes(t_atom_long count, t_object *patcher, t_object *view,
                                          double *x, double *y, const t_atom *atoms,
                                          t_atom_long excludedcount, const t_atom *excluded,
                                          t_atom_long kind, double threshold);
/* The straight cord of box nearest to vertical within threshold: the outputs are x and y of the
   box's end and x and y of the other end. Answers the cord, or null. */
VEK_EXPORT t_object *jpatcher_findlinetoboxes(t_object *patcher, t_object *box, const t_atom *atoms,
                                              t_atom_long count, double *outputs,
                                              t_atom_long skipiolet0, double threshold,
                                              t_atom_long *bestindex, t_atom_long *inletend);
VEK_EXPORT void jpatcher_snaptogrid(double *x, t_object *patcher, double *y);
/* A pass in which a box whose "patching_rect" changes is marked instead of having its cords
   updated; the end updates the cords of the marked boxes once. Passes nest. */
VEK_EXPORT void jpatcher_beginmarkmoved(t_object *patcher);
VEK_EXPORT void jpatcher_endmarkmoved(t_object *patcher);

/* One box. */
VEK_EXPORT t_symbol *jbox_get_boxpath(t_jbox *b);
VEK_EXPORT t_symbol *jbox_wheelmenuname(t_jbox *b);
VEK_EXPORT void jbox_setrect_scalefont(t_jbox *b, t_symbol *rectattr, const t_rect *r);
/* How many object prototypes the class has, asked by jbox_wheelmenuname: none until the owner of
   the prototype index sets a count (null puts the default back); answers the previous one. */
typedef t_atom_long (*t_jbox_prototypecount)(t_symbol *classname);
VEK_EXPORT t_jbox_prototypecount jbox_setprototypecount(t_jbox_prototypecount count);

VEK_END_C

#endif
