// graphics stand-ins: class initialisers and tables that have nothing to set up yet, and the movie
// importer, which is never installed on this system.
#include "graphics/graphics_init.h"
#include "graphics/qtimage.h"

#include "graphics/sketch.h"
#include "vek_post.h"

void sketch_initclass() {}

void bitwrap_init() {}

void bitwrap_free() {}
t_errcode qtimage_open(const char *, t_pathid, void **, void *) {
    error("qtimage_open: quicktime is not installed");
    return VEK_ERR_GENERIC;
}
