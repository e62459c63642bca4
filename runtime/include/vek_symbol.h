/* vek_symbol.h: interned names compared by pointer.
   Threads: any thread. */
#ifndef VEK_SYMBOL_H
#define VEK_SYMBOL_H

#include "vek_types.h"

VEK_BEGIN_C

/* The unique symbol for the text, made when absent; owned by the table, never freed. Null for a
   null text or when memory is exhausted. */
VEK_EXPORT t_symbol *gensym(const char *text);
/* Sets the three context digits to the hundreds, tens and units digits of n. */
VEK_EXPORT void utils_setcontext(t_atom_long n);
/* Turns the context prefix ("---name" interns the digits and the name) on or off; returns the
   previous flag. */
VEK_EXPORT short utils_usecontext(short flag);
/* A fresh name "u" plus nine digits for an anonymous registration (or the oldest one given
   back, once more than 10,000 wait). */
VEK_EXPORT t_symbol *symbol_unique(void);
/* Sorts the symbols in place by their names in unsigned byte order; 0, or -1 for a null array,
   a negative count or a null symbol. */
VEK_EXPORT t_errcode symbolarray_sort(t_atom_long count, t_symbol **symbols);
/* Post the symbol's name (as text, never as a format) as an error or a message of x. */
VEK_EXPORT void error_sym(void *x, t_symbol *s);
VEK_EXPORT void post_sym(void *x, t_symbol *s);

VEK_END_C

#endif
