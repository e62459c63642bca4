// message buffer storage: the packed type and value areas and appending atoms to them.
#pragma once

#include "vek_binbuf.h"

// Bytes an atom of the type takes in the value area.
t_ptr_int binbuf_valuesize(short type);
// Gives a buffer record its empty storage; 0, or -1 without memory.
t_errcode binbuf_storage_init(t_binbuf *x);
// Frees the storage of a buffer record.
void binbuf_storage_free(t_binbuf *x);
// Appends n atoms as they are; grow adds a quarter to a growing type area, keep resizes the
// storage only upward. 0, or -1 (warning posted) with the buffer unchanged.
t_errcode binbuf_addatoms(t_binbuf *x, t_atom_long n, const t_atom *atoms, bool grow, bool keep);
