/* vek_oldgraphics.h: what older plug-ins still call of the old drawing interface: font numbers
   and their family names, the font map, the sixteen box colours and the old palette, and the
   retired drawing and cursor calls, which only post a bug line saying that they are not, or no
   longer, supported (movecursor still moves the pointer).
   Threads: the main thread. */
#ifndef VEK_OLDGRAPHICS_H
#define VEK_OLDGRAPHICS_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

/* A colour of three 16-bit components. */
typedef struct RGBColor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
} RGBColor;

/* An integer rectangle of the old drawing interface. */
typedef struct Rect {
    short top;
    short left;
    short bottom;
    short right;
} Rect;

/* The flag of atomstorgb and rgbtoatoms for float components 0..1 (else 8-bit longs). */
enum { RGBCOLOR_FLOATS = 0x2 };

/* The family name registered for the old-style font number; "Arial" when it has no entry or its
   name is empty. */
VEK_EXPORT t_symbol *fontinfo_getname(short number);
/* The old-style number of the named family (any case); -1 when no entry has the name. */
VEK_EXPORT short fontinfo_getnumber(t_symbol *name);
/* The size as the old interface keeps it: truncated to 16 bits. */
VEK_EXPORT short fontinfo_getsize(t_atom_long size);
/* The name the font map puts in place of `name`, with *mapped set to 1; without a mapping the
   name itself and *mapped 0. */
VEK_EXPORT t_symbol *fontmap_getmapping(t_symbol *name, long *mapped);

/* Posts a bug line and copies box colour `index` (0 to 15) into *color. */
VEK_EXPORT void box_getcolor(short index, RGBColor *color);
/* Copies old palette colour `index` (0 to 20) into *color; another index leaves it. */
VEK_EXPORT void palette_getcolor(short index, RGBColor *color);
/* The index of the first box colour equal to *color in all three components; -1 when none. */
VEK_EXPORT short boxcolor_rgb2index(const RGBColor *color);
/* Entry index - 1 of the box colour table for indexes 1 to 16, entry 0 (white) for any other. */
VEK_EXPORT void set_jrgba_from_boxcolor_index(t_atom_long index, t_jrgba *prgba);
/* boxcolor_rgb2index of the colour's red, green and blue made 16-bit (rounded). */
VEK_EXPORT short get_boxcolor_index_from_jrgba(const t_jrgba *prgba);
/* Palette colour index (0 to 47) as 0..1 components, alpha 1; another index leaves *prgba. */
VEK_EXPORT void set_jrgba_from_palette_index(short index, t_jrgba *prgba);
/* Three atoms into the colour: with RGBCOLOR_FLOATS each float times 65535, truncated to 16 bits
   and not clamped; else each long times 257, clamped to 0..65535. */
VEK_EXPORT void atomstorgb(const t_atom *argv, RGBColor *prgb, t_atom_long flags);
/* The colour into argv: with RGBCOLOR_FLOATS four float atoms (component / 65535, alpha 1.0),
   else three long atoms (each component's high byte); argv has room for them. */
VEK_EXPORT void rgbtoatoms(const RGBColor *prgb, t_atom *argv, t_atom_long flags);

VEK_EXPORT void forecolor(void);
VEK_EXPORT void backcolor(void);
VEK_EXPORT void colorinfo(void);
/* Cursor types 1 to 10 post the line of their old cursor; others post nothing. */
VEK_EXPORT void wind_setcursor(short type);
/* Moves the pointer to x = the upper 16 bits, y = the lower 16 bits of the point (both
   signed). */
VEK_EXPORT void movecursor(t_atom_long point);
VEK_EXPORT void plug_setloopfun(void);
VEK_EXPORT void CopyFromGWorld(void);
VEK_EXPORT void drawstr(void);

VEK_END_C

#endif
