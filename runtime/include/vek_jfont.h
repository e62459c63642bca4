/* vek_jfont.h: counted fonts.
   Threads: the main thread. */
#ifndef VEK_JFONT_H
#define VEK_JFONT_H

#include "vek_jgraphics.h"

VEK_BEGIN_C

/* A new font of the family, count 1. */
VEK_EXPORT t_jfont *jfont_create(const char *family, t_atom_long slant, t_atom_long weight,
                                 double size);
/* Lowers the count, freeing at zero; NULL allowed. */
VEK_EXPORT t_errcode jfont_destroy(t_jfont *font);
/* The system font's name. */
VEK_EXPORT const char *jfont_getsystemfontname(void);

VEK_END_C

#endif
