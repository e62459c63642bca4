/* vek_charset.h: converting text between UTF-8, UTF-16 and named encodings, checking and
   measuring UTF-8.
   Threads: any thread. */
#ifndef VEK_CHARSET_H
#define VEK_CHARSET_H

#include "vek_types.h"

VEK_BEGIN_C

/* A converter between two encodings: object_new(gensym("nobox"),
   gensym("charset_converter"), source symbol, destination symbol); "convert" (input, input
   length, char **out, t_ptr_size *outlength) converts into a new block the caller frees. */
typedef struct charset_converter {
    t_object ob;
    t_atom_long source;      /* code page of the source encoding */
    t_atom_long destination; /* code page of the destination encoding */
    t_ptr_int spare;
} t_charset_converter;

/* Converts inlength bytes from one encoding to another into a new block (*out, which the
   caller frees with sysmem_freeptr) ending with a zero byte that *outlength counts.
   0, -1 (bad argument, unknown encoding, failed conversion) or -4 (no memory). */
VEK_EXPORT t_errcode charset_convert(t_symbol *source, const char *in, t_ptr_size inlength,
                                     t_symbol *destination, char **out, t_ptr_size *outlength);
/* A new zero-terminated UTF-16 copy of the UTF-8 text (the caller frees it with
   sysmem_freeptr); *outlength (optional) receives its units without the terminator. Null on
   failure. */
VEK_EXPORT unsigned short *charset_utf8tounicode(const char *s, t_atom_long *outlength);
/* A new zero-terminated UTF-8 copy of length UTF-16 units (0: up to the terminating zero),
   which the caller frees with sysmem_freeptr; *outlength (optional) receives the units
   converted. Null on failure. */
VEK_EXPORT char *charset_unicodetoutf8(const unsigned short *s, t_atom_long length,
                                       t_atom_long *outlength);
/* 1 when the bytes are valid UTF-8, else 0; a negative length reads up to the terminating
   zero. *isascii (optional) receives 1 when no byte of 128 or more was met. */
VEK_EXPORT t_atom_long charset_isvalidutf8(const char *bytes, t_atom_long length,
                                           t_atom_long *isascii);
/* The number of characters up to the terminating zero; *bytecount (optional) its bytes. */
VEK_EXPORT t_atom_long charset_utf8_count(const char *s, t_atom_long *bytecount);
/* The pointer moved by charoffset characters (negative: backward); *byteoffset (optional)
   receives the bytes moved. A forward move stops at the terminating zero. A backward move
   needs at least that many characters before the pointer; to tell a sequence from stray bytes
   80 to BF it may read up to three bytes before the character it lands on, so text that is
   not valid UTF-8 is moved backward only where those bytes can be read. */
VEK_EXPORT char *charset_utf8_offset(char *s, t_atom_long charoffset, t_atom_long *byteoffset);

VEK_END_C

#endif
