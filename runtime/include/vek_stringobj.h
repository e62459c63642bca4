/* vek_stringobj.h: string objects: growable zero-terminated texts held as objects.
   Threads: any thread, one thread at a time for each string. */
#ifndef VEK_STRINGOBJ_H
#define VEK_STRINGOBJ_H

#include "vek_types.h"

VEK_BEGIN_C

typedef struct vekstring {
    t_object ob;
    char *text;       /* zero-terminated block from sysmem_newptr, or null */
    t_atom_long size; /* bytes of the block, terminator included; 0 without one */
} t_string;

/* A new string (free with object_free) holding a copy of the text; a null text gives a string
   without a block. Null when the object cannot be allocated. */
VEK_EXPORT t_string *string_new(const char *text);
/* The text, still owned by the string; null for a string without a block. */
VEK_EXPORT const char *string_getptr(t_string *x);
/* Grows the block to numbytes when it is smaller. */
VEK_EXPORT void string_reserve(t_string *x, t_atom_long numbytes);
/* Appends the text, growing the block as needed. */
VEK_EXPORT void string_append(t_string *x, const char *s);
/* Cuts numchars characters from the end (never below the empty text); the new length. */
VEK_EXPORT t_atom_long string_chop(t_string *x, t_atom_long numchars);

VEK_END_C

#endif
