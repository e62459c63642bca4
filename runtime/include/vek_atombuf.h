/* vek_atombuf.h: the atom text tokeniser and the atom buffer, a counted atom list in one memory
   block in which boxes keep their text. */
#ifndef VEK_ATOMBUF_H
#define VEK_ATOMBUF_H

#include "vek_types.h"
#include "vek_sysmem.h"

VEK_BEGIN_C

/* One memory block: the count, then that many atoms. */
typedef struct atombuf {
    t_atom_long a_argc;
    t_atom a_argv[1];
} t_atombuf;

/* Bytes of the token buffer readatom's callers supply: a token of at most 32767 characters and
   its terminating zero. */
#define READATOM_TOKEN_SIZE 32768

/* Reads the next atom of the text (*text, length bytes) from *position and advances it; token
   is the caller's buffer of READATOM_TOKEN_SIZE bytes. 1 when an atom was read, 0 at the end. */
VEK_EXPORT short readatom(char *token, char **text, t_atom_long *position, t_atom_long length,
                          t_atom *out);

/* A new buffer of count atoms copied from argv (left zero when argv is null); null without
   memory. Free it with atombuf_free. */
VEK_EXPORT t_atombuf *atombuf_new(t_atom_long count, const t_atom *argv);
VEK_EXPORT void atombuf_free(t_atombuf *x);
VEK_EXPORT t_atom_long atombuf_count(t_atombuf *x);
/* Frees *x and stores a new buffer parsed from length bytes of *text. */
VEK_EXPORT void atombuf_text(t_atombuf **x, char **text, t_atom_long length);
/* Writes the atoms as text into the handle; *length its length. 0, or 1 without memory (the
   handle then holds 1 byte and *length is 0). */
VEK_EXPORT t_atom_long atombuf_totext(t_atombuf *x, t_handle *text, t_ptr_size *length);
/* Evaluates the atoms as messages with up to 19 atoms as $1 .. $n; the last result or null. */
VEK_EXPORT void *atombuf_eval(t_atombuf *x, t_atom_long argc, t_atom *argv, void *receiver);
/* Replace *x by a buffer of the atoms, or of the atoms before / after its own; only the given
   atoms are converted (atombuf_set); the old buffer is freed. */
VEK_EXPORT void atombuf_replace(t_atombuf **x, t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT void atombuf_prepend(t_atombuf **x, t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT void atombuf_append(t_atombuf **x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Copies atom *index and advances it; 0, or 1 past the end. */
VEK_EXPORT t_atom_long atombuf_next(t_atombuf *x, t_atom_long *index, t_atom *out);
/* Copies the first atom; 0, or 1 for an empty buffer. */
VEK_EXPORT t_atom_long atombuf_firstatom(t_atombuf *x, t_atom *out);
/* Overwrites atom index; an index outside the buffer changes nothing. */
VEK_EXPORT void atombuf_subst(t_atombuf *x, const t_atom *a, t_atom_long index);
/* Converts ";", "," and "$" symbols of count atoms from start (0 and 0: all atoms). */
VEK_EXPORT void atombuf_set(t_atombuf *x, t_atom_long start, t_atom_long count);
/* Writes min(count, atoms held) atoms in savable form (separators and dollars as symbols). */
VEK_EXPORT void atombuf_save(t_atombuf *x, t_atom *out, t_atom_long count);
/* 0 for an empty buffer; else 1 when it starts with "patcher" or "p", plus 2 when a separator
   stands before the last atom. */
VEK_EXPORT t_atom_long atombuf_misc(t_atombuf *x);
/* Replaces "#n" placeholders by atom n of argv; 1 when any atom changed. */
VEK_EXPORT t_atom_long atombuf_replacepoundargs(t_atombuf *x, t_atom_long argc, t_atom *argv);

VEK_END_C

#endif
