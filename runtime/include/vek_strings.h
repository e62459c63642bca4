/* vek_strings.h: bounded copying and formatting that always terminates, and quoting.
   Threads: any thread. */
#ifndef VEK_STRINGS_H
#define VEK_STRINGS_H

#include "vek_types.h"

VEK_BEGIN_C

/* Copies at most size - 1 characters and a 0; the destination, or null. */
VEK_EXPORT char *strncpy_zero(char *dst, const char *src, t_atom_long size);
/* Appends within size bytes; the destination, or null when there is no room. */
VEK_EXPORT char *strncat_zero(char *dst, const char *src, t_atom_long size);
/* Formats into size bytes, always terminated; the formatter's result. */
VEK_EXPORT int snprintf_zero(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* Copies src into dst, in double quotes when it has white space; with escaped nonzero, in
   quotes always, escaped quotes inside them when it has white space. dst holds src plus 6. */
VEK_EXPORT void text_copyquoted(char *dst, const char *src, t_atom_long escaped);

VEK_END_C

#endif
