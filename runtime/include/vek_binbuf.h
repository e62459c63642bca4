/* vek_binbuf.h: the message buffer: packed atoms in which semicolons and commas separate messages,
   their text form, evaluation, and files in the text and the old binary form.
   Threads: any thread, one thread at a time for each buffer. */
#ifndef VEK_BINBUF_H
#define VEK_BINBUF_H

#include "vek_types.h"
#include "vek_sysmem.h"
#include "vek_path.h"

VEK_BEGIN_C

/* An object of the tiny class "binbuf". Storage: one type byte per atom and a 0, then the values
   packed without alignment (longs and dollar numbers 4 bytes, floats as 8-byte doubles, symbols
   and objects pointer-sized, separators none). */
typedef struct binbuf {
    t_messlist *b_messlist; /* tiny object header */
    t_atom_ulong b_magic;
    t_handle *b_storage;  /* type area followed by the value area */
    t_ptr_int b_typesize; /* bytes reserved for the type area */
    t_atom_long b_count;  /* atoms stored */
    t_ptr_int b_used;     /* bytes in use: type area plus values; never below 4 */
} t_binbuf;

/* A new empty buffer, or null; free it with object_free. */
VEK_EXPORT t_binbuf *binbuf_new(void);
/* Empties the buffer and stores the atoms, converting ";", "," and "$" symbols (the atoms are
   changed in place). 0, or -1 when the storage cannot grow. */
VEK_EXPORT t_errcode binbuf_set(t_binbuf *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* As binbuf_set, appending. */
VEK_EXPORT t_errcode binbuf_append(t_binbuf *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Appends "#" conversions of the atoms and one semicolon (at most 4096 atoms); the atoms are
   changed in place. 0, or -1 when the storage cannot grow. */
VEK_EXPORT t_errcode binbuf_insert(t_binbuf *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Appends one message of up to 32 values described by fmt ("l" long, "f" float passed as a
   double, "s" symbol, "o" object; other characters skipped) and a semicolon. */
VEK_EXPORT void binbuf_vinsert(t_binbuf *x, const char *fmt, ...);
/* Appends count longs from a handle of 32-bit integers; 0, or -1. */
VEK_EXPORT t_errcode binbuf_inshandle(t_binbuf *x, t_handle *h, t_atom_long count);
/* Reads the atom at a position (type index, value offset, both from 0) and advances it; 0, or 1
   at the end (the out atom then has type 0). */
VEK_EXPORT t_atom_long binbuf_getatom(t_binbuf *x, t_atom_long *typeindex, t_ptr_int *valueoffset,
                                      t_atom *out);
/* Removes the atoms between two positions (first included, end excluded); 0, or -1 when the
   positions do not belong to the same atoms of this buffer. */
VEK_EXPORT t_errcode binbuf_delete(t_binbuf *x, t_atom_long firsttype, t_atom_long endtype,
                                   t_ptr_int firstvalue, t_ptr_int endvalue);
/* Replaces the content with the atoms of length bytes of text (*text: a handle's data or a plain
   text pointer). 0, or 1 when the storage cannot grow (the buffer is then empty). */
VEK_EXPORT t_atom_long binbuf_text(t_binbuf *x, char **text, t_ptr_size length);
/* As binbuf_text, appending, with separators stored as the symbols ";" and ",". */
VEK_EXPORT t_atom_long binbuf_addtext(t_binbuf *x, char **text, t_ptr_size length);
/* Writes the atoms as text into the handle (no terminating zero); *length its length. 0, or 1
   without memory (the handle then holds 1 byte and *length is 0). */
VEK_EXPORT t_atom_long binbuf_totext(t_binbuf *x, t_handle *text, t_ptr_size *length);
/* Evaluates the messages with $1 .. $9 taken from up to nine atoms (missing ones 0); the
   result of the last message sent, or null. */
VEK_EXPORT void *binbuf_eval(t_binbuf *x, t_atom_long argc, t_atom *argv, void *receiver);
/* Evaluates with the arguments as given: argv holds argc + 1 atoms, element 0 being $0. */
VEK_EXPORT void *binbuf_make(t_binbuf *x, t_atom_long argc, t_atom *argv, void *receiver);
/* Empties the buffer and reads a text file (binary 0) or an old binary patcher file; 0, or an
   error code with the error posted. */
VEK_EXPORT t_errcode binbuf_read(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary);
/* Writes the buffer to the file as text or in the old binary form, replacing an existing file in
   one step once everything is written; 0, or 1 with the error posted (the old file is kept). */
VEK_EXPORT t_errcode binbuf_write(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary);
/* When the first atom is the symbol s, a new handle (the caller frees it) of the longs after it as
   32-bit integers and their count; 0, or 1 when the first atom is not s. */
VEK_EXPORT t_atom_long binbuf_gethandle(t_binbuf *x, t_handle **h, t_atom_long *count, t_symbol *s);
/* Appends one box line of the old patcher text form ("#P", "hidden", "user", kind, three values,
   a long and the source's atoms in savable form) ended by a semicolon. */
VEK_EXPORT void binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *kind, short a, short b,
                               short c, t_atom_long d, t_atom_long hidden, t_atom_long user);
/* Reads a whole text file into a new handle (the caller frees it) with CR LF line endings and
   UTF-8 text; 0, or 1 with the error posted. */
VEK_EXPORT t_atom_long readtohandle(const char *name, t_pathid path, t_handle **h,
                                    t_ptr_size *length);
/* Reads old binary atoms from a memory handle and evaluates them with argv (argc + 1 atoms,
   element 0 being $0); the result of the last message, or null. */
VEK_EXPORT void *bf_singlefast(t_handle *h, t_atom_long mode, t_atom_long argc, t_atom *argv);

VEK_END_C

#endif
