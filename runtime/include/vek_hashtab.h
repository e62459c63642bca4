/* vek_hashtab.h: hash tables from symbol (or pointer) keys to values, with free modes.
   Threads: any thread; each table serialises the calls on it. */
#ifndef VEK_HASHTAB_H
#define VEK_HASHTAB_H

#include "vek_types.h"
#include "vek_linklist.h"

VEK_BEGIN_C

#define HASHTAB_DEFAULT_SLOTS 59
/* Table and entry flag: no "hashtab_entry_new", "hashtab_entry_free" (nor, for the table,
   "hashtab_free") notifications. Bits 0x1, 0x2 and 0x4 are the free modes of lists. */
#define HASHTAB_FLAG_NONOTIFY 0x100

/* A table object (class "hashtab"); make it with hashtab_new. */
typedef struct hashtab {
    t_object h_ob;
    t_atom_long h_slotcount; /* fixed at creation, always odd */
    t_linklist **h_slots;    /* bucket lists, each made when its first key arrives; the array
                                is made with the table's first key (null until then) */
    t_atom_long h_readonly;  /* nonzero: every bucket list is read-only */
    t_atom_long h_flags;
    void *h_info; /* information block of a table serving as an object's extras */
} t_hashtab;

/* One key and its value (class "hashtab_entry"), held in a bucket list. */
typedef struct hashtab_entry {
    t_object e_ob;
    t_symbol *e_key; /* first field after the header: the bucket search compares it */
    t_object *e_value;
    t_atom_long e_flags;
    t_hashtab *e_parent;
} t_hashtab_entry;

/* A new table (slots < 1 means 59, even counts are made odd), or null; free it with
   object_free (values freed by the flags) or hashtab_chuck (values kept). */
VEK_EXPORT t_hashtab *hashtab_new(t_atom_long slotcount);
/* Store the value under the key, an existing value being freed by the flags; 0. */
VEK_EXPORT t_errcode hashtab_store(t_hashtab *x, t_symbol *key, t_object *val);
VEK_EXPORT t_errcode hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val,
                                        t_atom_long flags);
/* As hashtab_store, but an existing value is never freed and the entry keeps its flags. */
VEK_EXPORT t_errcode hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val);
/* Store the value (and the entry flags, or the entry); 0, or -1 when the key is absent. */
VEK_EXPORT t_errcode hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val);
VEK_EXPORT t_errcode hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val,
                                         t_atom_long *flags);
VEK_EXPORT t_errcode hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry);
/* Removes the key, freeing its value by the flags; 0, or -1 when absent. */
VEK_EXPORT t_errcode hashtab_delete(t_hashtab *x, t_symbol *key);
/* Removes the key without freeing its value; 0, or -1 when absent. */
VEK_EXPORT t_errcode hashtab_chuckkey(t_hashtab *x, t_symbol *key);
/* Removes every key, freeing the values by the flags; -1 in every case. */
VEK_EXPORT t_errcode hashtab_clear(t_hashtab *x);
/* Frees the table without freeing any value; -1 in every case. */
VEK_EXPORT t_errcode hashtab_chuck(t_hashtab *x);
/* The number of keys, 0 for a null table. */
VEK_EXPORT t_atom_long hashtab_getsize(t_hashtab *x);
/* Keys in slot order: the caller's array (when *kc is nonzero and *kv not null), or a new one
   the caller frees with sysmem_freeptr; *kc is set to the number written. */
VEK_EXPORT t_errcode hashtab_getkeys(t_hashtab *x, t_atom_long *kc, t_symbol ***kv);
/* Stores the first value for which cmp(value, arg) is nonzero; 0, or -1 when none. */
VEK_EXPORT t_errcode hashtab_findfirst(t_hashtab *x, void **o, t_cmpfn cmp, void *arg);
/* Calls fun(entry, arg) for every t_hashtab_entry; 0. */
VEK_EXPORT t_errcode hashtab_funall(t_hashtab *x, method fun, void *arg);
/* Sends the selector with up to fifteen words to every object value; 0. */
VEK_EXPORT t_errcode hashtab_methodall(t_hashtab *x, t_symbol *s, ...);
/* Calls fun(value, arg) for every object value; 0. */
VEK_EXPORT t_errcode hashtab_objfunall(t_hashtab *x, method fun, void *arg);
VEK_EXPORT void hashtab_readonly(t_hashtab *x, t_atom_long readonly);
VEK_EXPORT void hashtab_flags(t_hashtab *x, t_atom_long flags);
/* The table flags, 0 for a null table. */
VEK_EXPORT t_atom_long hashtab_getflags(t_hashtab *x);
/* Sets the entry flags of the key; 0, or -1 when absent. */
VEK_EXPORT t_errcode hashtab_keyflags(t_hashtab *x, t_symbol *key, t_atom_long flags);
/* The entry flags of the key, 0 when absent. */
VEK_EXPORT t_atom_long hashtab_getkeyflags(t_hashtab *x, t_symbol *key);
/* Posts the table's slot usage to the console. */
VEK_EXPORT void hashtab_print(t_hashtab *x);

VEK_END_C

#endif
