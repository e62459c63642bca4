// atom_internal.h: atom services the runtime shares but does not export: comparison,
// placeholder substitution, copying out, and plain text forms.
#pragma once

#include <cstddef>

#include "runtime/host/atom.h"
#include "vek_types.h"

// Rewrites a placeholder atom in place: marker and a digit d ("#3", "#3ab", or a string object
// holding such text), or with marker '$' a dollar atom; d names element d of argv. Missing
// arguments become "#d" with keep, else 0. A replaced string object is freed unless nofree.
// 1 when the atom was replaced, else 0.
t_atom_long atom_replacearg(t_atom_long argc, t_atom *a, const t_atom *argv, char marker, bool keep,
                            bool nofree);

// Copies n atoms into the caller's array (at most *ac of them) or into a new array the caller
// frees with sysmem_freeptr; *ac becomes the number copied. 0, or -1.
t_errcode atom_copyout_array(t_atom_long *ac, t_atom **av, t_atom_long n, const t_atom *src);

// Writes "None", "%ld", "%f" or "%s" for types 0 to 3 into buffer (size bytes, terminated);
// leaves the buffer alone for other types.
void atom_tobuffer(const t_atom *a, char *buffer, size_t size);

// Writes the atoms as atoms_totext does into a buffer of size bytes, cut when it is full and
// always terminated (unless size is 0); the length of the text written.
size_t atoms_totext_bounded(char *text, size_t size, short ac, const t_atom *av);

// Splits text into atoms with the atom tokeniser (the file-text one while that mode is on),
// storing at most capacity of them in av; *ac becomes the number stored. 0, or -1 when the text
// held more than capacity atoms.
t_errcode atoms_fromtext(const char *text, t_atom *av, short *ac, short capacity);

// The atom as shown in evaluation errors, in a per-thread buffer valid until the next call.
const char *atom_evaltext(const t_atom *a);
