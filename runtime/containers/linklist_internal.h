// linklist_internal.h: list operations that serve the runtime and the list class only.
#pragma once

#include "runtime/host/linklist.h"
#include "vek_linklist.h"

// Builds the class "linklist" when needed and registers it in "nobox" once; the class, or null.
t_class *linklist_initclass();
// Fills up to max atoms with the items as object atoms; how many, -1 for a null list or array.
t_atom_long linklist_getobjatoms(t_linklist *x, t_atom *a, t_atom_long max);
// The index of the first non-null item whose first field after the header is key; stores that
// item (or null) in *o; -1 when none.
t_atom_long linklist_findfirst_key(t_linklist *x, void **o, t_symbol *key);
// Calls fun(item, arg) for every non-null item in order, the list's lock held through the whole
// walk: a reader's walk with one lock, not one per item. fun must not reach the list (nor
// anything that could wait on it): it only reads the item.
void linklist_funall_held(t_linklist *x, method fun, void *arg);
// 1 when every pair of neighbours is in patcher-tab order (and for short lists), else 0.
t_atom_long linklist_issorted(t_linklist *x);
// Appends o unless a node already holds it.
void linklist_appendunique(t_linklist *x, void *o);
// Removes and frees a run of consecutive nodes starting at the node of items[0], one per
// non-null entry of the null-terminated array.
void linklist_deleteobjptr(t_linklist *x, void **items);
// Sets the node flags of the node holding p; 0.
t_atom_long linklist_objptrflags(t_linklist *x, void *p, t_atom_long flags);
// The node flags of the node holding p, 0 when absent.
t_atom_long linklist_getobjptrflags(t_linklist *x, void *p);
