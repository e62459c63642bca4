/* vek_atomarray.h: atom arrays: vectors of atoms held in an object, with an optional wide copy.
   Threads: any thread, one thread at a time for each array. */
#ifndef VEK_ATOMARRAY_H
#define VEK_ATOMARRAY_H

#include "vek_types.h"
#include "vek_sysmem.h"

VEK_BEGIN_C

/* Wide atom: the atom's type and an 8-byte value; floats are doubles, longs sit in the first
   four bytes, symbols and objects fill the whole word. */
typedef struct atom64 {
    short a_type;
    union {
        t_atom_long w_long;
        double w_float;
        t_symbol *w_sym;
        t_object *w_obj;
    } a_value;
} t_atom64;

/* Array flag: the array owns the objects of its object atoms and frees them with itself. */
#define ATOMARRAY_FLAG_FREECHILDREN 0x1

typedef struct atomarray {
    t_object ob;
    t_atom_long count;
    t_atom *atoms; /* count atoms, or null when count is 0 */
    t_atom_long flags;
    t_atom64 *wide; /* mirror of the atoms in wide form, or null until asked for */
} t_atomarray;

/* A new array (free with object_free) holding a copy of the atoms; empty for a count of 0.
   Null when the object cannot be allocated. */
VEK_EXPORT t_atomarray *atomarray_new(t_atom_long ac, const t_atom *av);
/* Sets the flags and returns them. */
VEK_EXPORT t_atom_long atomarray_flags(t_atomarray *x, t_atom_long flags);
VEK_EXPORT t_atom_long atomarray_getflags(t_atomarray *x);
/* The number of atoms (0 for a null array). */
VEK_EXPORT t_atom_long atomarray_getsize(t_atomarray *x);

/* Replaces the contents with a copy of the atoms; 0, or -1 (array left empty, also for a
   count of 0). Objects of replaced atoms are not freed. */
VEK_EXPORT t_errcode atomarray_setatoms(t_atomarray *x, t_atom_long ac, const t_atom *av);
/* The count and the array's own atoms (still owned by the array, valid until it changes). */
VEK_EXPORT t_errcode atomarray_getatoms(t_atomarray *x, t_atom_long *ac, t_atom **av);
/* Copies the atoms into the caller's array (nonzero count and non-null array) or into a new
   one the caller frees with sysmem_freeptr; 0 or -1. */
VEK_EXPORT t_errcode atomarray_copyatoms(t_atomarray *x, t_atom_long *ac, t_atom **av);
/* Reads or writes the atom at a 0-based index; 0, or -1 outside 0 to count - 1. */
VEK_EXPORT t_errcode atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av);
VEK_EXPORT t_errcode atomarray_setindex(t_atomarray *x, t_atom_long index, const t_atom *av);
/* Add atoms at the end. */
VEK_EXPORT void atomarray_appendatom(t_atomarray *x, const t_atom *a);
VEK_EXPORT void atomarray_appendatoms(t_atomarray *x, t_atom_long ac, const t_atom *av);
/* Removes the atom at the index (its object is not freed); nothing outside 0 to count - 1. */
VEK_EXPORT void atomarray_chuckindex(t_atomarray *x, t_atom_long index);
/* Empties the array without freeing any object. */
VEK_EXPORT void atomarray_clear(t_atomarray *x);
/* Calls fun(atom, arg) for each atom of the array's own block, in order. */
VEK_EXPORT void atomarray_funall(t_atomarray *x, method fun, void *arg);
/* A new array (flags 0) with a copy of the atoms; the objects are shared. Null for null. */
VEK_EXPORT t_atomarray *atomarray_duplicate(t_atomarray *x);
/* A new array with the flags copied and every object replaced by its "object_clone". */
VEK_EXPORT t_atomarray *atomarray_clone(t_atomarray *x);

/* Sets the contents from wide atoms and keeps a copy of them as the wide copy; 0 or -1. */
VEK_EXPORT t_errcode atomarray_setatoms64(t_atomarray *x, t_atom_long ac, const t_atom64 *av);
/* The count and the wide copy (built when missing; still owned by the array); 0 or -1. */
VEK_EXPORT t_errcode atomarray_getatoms64(t_atomarray *x, t_atom_long *ac, t_atom64 **av);

/* The array as JSON text in a handle the caller frees (sysmem_freehandle); the writer's result,
   or -1. */
VEK_EXPORT t_errcode atomarray_serializeblob(t_atomarray *x, t_handle **text);
/* Replaces the contents with the JSON array of the text; the reader's result, or -1. */
VEK_EXPORT t_errcode atomarray_deserializeblob(t_atomarray *x, void *unused, const char *text);

VEK_END_C

#endif
