/* vek_linklist.h: ordered lists of items with their own lock and free modes.
   Threads: any thread; each list serialises the calls on it. */
#ifndef VEK_LINKLIST_H
#define VEK_LINKLIST_H

#include "vek_types.h"
#include "vek_critical.h"

VEK_BEGIN_C

/* Free modes of the items (list flags; node flags use 0x1 and 0x2 for one item). */
enum {
    OBJ_FLAG_OBJ = 0x1,         /* objects not owned by the list: never freed */
    OBJ_FLAG_REF = 0x2,         /* plain data not owned: never freed, never sent messages */
    OBJ_FLAG_DATA = 0x4,        /* memory blocks owned by the list: freed with sysmem_freeptr */
    OBJ_FLAG_ITERATING = 0x1000 /* set while a walk with a callback runs */
};

/* One element of the chain, owned by the list: only the list makes and frees nodes. */
typedef struct linklist_node {
    void *n_item;
    struct linklist_node *n_next;
    struct linklist_node *n_prev;
    t_atom_long n_flags; /* 0x1 or 0x2: the item is never freed */
} t_linklist_node;

/* A list object (class "linklist"); make it with linklist_new. */
typedef struct linklist {
    t_object l_ob;
    t_atom_long l_count;
    t_linklist_node *l_head;
    t_linklist_node *l_tail;
    t_atom_long l_readonly;   /* nonzero: no operation takes the lock */
    t_critical l_lock;        /* 0 or -1: the global critical region */
    t_linklist_node *l_cache; /* node last reached by next, prev or last */
    t_atom_long l_flags;
    t_linklist_node *l_current; /* node whose item the running walk has handed out */
} t_linklist;

/* Test and comparison functions: nonzero means accepted (or "may stay before"). */
typedef t_atom_long (*t_cmpfn)(void *, void *);

/* A new empty list, or null. Free it with object_free (items freed by the flags) or with
   linklist_chuck (items kept). */
VEK_EXPORT t_linklist *linklist_new(void);
/* Frees the list and its nodes, never the items. */
VEK_EXPORT void linklist_chuck(t_linklist *x);
/* The number of items; takes no lock. */
VEK_EXPORT t_atom_long linklist_getsize(t_linklist *x);
/* The item at the 0-based index, or null. */
VEK_EXPORT void *linklist_getindex(t_linklist *x, t_atom_long index);
/* The index of the first node holding p; -1 when absent or p is null. */
VEK_EXPORT t_atom_long linklist_objptr2index(t_linklist *x, void *p);
/* Copies up to max items into a; how many it copied, -1 for a null list or array. */
VEK_EXPORT t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max);
/* The new count, or -1. */
VEK_EXPORT t_atom_long linklist_append(t_linklist *x, void *o);
/* Inserts before the item at index (front for index <= 0, end for index >= count); the new
   item's index, or -1. */
VEK_EXPORT t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index);
/* Inserts before the first item e with cmp(o, e) nonzero; the new item's index, or -1. */
VEK_EXPORT t_atom_long linklist_insert_sorted(t_linklist *x, void *o, t_cmpfn cmp);
/* The new node (owned by the list), or null when objptr is null or absent. */
VEK_EXPORT t_linklist_node *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr);
VEK_EXPORT t_linklist_node *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr);
/* Relinks the node of o after (before) the node of objptr; the moved node, or null. */
VEK_EXPORT t_linklist_node *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr);
VEK_EXPORT t_linklist_node *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr);
/* Removes the item at index, freeing it by the flags; the index, or -1. */
VEK_EXPORT t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index);
/* Removes the item at index without freeing it; the index, or -1. */
VEK_EXPORT t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index);
/* Remove the first node holding o (freeing it, or not); 0, or -1 when absent. */
VEK_EXPORT t_atom_long linklist_deleteobject(t_linklist *x, void *o);
VEK_EXPORT t_atom_long linklist_chuckobject(t_linklist *x, void *o);
/* Removes a node of this list without freeing its item; the count after, or -1. */
VEK_EXPORT t_atom_long linklist_chuckptr(t_linklist *x, t_linklist_node *p);
/* Removes every item, freeing each by the flags. */
VEK_EXPORT void linklist_clear(t_linklist *x);
VEK_EXPORT void linklist_reverse(t_linklist *x);
/* n > 0 moves the last item to the front n times; n < 0 the first to the end -n times. */
VEK_EXPORT void linklist_rotate(t_linklist *x, t_atom_long n);
VEK_EXPORT void linklist_shuffle(t_linklist *x);
/* Exchanges the items at indexes a and b. */
VEK_EXPORT void linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b);
/* Stable merge sort: cmp(a, b) nonzero means a may stay before b. */
VEK_EXPORT void linklist_sort(t_linklist *x, t_cmpfn cmp);
/* Replaces the item p by newp (neither freed); 0. */
VEK_EXPORT t_atom_long linklist_substitute(t_linklist *x, void *p, void *newp);
/* Stores the first item for which cmp(item, arg) is nonzero (or null); its index, or -1. */
VEK_EXPORT t_atom_long linklist_findfirst(t_linklist *x, void **o, t_cmpfn cmp, void *arg);
/* Stores a new list of the accepted items, or null; chuck it, never free it. */
VEK_EXPORT void linklist_findall(t_linklist *x, t_linklist **out, t_cmpfn cmp, void *arg);
/* 1 when a and b are the same pointer, else 0. */
VEK_EXPORT t_atom_long linklist_match(void *a, void *b);
/* Store the item after (before) p, or the last item, or null; 0. */
VEK_EXPORT t_atom_long linklist_next(t_linklist *x, void *p, void **next);
VEK_EXPORT t_atom_long linklist_prev(t_linklist *x, void *p, void **prev);
VEK_EXPORT t_atom_long linklist_last(t_linklist *x, void **item);
/* Calls fun(item, arg) for every node without holding the lock; 0. */
VEK_EXPORT t_atom_long linklist_funall(t_linklist *x, method fun, void *arg);
/* As linklist_funall, stopping after a nonzero result; 1 when it stopped so, else 0. */
VEK_EXPORT t_atom_long linklist_funall_break(t_linklist *x, method fun, void *arg);
/* fun(item, arg) for the item at index, or 0. */
VEK_EXPORT void *linklist_funindex(t_linklist *x, t_atom_long i, method fun, void *arg);
/* Sends the selector with up to sixteen words to every non-null item. */
VEK_EXPORT void linklist_methodall(t_linklist *x, t_symbol *s, ...);
/* The result of the method on the item at index, or null. */
VEK_EXPORT void *linklist_methodindex(t_linklist *x, t_atom_long i, t_symbol *s, ...);
/* Removes the nodes whose item fun(item, arg) accepts; flags 0x1 keeps their items. */
VEK_EXPORT void linklist_prune(t_linklist *x, method fun, void *arg, t_atom_long flags);
VEK_EXPORT void linklist_readonly(t_linklist *x, t_atom_long readonly);
VEK_EXPORT void linklist_flags(t_linklist *x, t_atom_long flags);
/* The list flags, 0 for a null list. */
VEK_EXPORT t_atom_long linklist_getflags(t_linklist *x);

VEK_END_C

#endif
