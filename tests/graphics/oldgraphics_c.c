/* A plug-in's calls of the old drawing interface, compiled as C: it links only when the library
   defines each of them under its C name. */
#include "tests/graphics/oldgraphics_c.h"

void oldgraphics_askfromc(short number, t_symbol *family, t_oldgraphics_answers *answers) {
    answers->name = fontinfo_getname(number);
    answers->number = fontinfo_getnumber(family);
    answers->size = fontinfo_getsize(70000);
    answers->mapped = fontmap_getmapping(family, &answers->wasmapped);
    box_getcolor(7, &answers->box);
    answers->boxindex = boxcolor_rgb2index(&answers->box);
    palette_getcolor(2, &answers->palette);
    forecolor();
    backcolor();
    colorinfo();
    wind_setcursor(2);
    plug_setloopfun();
    CopyFromGWorld();
    drawstr();
}
