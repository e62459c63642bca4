/* vek_jdictionary.h: dictionary entries that hold colours, rectangles and points as atom arrays,
   the form patcher files give them. Every append stores a new atom array the dictionary owns.
   Threads: any thread, as the dictionary calls. */
#ifndef VEK_JDICTIONARY_H
#define VEK_JDICTIONARY_H

#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_oldgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

/* Four float atoms; 0 or the dictionary's error. */
VEK_EXPORT t_errcode dictionary_appendjrgba(t_dictionary *d, t_symbol *key, const t_jrgba *prgba);
/* The atoms of rgbtoatoms (four with RGBCOLOR_FLOATS, else three). */
VEK_EXPORT t_errcode dictionary_appendrgbcolor(t_dictionary *d, t_symbol *key, const RGBColor *prgb,
                                               t_atom_long flags);
/* The entry through atomstojrgba; a missing entry copies the default. The lookup's error. */
VEK_EXPORT t_errcode dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *prgba,
                                            const t_jrgba *pdefault);
/* The entry through atomstorgb; a missing entry copies the default and answers the lookup's
   error, an entry of fewer than three atoms copies it and answers -1. */
VEK_EXPORT t_errcode dictionary_getdefrgbcolor(t_dictionary *d, t_symbol *key, RGBColor *prgb,
                                               const RGBColor *pdefault, t_atom_long flags);
/* Four float atoms x, y, width, height. */
VEK_EXPORT t_errcode dictionary_appendtrect(t_dictionary *d, t_symbol *key, const t_rect *prect);
/* 0, the lookup's error, or -1 (rect untouched) for fewer than four atoms. */
VEK_EXPORT t_errcode dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *prect);
/* Two float atoms x, y. */
VEK_EXPORT t_errcode dictionary_appendtpt(t_dictionary *d, t_symbol *key, const t_pt *ppt);
/* 0, the lookup's error, or -1 (point untouched) for fewer than two atoms. */
VEK_EXPORT t_errcode dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *ppt);
/* Four long atoms left, top, right, bottom. */
VEK_EXPORT t_errcode dictionary_appendqdrect(t_dictionary *d, t_symbol *key, const Rect *prect);
/* Reads them back in that order (truncated to 16 bits); 0, the lookup's error, or -1 (rect
   untouched) for fewer than four atoms. */
VEK_EXPORT t_errcode dictionary_getqdrect(t_dictionary *d, t_symbol *key, Rect *prect);

VEK_END_C

#endif
