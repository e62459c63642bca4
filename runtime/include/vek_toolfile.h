/* vek_toolfile.h: tool files: buffered byte reading and writing of a file through one 512-byte
   buffer, or reading of a memory handle. Byte results are -1 at the end.
   Threads: a tool file belongs to one thread at a time. */
#ifndef VEK_TOOLFILE_H
#define VEK_TOOLFILE_H

#include "vek_path.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"
#include "vek_types.h"

VEK_BEGIN_C

/* A tool file; object_free flushes what it wrote and closes its file (a memory reader keeps its
   handle: free that with toolfile_freehandle first when the tool file made it). */
typedef struct toolfile t_toolfile;

/* Type 0 opens the file for reading; another type creates it, emptied, for writing. Null when the
   file cannot be opened or made. */
VEK_EXPORT t_toolfile *toolfile_new(const char *name, t_pathid path, t_fourcc type);
/* A reader of the first length bytes of the handle, which stays the caller's and is locked while
   read. */
VEK_EXPORT t_toolfile *toolfile_newfromhandle(t_handle *h, t_atom_long length);
/* The next byte (0 to 255), or -1 at the end or after a read error; -1 again until a seek. */
VEK_EXPORT short toolfile_getc(t_toolfile *x);
/* Up to count bytes; the number read. */
VEK_EXPORT t_atom_long toolfile_fread(t_toolfile *x, void *buffer, t_atom_long count);
/* Four bytes as a big-endian long into *value; the longs read, 0 or 1. */
VEK_EXPORT t_atom_long toolfile_readlong(t_toolfile *x, t_atom_long *value);
/* Puts one byte; 0, or -1 when emptying the full buffer failed (the byte is not stored). */
VEK_EXPORT short toolfile_putc(t_toolfile *x, t_atom_long byte);
/* Writes count bytes; the number written before the first failure. */
VEK_EXPORT t_atom_long toolfile_fwrite(t_toolfile *x, const void *buffer, t_atom_long count);
/* Writes out the buffer of a tool file made for writing; the file layer's code of the last failed
   write, or 0 (-1 for a reader). */
VEK_EXPORT t_atom_long toolfile_flush(t_toolfile *x);
/* Moves to the offset (a writer is flushed first, a reader's buffer dropped) and clears the end
   and read-error flags. */
VEK_EXPORT void toolfile_seek(t_toolfile *x, t_atom_long offset);
/* Reads the rest of the file into a new handle, closes the file and reads on from memory; 0, or
   -1 when the bytes cannot be had (the tool file then reads on from its file). */
VEK_EXPORT t_errcode toolfile_loadtomemory(t_toolfile *x);
/* Frees the memory handle the tool file reads, if any. */
VEK_EXPORT void toolfile_freehandle(t_toolfile *x);
/* Modes 2 and 3: 0; mode 5: 0 after seeking to the current read position and binding that
   position, as a number, to "##%pdm%##"; any other: 1. */
VEK_EXPORT short toolfile_setmode(t_atom_long mode, t_toolfile *x);

VEK_END_C

#endif
