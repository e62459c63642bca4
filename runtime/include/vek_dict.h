/* vek_dict.h: the older keyed list (dict_*) and its atom-vector companion (dictarray_*), kept for
   plug-ins written against them; new code uses t_dictionary.
   Threads: any thread, one thread per dict or dictarray at a time. */
#ifndef VEK_DICT_H
#define VEK_DICT_H

#include "vek_types.h"
#include "vek_linklist.h"

VEK_BEGIN_C

/* The most atoms a dictarray grows to. */
#define DICTARRAY_MAX_ATOMS 1048576

/* A new dict (a linklist that frees its entries), owned by the caller, or null; out, when
   given, receives an object atom holding it. */
VEK_EXPORT t_linklist *dict_new(t_atom *out);
/* Appends an entry with a copy of value (keys may repeat); the new entry count, or -1. */
VEK_EXPORT t_atom_long dict_appendatom2(t_linklist *dict, t_symbol *key, const t_atom *value);
VEK_EXPORT t_atom_long dict_appendatom(t_linklist *dict, const char *key, const t_atom *value);
VEK_EXPORT t_atom_long dict_appendlong(t_linklist *dict, const char *key, t_atom_long value);
VEK_EXPORT t_atom_long dict_appendfloat(t_linklist *dict, const char *key, double value);
VEK_EXPORT t_atom_long dict_appendsym(t_linklist *dict, const char *key, t_symbol *value);
/* Copies the first entry's value under key; 0, or -1 when missing. An object value stays the
   dict's. */
VEK_EXPORT t_errcode dict_getatom2(t_linklist *dict, t_symbol *key, t_atom *out);
VEK_EXPORT t_errcode dict_getatom(t_linklist *dict, const char *key, t_atom *out);
/* The first value under key as a number or symbol: 0; -2 for a value of another type; -1 when
   missing. A float read as a long is truncated. */
VEK_EXPORT t_errcode dict_getlong(t_linklist *dict, const char *key, t_atom_long *out);
VEK_EXPORT t_errcode dict_getfloat(t_linklist *dict, const char *key, double *out);
VEK_EXPORT t_errcode dict_getsym(t_linklist *dict, const char *key, t_symbol **out);
/* 1 when the first value under key is a dictarray object, else 0. */
VEK_EXPORT t_atom_long dict_entryisarray(t_linklist *dict, t_symbol *key);
/* 1 when the first value under key is a nested dict (an object of class "linklist"), else 0. */
VEK_EXPORT t_atom_long dict_entryisdict(t_linklist *dict, t_symbol *key);
/* The number of entries; 0 for a null dict. */
VEK_EXPORT t_atom_long dict_getentrycount(t_linklist *dict);

/* A new dictarray holding a copy of count atoms of src (none when src is null), owned by the
   caller; out receives an object atom holding it. Null for a negative count or one past
   DICTARRAY_MAX_ATOMS. */
VEK_EXPORT t_object *dictarray_new(t_atom_long count, const t_atom *src, t_atom *out);
/* Store one atom at index, growing the vector to index + 1 atoms when needed (the new atoms
   are empty); 0, or -1 for a negative index, growth past DICTARRAY_MAX_ATOMS, no memory or an
   atom that holds no dictarray. A replaced object atom is freed; a stored object becomes the
   dictarray's. */
VEK_EXPORT t_errcode dictarray_setsym(t_atom *a, t_atom_long index, t_symbol *s);
VEK_EXPORT t_errcode dictarray_setlong(t_atom *a, t_atom_long index, t_atom_long value);
VEK_EXPORT t_errcode dictarray_setatom(t_atom *a, t_atom_long index, const t_atom *value);
/* 0; -1 out of range or no dictarray; -2 for a value of another type (a float read as a long
   is truncated). */
VEK_EXPORT t_errcode dictarray_getsym(t_atom *a, t_atom_long index, t_symbol **out);
VEK_EXPORT t_errcode dictarray_getlong(t_atom *a, t_atom_long index, t_atom_long *out);
/* The atom type at index; 0 out of range or without a dictarray. */
VEK_EXPORT t_atom_long dictarray_gettype(t_atom *a, t_atom_long index);
/* Copies the atom at index; 0, or -1 out of range or without a dictarray. */
VEK_EXPORT t_errcode dictarray_getatom(t_atom *a, t_atom_long index, t_atom *out);
/* Stores the count; 0, or -1 without a dictarray. */
VEK_EXPORT t_errcode dictarray_getlength(t_atom *a, t_atom_long *out);

VEK_END_C

#endif
