// hashtab_internal.h: hash-table operations that serve the runtime and the table class only.
#pragma once

#include <cstddef>

#include "vek_hashtab.h"

// Builds the classes "hashtab" and "hashtab_entry" when needed and registers them in "nobox"
// once; the class "hashtab", or null.
t_class *hashtab_initclass();
// Calls fun(entry, arg) for every entry in the order cmp sorts the entries to; 0.
t_errcode hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_cmpfn cmp);
// Calls fun(entry, arg) for every entry, each bucket's lock held once through its walk (as
// linklist_funall_held): fun only reads the entry and must not reach the table.
void hashtab_funall_held(t_hashtab *x, method fun, void *arg);
// Appends every value, in key order, to list (made when null and the table has a key); the
// list, which the caller owns.
t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list);
// As hashtab_new, with room bytes (uninitialised) right after the table in its block: a record
// that lives and dies with the table (an object's extras keep their information block there).
t_hashtab *hashtab_new_withroom(t_atom_long slotcount, size_t room);
// Hands the table a block made with sysmem_newptr as its information block (or null for none
// yet), which the table frees when it is freed or given another; the flags the table class
// reports and takes leave the mark of this ownership alone.
void hashtab_owninfo(t_hashtab *x, void *info);
// Whether the table frees its information block (hashtab_owninfo).
bool hashtab_ownsinfo(const t_hashtab *x);
