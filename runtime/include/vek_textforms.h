/* vek_textforms.h: compressed patcher text (zlib in a 6-bit character form, headless or between
   marker lines), binary data kept in dictionaries as 6-bit text, and signed text (a dictionary
   with an MD5 digest transformed by an RSA key).
   Threads: any thread. */
#ifndef VEK_TEXTFORMS_H
#define VEK_TEXTFORMS_H

#include "vek_types.h"
#include "vek_sysmem.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"

VEK_BEGIN_C

/* Compressed patcher text. The handle is the caller's: it is resized to the result, which always
   ends with a 0 byte counted in the handle's length. Lengths are byte counts of text. */

/* Writes the sized 6-bit text of the zlib stream of len bytes of text, on one line; 0, or -1 for
   null arguments, a negative length or no memory. */
VEK_EXPORT t_errcode compression_compressjson_headless(const char *text, t_ptr_int len,
                                                       t_handle *handle);
/* As the headless form, between the begin and end marker lines inside "<pre><code>", in lines of
   60 characters, every line ending in CR LF; 0 or -1 as above. */
VEK_EXPORT t_errcode compression_compressjson_marked(const char *text, t_ptr_int len,
                                                     t_handle *handle);
/* Decodes and inflates a headless form (characters outside the 6-bit alphabet, the period and
   the count's digits are skipped); 0, or -1 for null arguments, a malformed count or no
   memory. */
VEK_EXPORT t_errcode compression_decompressjson_headless(const char *text, t_ptr_int len,
                                                         t_handle *handle);
/* Finds the marked form inside a longer text and decodes it; 0, or -1 without a begin marker
   (and as for the headless form). */
VEK_EXPORT t_errcode compression_decompressjson_marked(const char *text, t_ptr_int len,
                                                       t_handle *handle);
/* 1 when the begin marker starts below len - 38 in a non-empty text, else 0. */
VEK_EXPORT t_atom_long compression_hasmarker(const char *text, t_ptr_int len);

/* Binary-data text: a dictionary entry that is an atom array of [byte count, type symbol,
   "string" object holding the 6-bit text of the bytes]. */

/* Appends the entry for size bytes of data under key (the dictionary owns it); 0, or -1 for null
   arguments, a size below 1 or beyond 32 bits, or no memory. */
VEK_EXPORT t_errcode binarydata_appendtodictionary(const char *data, t_ptr_int size, t_symbol *key,
                                                   t_symbol *type, t_dictionary *d);
/* Decodes an entry: *data is a new block (the caller frees it with sysmem_freeptr) of *size
   bytes, *type the entry's type; 0, or -1 (outputs null and 0) for a malformed entry (a text
   too short for the byte count among them) or a character outside the alphabet. */
VEK_EXPORT t_errcode atomarray_decodebinarydata(t_atomarray *a, char **data, t_ptr_int *size,
                                                t_symbol **type);

/* Signed text. Keys are texts of two hexadecimal numbers separated by a comma (exponent,
   modulus), one key of a pair for signing and the other for reading. */

/* *out is a new block (sysmem_freeptr) holding the 32 lower-case hexadecimal digits of the MD5
   digest of len bytes of text and a 0; 0, or -1 for null arguments or a negative length. */
VEK_EXPORT t_errcode signedtext_digest(const char *text, t_ptr_int len, char **out);
/* Applies the key to size bytes of data read as an unsigned integer (byte 0 least significant):
   *out is a new zeroed block (sysmem_freeptr) of *outsize + 1 bytes holding the result's bytes,
   least significant first; 0, or -1 (*out null, *outsize 0) for a malformed key, a zero
   exponent, a modulus below 2 or a zero value. */
VEK_EXPORT t_errcode signedtext_applykey(const char *key, const char *data, t_ptr_int size,
                                         char **out, t_ptr_int *outsize);
/* Writes d, signed with key, as marked compressed text into the caller's handle; 0 or -1. */
VEK_EXPORT t_errcode signedtext_fromdictionary(t_dictionary *d, t_handle *handle, const char *key);
/* Reads signed text of len bytes with key: 0 with a new dictionary in *out (the caller frees it)
   when the signature matches the JSON text; -1 otherwise, *out untouched. */
VEK_EXPORT t_errcode signedtext_todictionary(const char *key, const char *text, t_ptr_int len,
                                             t_dictionary **out);

VEK_END_C

#endif
