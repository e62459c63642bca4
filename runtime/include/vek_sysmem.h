/* vek_sysmem.h: checked memory blocks, small blocks from pools, and growable handles.
   Threads: any thread; a handle one thread at a time. */
#ifndef VEK_SYSMEM_H
#define VEK_SYSMEM_H

#include "vek_types.h"

VEK_BEGIN_C

/* Relocatable growable buffer; the record and its data are blocks of this allocator. */
typedef struct handle {
    char *h_data;
    t_atom_long h_length;   /* bytes in use */
    t_atom_long h_capacity; /* bytes of the data block, at least 16 */
    t_atom_long h_flags;    /* 128 while locked, else 0 */
} t_handle;

/* A new block of size bytes, or null (size 0, or no memory). Free with sysmem_freeptr. */
VEK_EXPORT void *sysmem_newptr(t_ptr_size size);
/* As sysmem_newptr, the bytes set to 0. */
VEK_EXPORT void *sysmem_newptrclear(t_ptr_size size);
/* A new block of newsize holding the old content; the old block is freed. Null on failure. */
VEK_EXPORT void *sysmem_resizeptr(void *ptr, t_ptr_size newsize);
/* As sysmem_resizeptr, zeroing the bytes past the old size. */
VEK_EXPORT void *sysmem_resizeptrclear(void *ptr, t_ptr_size newsize);
/* The size requested for the block, 0 for null. */
VEK_EXPORT t_ptr_size sysmem_ptrsize(void *ptr);
/* Frees a block; null is ignored, a bad or freed block is reported and left alone. */
VEK_EXPORT void sysmem_freeptr(void *ptr);
/* Copies bytes; the areas may overlap. */
VEK_EXPORT void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes);
/* A copy of the text in a new block (sysmem_freeptr); null for null or without memory. */
VEK_EXPORT char *sysmem_strdup(const char *s);

/* A small block from the pool (sizes 32752 to 32767 from the heap); null for size <= 0. */
VEK_EXPORT char *getbytes(short size);
/* Frees a block like sysmem_freeptr; the size is not used. */
VEK_EXPORT void freebytes(void *ptr, short size);

/* A handle of the given length (capacity at least 16). Free with sysmem_freehandle. */
VEK_EXPORT t_handle *sysmem_newhandle(t_ptr_size length);
VEK_EXPORT t_handle *sysmem_newhandleclear(t_ptr_size length);
/* Sets the length, doubling the capacity as needed; 0 or -1. */
VEK_EXPORT t_errcode sysmem_resizehandle(t_handle *h, t_ptr_size newlength);
/* The length, 0 for null. */
VEK_EXPORT t_ptr_size sysmem_handlesize(t_handle *h);
/* Frees the data and the record; 0. */
VEK_EXPORT t_errcode sysmem_freehandle(t_handle *h);
/* The older names of the same: a handle of that length; a new length, 0, or 1 when it cannot
   be had (the handle as it was); the data and the record freed, nothing for null. */
VEK_EXPORT t_handle *newhandle(t_ptr_size size);
VEK_EXPORT t_atom_long growhandle(t_handle *h, t_ptr_size size);
VEK_EXPORT void disposhandle(t_handle *h);
/* Sets the locked flag; returns the previous flags. */
VEK_EXPORT t_atom_long sysmem_lockhandle(t_handle *h, t_atom_long lock);
/* Appends count bytes; -1 for null arguments or a count of 0. */
VEK_EXPORT t_errcode sysmem_ptrandhand(const void *src, t_handle *h, t_ptr_size count);
/* Inserts count bytes at the start; -1 as for sysmem_ptrandhand. */
VEK_EXPORT t_errcode sysmem_ptrbeforehand(const void *src, t_handle *h, t_ptr_size count);
/* Makes the last byte a 0, growing by one when needed; -1 for null. */
VEK_EXPORT t_errcode sysmem_nullterminatehandle(t_handle *h);

VEK_END_C

#endif
