/* vek_patcherdomain.h: patcher domains, class namespaces whose objects form, per patcher, a
   dependency graph of their own (one node each, cords as edges), and the proxy inlets and
   outlet arrays domain objects carry.
   Threads: main thread only. */
#ifndef VEK_PATCHERDOMAIN_H
#define VEK_PATCHERDOMAIN_H

#include "vek_types.h"
#include "vek_proxy.h"

VEK_BEGIN_C

struct outlet;
struct multinode;
struct multigraph;

/* A new node of the domain's graph in x's patcher for x (null on failure, *graph then null);
   the graph is made and registered with the patcher's first node. *graph, when given, receives
   it. The node belongs to the graph until patcherdomain_node_free. */
VEK_EXPORT struct multinode *patcherdomain_node_new(t_object *x, t_symbol *domain,
                                                    t_atom_long inlets, t_atom_long outlets,
                                                    struct multigraph **graph);
/* Takes the node (and its edges) out of the graph, frees the graph with its last node and frees
   the node; 0. */
VEK_EXPORT t_errcode patcherdomain_node_free(t_object *x, t_symbol *domain, struct multinode *node);
/* 1 when a cord from src's outlet to dst's inlet may be made: both have nodes in the outlet's
   domain and dst's node does not already reach src's; else 0. */
VEK_EXPORT t_atom_long patcherdomain_simple_connectionaccept(t_object *src, t_object *dst,
                                                             t_atom_long outlet, t_atom_long inlet);
/* Keeps the graph in step with a cord when x is its source: type 0 removed, 1 added (refused
   with -1 into a node without inputs, the graph's result for a loop, both posted), 2 moved (the
   outlet's edges sorted by the cords' end points, x then y); 0. */
VEK_EXPORT t_atom_long patcherdomain_simple_patchlineupdate(t_object *x, t_object *patchline,
                                                            t_atom_long updatetype, t_object *src,
                                                            t_atom_long outlet, t_object *dst,
                                                            t_atom_long inlet);

/* Makes proxies count-1 down to 1 with untyped inlets in front of x's inlets, so that they end
   up in order; *array (from sysmem_newptr, ended by null) holds proxy k at index k-1, or is
   null for a count below 2. 0. */
VEK_EXPORT t_errcode patcherdomain_makeinlets(t_object *x, t_atom_long count, t_proxy ***array,
                                              t_atom_long *location);
/* Makes count outlets of the type (null: untyped) in front of x's outlets; *array (ended by
   null) holds them in position order, or is null for count 0. 0. */
VEK_EXPORT t_errcode patcherdomain_makeoutlets(t_object *x, t_atom_long count,
                                               struct outlet ***array, const char *type);
/* Resizes a proxy array from oldcount to newcount inlets (both at least 1): new proxies are
   appended to x's inlets, surplus ones deleted from the highest number down with their cords;
   *array is replaced and the old array freed. 0. */
VEK_EXPORT t_errcode patcherdomain_inlets_resize(t_object *x, t_atom_long newcount,
                                                 t_proxy ***array, t_atom_long oldcount);
/* Resizes an outlet array: below 1 deletes every outlet from the last and sets *array null;
   otherwise appends outlets of the type or deletes the surplus from the last. 0. */
VEK_EXPORT t_errcode patcherdomain_outlets_resize(t_object *x, t_atom_long newcount,
                                                  struct outlet ***array, t_atom_long oldcount,
                                                  const char *type);
/* Frees the proxies and the array; 0. */
VEK_EXPORT t_errcode patcherdomain_freeinlets(t_object *x, t_proxy **array);
/* Frees only the array (the outlets go with x); 0. */
VEK_EXPORT t_errcode patcherdomain_freeoutlets(t_object *x, struct outlet **array);
/* Registers a "jpatcher_classfactory" for ns when a factory is given and none is, then copies
   the "box" classes "newobj" and "comment" into ns unless it has a "newobj"; 0, or the first
   failing copy's error. */
VEK_EXPORT t_errcode patcherdomain_namespace_init(t_symbol *ns, method factory);
/* Registers c in ns with the box-class flag cleared during the registration, set afterwards;
   0. */
VEK_EXPORT t_errcode patcherdomain_class_register(t_symbol *ns, t_class *c);

VEK_END_C

#endif
