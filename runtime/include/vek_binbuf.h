/* vek_binbuf.h: the message buffer: packed atoms in which semicolons and commas separate messages.
   Threads: any thread, one thread at a time for each buffer. */
#ifndef VEK_BINBUF_H
#define VEK_BINBUF_H

#include "vek_types.h"
#include "vek_sysmem.h"

VEK_BEGIN_C

/* Storage: one type byte per atom and a 0, then the values packed without alignment (longs and
   dollar numbers 4 bytes, floats as 8-byte doubles, symbols and objects pointer-sized,
   separators none). */
typedef struct binbuf {
    t_object b_ob;        /* tiny header: method table and magic */
    t_handle *b_storage;  /* type area followed by the value area */
    t_ptr_int b_typesize; /* bytes reserved for the type area, a multiple of 4 */
    t_atom_long b_count;  /* atoms stored */
    t_ptr_int b_used;     /* bytes in use: type area plus values; never below 4 */
} t_binbuf;

/* Reads the atom at a position (type index, value offset, both from 0) and advances it; 0, or 1
   at the end (the out atom then has type 0). */
VEK_EXPORT t_atom_long binbuf_getatom(t_binbuf *x, t_atom_long *typeindex, t_ptr_int *valueoffset,
                                      t_atom *out);
/* Appends "#" conversions of the atoms and one semicolon (at most 4096 atoms); the atoms are
   changed in place. 0, or -1 when the storage cannot grow. */
VEK_EXPORT t_errcode binbuf_insert(t_binbuf *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Appends one message of up to 32 values described by fmt ("l" long, "f" float passed as a
   double, "s" symbol, "o" object; other characters skipped) and a semicolon. */
VEK_EXPORT void binbuf_vinsert(t_binbuf *x, const char *fmt, ...);

VEK_END_C

#endif
