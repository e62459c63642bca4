/* vek_jfont.h: counted fonts measured without a context, and text layouts that lay a text out in
   a rectangle and draw it into a context.
   Threads: the main thread. */
#ifndef VEK_JFONT_H
#define VEK_JFONT_H

#include "vek_jgraphics.h"

VEK_BEGIN_C

/* Font slants and weights; box font faces are 0 regular, 1 bold, 2 italic, 3 bold italic. */
enum { JGRAPHICS_FONT_SLANT_NORMAL = 0, JGRAPHICS_FONT_SLANT_ITALIC = 1 };
enum { JGRAPHICS_FONT_WEIGHT_NORMAL = 0, JGRAPHICS_FONT_WEIGHT_BOLD = 1 };
/* Text layout justification (sums combine; 36 centres both ways) and flags. */
enum {
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT = 1,
    JGRAPHICS_TEXT_JUSTIFICATION_RIGHT = 2,
    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED = 4,
    JGRAPHICS_TEXT_JUSTIFICATION_TOP = 8,
    JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM = 16,
    JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED = 32,
    JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED = 64,
    JGRAPHICS_TEXT_JUSTIFICATION_CENTERED = 36
};
enum {
    JGRAPHICS_TEXTLAYOUT_NOWRAP = 1,     /* one line cut at the width */
    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3 /* one line cut with an ellipsis */
};

/* A new font of the family (resolved through the system's font matching), count 1. */
VEK_EXPORT t_jfont *jfont_create(const char *family, t_atom_long slant, t_atom_long weight,
                                 double size);
/* A new font for an old-style font number. */
VEK_EXPORT t_jfont *jfont_create_from_vekfont(short number, short size);
VEK_EXPORT t_jfont *jfont_reference(t_jfont *font);
/* Lowers the count, freeing at zero; 0. */
VEK_EXPORT t_errcode jfont_destroy(t_jfont *font);
/* Height = size x the font scale; NULL ignored. */
VEK_EXPORT void jfont_set_font_size(t_jfont *font, double size);
VEK_EXPORT void jfont_set_underline(t_jfont *font, char underline);
VEK_EXPORT void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents);
/* One-line size; each pointer written when given (the width only with a text). */
VEK_EXPORT void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height);
VEK_EXPORT void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth,
                                               t_atom_long includewhitespace, double *width,
                                               double *height, t_atom_long *numlines);
/* Font height over character height from the face's metrics; 1.0 without a face. */
VEK_EXPORT double jfont_get_heighttocharheightratio(t_jfont *font);
/* Every installed family, in a new block of symbols the caller frees with sysmem_freeptr; 0. */
VEK_EXPORT t_errcode jfont_getfontlist(t_atom_long *count, t_symbol ***list);
/* 1 when the family's face is fixed-pitch. */
VEK_EXPORT t_atom_long jfont_isfixedwidth(const char *family);
/* The default fixed-width family actually used; valid for the life of the program. */
VEK_EXPORT const char *jfont_getdefaultmonospacedname(void);
/* 1 when the name is exactly "Arial". */
VEK_EXPORT t_atom_long jfont_name_is_arial(const char *family);
/* Fills the system font name from the toolkit's default sans-serif family, when the name is
   next asked for (the typeface waits for the installed fonts to be listed). */
VEK_EXPORT void jfont_initsystemfontname(void);
/* The system font name (empty until jfont_initsystemfontname). Main thread. */
VEK_EXPORT const char *jfont_getsystemfontname(void);
VEK_EXPORT double jgraphics_getfontscale(void);
/* 1 unless native text rendering is on. */
VEK_EXPORT t_atom_long jgraphics_system_canantialiastexttotransparentbg(void);
/* The native-text-rendering switch (the "nativetextrendering" preference sets it); it is
   stored only, glyphs are always rendered by FreeType. */
VEK_EXPORT void jgraphics_set_nativetextrendering(t_atom_long on);
/* Weight and slant of the box's "fontface". */
VEK_EXPORT void jbox_fontface_to_weight_slant(t_object *box, t_atom_long *weight,
                                              t_atom_long *slant);
VEK_EXPORT t_atom_long jbox_get_font_weight(t_object *box);
VEK_EXPORT t_atom_long jbox_get_font_slant(t_object *box);
/* A new font of the box's "fontname", "fontface" and "fontsize", or NULL for NULL. */
VEK_EXPORT t_jfont *jbox_createfont(t_object *box);

/* A new empty layout, owned by the caller. */
VEK_EXPORT t_jtextlayout *jtextlayout_create(void);
/* As jtextlayout_create; neither argument is used. */
VEK_EXPORT t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor);
/* NULL allowed. */
VEK_EXPORT void jtextlayout_destroy(t_jtextlayout *textlayout);
/* Lays the text out in the rectangle (width or height 0: nothing). */
VEK_EXPORT void jtextlayout_set(t_jtextlayout *textlayout, const char *utf8, t_jfont *jfont,
                                double x, double y, double width, double height,
                                t_atom_long justification, t_atom_long flags);
VEK_EXPORT void jtextlayout_settextcolor(t_jtextlayout *textlayout, const t_jrgba *textcolor);
VEK_EXPORT void jtextlayout_draw(t_jtextlayout *tl, t_jgraphics *g);
/* Size of glyphs start .. start + count - 1 (count -1: to the end) and the layout's lines. */
VEK_EXPORT void jtextlayout_measuretext(t_jtextlayout *tl, t_atom_long startindex,
                                        t_atom_long numchars, t_atom_long includewhitespace,
                                        double *width, double *height, t_atom_long *numlines);
VEK_EXPORT t_atom_long jtextlayout_getnumchars(t_jtextlayout *tl);
/* 0, or -1 for NULL arguments or an index outside the layout. */
VEK_EXPORT t_errcode jtextlayout_getcharbox(t_jtextlayout *tl, t_atom_long index, t_rect *rect);
VEK_EXPORT t_errcode jtextlayout_getchar(t_jtextlayout *tl, t_atom_long index, t_atom_long *pch);

VEK_END_C

#endif
