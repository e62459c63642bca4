/* oldgraphics_c.h: what a plug-in written in C answers when it calls the old drawing interface
   (oldgraphics_c.c). */
#ifndef VEK_TESTS_OLDGRAPHICS_C_H
#define VEK_TESTS_OLDGRAPHICS_C_H

#include "vek_oldgraphics.h"

VEK_BEGIN_C

typedef struct oldgraphics_answers {
    t_symbol *name;   /* fontinfo_getname of the number asked */
    short number;     /* fontinfo_getnumber of the family asked */
    short size;       /* fontinfo_getsize of 70000 */
    t_symbol *mapped; /* fontmap_getmapping of the family asked */
    long wasmapped;   /* its flag */
    RGBColor box;     /* box colour 7 */
    short boxindex;   /* boxcolor_rgb2index of that colour */
    RGBColor palette; /* palette colour 2 */
} t_oldgraphics_answers;

/* Asks each call of the old interface, as an older plug-in does, and runs the retired ones. */
void oldgraphics_askfromc(short number, t_symbol *family, t_oldgraphics_answers *answers);

VEK_END_C

#endif
