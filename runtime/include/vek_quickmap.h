/* vek_quickmap.h: quick maps: two-way maps between two sets of pointer-sized keys.
   Threads: any thread; each map serialises the calls on it. */
#ifndef VEK_QUICKMAP_H
#define VEK_QUICKMAP_H

#include "vek_types.h"
#include "vek_hashtab.h"

VEK_BEGIN_C

typedef struct quickmap {
    t_object ob;
    t_hashtab *forward;  /* key 1 to key 2 */
    t_hashtab *backward; /* key 2 to key 1 */
} t_quickmap;

/* A new empty map (free with object_free; keys are never freed), or null. */
VEK_EXPORT t_quickmap *quickmap_new(void);
/* Maps key1 to key2 and key2 to key1, replacing earlier values of either key. */
VEK_EXPORT void quickmap_add(t_quickmap *x, void *key1, void *key2);
/* Removes key1 from the forward table and key2 from the backward one; the second result (0 or -1).
 */
VEK_EXPORT t_errcode quickmap_drop(t_quickmap *x, void *key1, void *key2);
/* The key mapped to the given one; 0 when found, -1 otherwise. */
VEK_EXPORT t_errcode quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2);
VEK_EXPORT t_errcode quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1);
/* Puts both tables in read-only mode (no locking) or takes them out of it. */
VEK_EXPORT void quickmap_readonly(t_quickmap *x, t_atom_long readonly);

VEK_END_C

#endif
