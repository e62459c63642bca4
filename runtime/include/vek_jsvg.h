/* vek_jsvg.h: vector drawings parsed from SVG text and drawn into a context.
   Threads: the main thread. */
#ifndef VEK_JSVG_H
#define VEK_JSVG_H

#include "vek_jgraphics.h"

VEK_BEGIN_C

typedef struct _jsvg t_jsvg;

/* A new drawing from the file, or NULL (no external entity or DTD is loaded). */
VEK_EXPORT t_jsvg *jsvg_create_from_file(const char *filename, t_pathid path);
/* A new drawing from UTF-8 XML; NULL when it is not XML; a record that draws nothing when it is
   not SVG. */
VEK_EXPORT t_jsvg *jsvg_create_from_xmlstring(const char *utf8);
/* A new drawing from an embedded resource of the module, or NULL. */
VEK_EXPORT t_jsvg *jsvg_create_from_resource(const void *moduleinst, const char *name);
/* The right and bottom edges of the drawing's bounds (0 without one); NULL pointers ignored. */
VEK_EXPORT void jsvg_get_size(t_jsvg *svg, double *width, double *height);
/* Draws it mapped by the context's transforms. */
VEK_EXPORT void jsvg_render(t_jsvg *svg, t_jgraphics *g);
/* NULL allowed; 0. */
VEK_EXPORT t_errcode jsvg_destroy(t_jsvg *svg);

VEK_END_C

#endif
