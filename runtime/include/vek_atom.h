/* vek_atom.h: typed values, their accessors and text forms.
   Threads: any thread (the atoms belong to the caller). */
#ifndef VEK_ATOM_H
#define VEK_ATOM_H

#include "vek_types.h"

VEK_BEGIN_C

/* Setters: 0, or -2 for a null atom. */
VEK_EXPORT t_errcode atom_setlong(t_atom *a, t_atom_long value);
VEK_EXPORT t_errcode atom_setfloat(t_atom *a, double value);
VEK_EXPORT t_errcode atom_setsym(t_atom *a, t_symbol *s);
VEK_EXPORT t_errcode atom_setobj(t_atom *a, void *o);

/* Getters: converted values; the neutral value for a null atom or another type. */
VEK_EXPORT t_atom_long atom_getlong(const t_atom *a);
VEK_EXPORT t_atom_float atom_getfloat(const t_atom *a);
VEK_EXPORT t_symbol *atom_getsym(const t_atom *a);
VEK_EXPORT void *atom_getobj(const t_atom *a);
VEK_EXPORT t_atom_long atom_getcharfix(const t_atom *a);
VEK_EXPORT t_atom_long atom_gettype(const t_atom *a);

/* Element index of an array, converted; 0, or -1 with the result untouched. */
VEK_EXPORT t_errcode atom_arg_getlong(t_atom_long *c, t_atom_long idx, t_atom_long ac,
                                      const t_atom *av);
VEK_EXPORT t_errcode atom_arg_getfloat(float *c, t_atom_long idx, t_atom_long ac, const t_atom *av);
VEK_EXPORT t_errcode atom_arg_getdouble(double *c, t_atom_long idx, t_atom_long ac,
                                        const t_atom *av);
VEK_EXPORT t_errcode atom_arg_getsym(t_symbol **c, t_atom_long idx, t_atom_long ac,
                                     const t_atom *av);

/* 1 when the atom holds an object of class "string", "atomarray" or "dictionary". */
VEK_EXPORT t_atom_long atomisstring(const t_atom *a);
VEK_EXPORT t_atom_long atomisatomarray(const t_atom *a);
VEK_EXPORT t_atom_long atomisdictionary(const t_atom *a);

/* Output pairs: fill the caller's array or allocate one the caller frees (sysmem_freeptr). */
VEK_EXPORT t_errcode atom_alloc(t_atom_long *ac, t_atom **av, char *alloc);
VEK_EXPORT t_errcode atom_alloc_array(t_atom_long minsize, t_atom_long *ac, t_atom **av,
                                      char *alloc);
/* The fixed array when count fits, else a new array; atom_dynamic_end frees only the latter. */
VEK_EXPORT t_atom *atom_dynamic_start(const t_atom *fixed, t_atom_long fixedsize,
                                      t_atom_long count);
VEK_EXPORT void atom_dynamic_end(const t_atom *fixed, t_atom *used);

/* Text of one atom in a per-thread buffer, valid until the next call on that thread. */
VEK_EXPORT char *atom_string(const t_atom *a);
/* Writes the atoms as text separated by spaces; each atom's text is cut at 32,767 bytes as in
   atom_string, so a buffer of ac times 32,768 bytes always holds the whole text. */
VEK_EXPORT void atoms_totext(char *text, short ac, const t_atom *av);

VEK_END_C

#endif
