/* vek_jgraphics.h: the 2-D drawing interface: colours, matrices and rectangles, image surfaces,
   drawing sources (patterns), reference-counted drawing contexts and their paths, shapes and text.
   Threads: the main thread (contexts, surfaces and patterns are used by one thread at a time;
   their counts are plain integers). */
#ifndef VEK_JGRAPHICS_H
#define VEK_JGRAPHICS_H

#include "vek_path.h"
#include "vek_types.h"

VEK_BEGIN_C

/* A colour of four doubles, nominally 0..1; stored unclamped, clamped when converted. */
typedef struct _jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

/* An affine matrix: a point maps to (xx*x + xy*y + x0, yx*x + yy*y + y0). */
typedef struct _jmatrix {
    double xx;
    double yx;
    double xy;
    double yy;
    double x0;
    double y0;
} t_jmatrix;

typedef struct _rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

typedef struct _pt {
    double x;
    double y;
} t_pt;

typedef struct _size {
    double width;
    double height;
} t_size;

/* Ascent, descent, height, then two advances that are always 0. */
typedef struct _jgraphics_font_extents {
    double ascent;
    double descent;
    double height;
    double max_x_advance;
    double max_y_advance;
} t_jgraphics_font_extents;

typedef struct _jgraphics t_jgraphics;     /* drawing context, counted */
typedef struct _jsurface t_jsurface;       /* image surface (or a paint's graphics), counted */
typedef struct _jpattern t_jpattern;       /* drawing source, counted */
typedef struct _jfont t_jfont;             /* font, counted */
typedef struct _jtextlayout t_jtextlayout; /* text layout, owned by its creator */
typedef struct _jpath t_jpath;             /* a path copied out of a context, owned */

/* Image surface pixel formats: ARGB premultiplied (bytes blue, green, red, alpha), RGB (24
   bits), any other value one 8-bit channel. */
enum { JGRAPHICS_FORMAT_ARGB32 = 0, JGRAPHICS_FORMAT_RGB24 = 1, JGRAPHICS_FORMAT_A8 = 2 };
/* Source types, extend modes, fill rules, caps and joins. */
enum {
    JGRAPHICS_PATTERN_TYPE_SOLID = 0,
    JGRAPHICS_PATTERN_TYPE_SURFACE = 1,
    JGRAPHICS_PATTERN_TYPE_LINEAR = 2,
    JGRAPHICS_PATTERN_TYPE_RADIAL = 3
};
enum {
    JGRAPHICS_EXTEND_NONE = 0,
    JGRAPHICS_EXTEND_REPEAT = 1,
    JGRAPHICS_EXTEND_REFLECT = 2,
    JGRAPHICS_EXTEND_PAD = 3
};
enum { JGRAPHICS_FILL_RULE_WINDING = 0, JGRAPHICS_FILL_RULE_EVEN_ODD = 1 };
enum { JGRAPHICS_LINE_CAP_BUTT = 0, JGRAPHICS_LINE_CAP_ROUND = 1, JGRAPHICS_LINE_CAP_SQUARE = 2 };
enum {
    JGRAPHICS_LINE_JOIN_MITER = 0,
    JGRAPHICS_LINE_JOIN_ROUND = 1,
    JGRAPHICS_LINE_JOIN_BEVEL = 2
};
/* Image data types of jgraphics_write_image_surface_to_filedata. */
enum { JGRAPHICS_FILEDATA_PNG = 0, JGRAPHICS_FILEDATA_JPEG = 1 };

/* Called with its argument when the last user of caller pixel data goes. */
typedef void (*t_jsurface_freefun)(void *arg);

/* ---- Rounding, colours, matrices, rectangles ---- */

/* The nearest integer to x + 1.5e-8, halves to even (so 2.5 gives 3, -2.5 gives -2). */
VEK_EXPORT t_atom_long jgraphics_round(double x);
/* Clamps each field to 0..1 in place. */
VEK_EXPORT void jgraphics_clip_rgba(t_jrgba *rgba);
VEK_EXPORT void jrgba_set(t_jrgba *rgba, double red, double green, double blue, double alpha);
/* Copies when both are given. */
VEK_EXPORT void jrgba_copy(t_jrgba *dest, const t_jrgba *src);
/* 1 when both are given and all four fields are equal, else 0. */
VEK_EXPORT t_atom_long jrgba_compare(const t_jrgba *a, const t_jrgba *b);
/* -1 (record untouched) for fewer than three atoms; else red, green, blue and the fourth atom
   or 1.0 as alpha; 0. */
VEK_EXPORT t_errcode atoms_to_jrgba(t_atom_long argc, t_atom *argv, t_jrgba *rgba);
/* Up to four values of the attribute; alpha 1.0 when exactly three arrive; 0 when any value
   arrived, 1 when none. */
VEK_EXPORT t_errcode object_attr_getjrgba(void *ob, t_symbol *s, t_jrgba *rgba);
/* Sets the attribute to the four values; the setter's result. */
VEK_EXPORT t_errcode object_attr_setjrgba(void *ob, t_symbol *s, const t_jrgba *rgba);
/* Reads a four-value attribute into the colour; 0, -1 for a null colour or a count other than
   4, else the attribute interface's error. */
VEK_EXPORT t_errcode object_attr_getcolor(t_object *x, t_symbol *attrname, t_jrgba *prgba);
/* Sets the attribute to four float atoms; -1 for a null object or colour, else the setter's
   result. */
VEK_EXPORT t_errcode object_attr_setcolor(t_object *x, t_symbol *attrname, const t_jrgba *prgba);
/* The same for rectangles (x, y, width, height) and pairs (a point, or a size, which is one
   function); -1 when any pointer is null or the attribute does not hold exactly that many
   values. */
VEK_EXPORT t_errcode object_attr_get_rect(t_object *x, t_symbol *attrname, t_rect *prect);
VEK_EXPORT t_errcode object_attr_set_rect(t_object *x, t_symbol *attrname, const t_rect *prect);
VEK_EXPORT t_errcode object_attr_getpt(t_object *x, t_symbol *attrname, t_pt *ppt);
VEK_EXPORT t_errcode object_attr_getsize(t_object *x, t_symbol *attrname, t_size *psize);
VEK_EXPORT t_errcode object_attr_setpt(t_object *x, t_symbol *attrname, const t_pt *ppt);
VEK_EXPORT t_errcode object_attr_setsize(t_object *x, t_symbol *attrname, const t_size *psize);
/* Red, green and blue from the first three atoms (0 for each missing one), alpha from the fourth
   or 1.0 when there are fewer than four. */
VEK_EXPORT void atomstojrgba(t_atom_long argc, const t_atom *argv, t_jrgba *prgba);
/* Writes four float atoms into argv, which has room for them (two names, one function). */
VEK_EXPORT void jrgbatoatoms(const t_jrgba *prgba, t_atom *argv);
VEK_EXPORT void jrgba_to_atoms(const t_jrgba *prgba, t_atom *argv);
/* Attribute setter of colour attributes: four doubles at the attribute's offset; 0. */
VEK_EXPORT t_errcode jgraphics_attr_setrgba(t_object *x, t_object *attr, t_atom_long argc,
                                            t_atom *argv);
/* Attribute setter of 0..255 aliases: sets the aliased attribute (or the offset) to the colour;
   0. */
VEK_EXPORT t_errcode jgraphics_attr_setrgb_alias(t_object *x, t_object *attr, t_atom_long argc,
                                                 t_atom *argv);

VEK_EXPORT void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy,
                                      double x0, double y0);
VEK_EXPORT void jgraphics_matrix_init_identity(t_jmatrix *m);
VEK_EXPORT void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty);
VEK_EXPORT void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy);
VEK_EXPORT void jgraphics_matrix_init_rotate(t_jmatrix *m, double radians);
/* m becomes: m, then the step. */
VEK_EXPORT void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty);
VEK_EXPORT void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy);
VEK_EXPORT void jgraphics_matrix_rotate(t_jmatrix *m, double radians);
/* m becomes its inverse; a singular matrix stays unchanged. */
VEK_EXPORT void jgraphics_matrix_invert(t_jmatrix *m);
/* result = m1, then m2 (m1 applied first). */
VEK_EXPORT void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *m1,
                                          const t_jmatrix *m2);
/* Maps the point in single precision, in place. */
VEK_EXPORT void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y);

/* -1 when the rectangles overlap (a of positive size), else 0. */
VEK_EXPORT t_atom_long jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b);
/* -1 when inner lies within outer, else 0. */
VEK_EXPORT t_atom_long jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner);

/* ---- Image surfaces ---- */

/* A new cleared surface (size 0 becomes 1); NULL for negative or overflowing sizes. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create(t_atom_long format, t_atom_long width,
                                                      t_atom_long height);
/* The shared surface of the file in the folder: one more reference when already loaded; NULL
   when it cannot be read. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_referenced(const char *filename,
                                                                 t_pathid path);
/* A new surface from a PNG, JPEG or GIF file (RGB made ARGB), or NULL. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_from_file(const char *filename,
                                                                t_pathid path);
/* A new surface from encoded PNG, JPEG or GIF bytes, or NULL. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data,
                                                                    t_ptr_size size);
/* A new surface from an embedded resource of the module, or NULL. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_from_resource(const void *moduleinst,
                                                                    const char *name);
/* A new surface over the caller's pixels (neither copied nor freed); freefun(freearg) runs when
   the last user goes. NULL for bad sizes. Single-channel data is one byte per pixel. */
VEK_EXPORT t_jsurface *
jgraphics_image_surface_create_for_data(unsigned char *data, t_atom_long format, t_atom_long width,
                                        t_atom_long height, t_atom_long rowbytes,
                                        t_jsurface_freefun freefun, void *freearg);
/* As above, premultiplying ARGB data in place first. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_for_data_premult(
    unsigned char *data, t_atom_long format, t_atom_long width, t_atom_long height,
    t_atom_long rowbytes, t_jsurface_freefun freefun, void *freearg);
/* The surface with its count raised (NULL passes through). */
VEK_EXPORT t_jsurface *jgraphics_surface_reference(t_jsurface *s);
/* Lowers the count, freeing at zero; NULL allowed; 0. */
VEK_EXPORT t_errcode jgraphics_surface_destroy(t_jsurface *s);
/* Frees what the surface holds (its name in the shared table, its graphics, its image and an
   open pixel lock) but not the record; jgraphics_surface_destroy still releases it. */
VEK_EXPORT void jgraphics_surface_free(t_jsurface *s);
/* The pixel size; 0 without a surface or image. */
VEK_EXPORT t_atom_long jgraphics_image_surface_get_width(t_jsurface *s);
VEK_EXPORT t_atom_long jgraphics_image_surface_get_height(t_jsurface *s);
/* Writes one pixel (outside the image: nothing). */
VEK_EXPORT void jgraphics_image_surface_set_pixel(t_jsurface *s, t_atom_long x, t_atom_long y,
                                                  t_jrgba color);
/* Reads one pixel, un-premultiplied. */
VEK_EXPORT void jgraphics_image_surface_get_pixel(t_jsurface *s, t_atom_long x, t_atom_long y,
                                                  t_jrgba *color);
/* The area becomes transparent black. */
VEK_EXPORT void jgraphics_image_surface_clear(t_jsurface *s, t_atom_long x, t_atom_long y,
                                              t_atom_long width, t_atom_long height);
/* Moves an area by (dx, dy); *invalid (when given) receives a new path of the uncovered area,
   which the caller frees. */
VEK_EXPORT void jgraphics_image_surface_scroll(t_jsurface *s, t_atom_long x, t_atom_long y,
                                               t_atom_long width, t_atom_long height,
                                               t_atom_long dx, t_atom_long dy, t_jpath **invalid);
/* Pointer to pixel (x, y) of the rectangle clamped to the image; NULL when it is empty. Strides
   in bytes are written to the pointers given. */
VEK_EXPORT unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, t_atom_long x,
                                                             t_atom_long y, t_atom_long width,
                                                             t_atom_long height,
                                                             t_atom_long *linestride,
                                                             t_atom_long *pixelstride);
VEK_EXPORT unsigned char *
jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, t_atom_long x, t_atom_long y,
                                            t_atom_long width, t_atom_long height,
                                            t_atom_long *linestride, t_atom_long *pixelstride);
VEK_EXPORT void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data);
VEK_EXPORT void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *data);
VEK_EXPORT void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y);
VEK_EXPORT void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y);
/* Draws part of the image scaled into a rectangle, at the alpha of the fast colour. */
VEK_EXPORT void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect srcRect,
                                             t_rect destRect);
/* Draws the whole image unscaled at the user origin. */
VEK_EXPORT void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);
/* Writes a PNG file (with the resolution when dpi > 0) through a temporary file; 0, or -1 with
   the old file kept. */
VEK_EXPORT t_errcode jgraphics_image_surface_writepng(t_jsurface *s, const char *filename,
                                                      t_pathid path, t_atom_long dpi);
/* Encodes as PNG (type 0) or JPEG (1) into a new block the caller frees with sysmem_freeptr;
   size 0 for other types. */
VEK_EXPORT t_errcode jgraphics_write_image_surface_to_filedata(t_jsurface *s, t_atom_long type,
                                                               void **data, t_ptr_size *size);
/* The static list of image file types (not to be freed: *alloc is 0); 0. */
VEK_EXPORT t_errcode jgraphics_getfiletypes(void *x, t_atom_long *count, t_fourcc **filetypes,
                                            char *alloc);
/* The bytes of an embedded resource (owned by the store); untouched when missing; 0. */
VEK_EXPORT t_errcode jgraphics_get_resource_data(const void *moduleinst, const char *name,
                                                 t_atom_long extcount, t_atom *exts, void **data,
                                                 t_ptr_size *datasize);

/* ---- Drawing sources ---- */

VEK_EXPORT t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue,
                                                     double alpha);
/* Takes a reference to the surface. */
VEK_EXPORT t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface);
VEK_EXPORT t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
/* Drawn centred at (cx0, cy0) with the radius reaching (cx1, cy1); the radii are stored. */
VEK_EXPORT t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double radius0,
                                                       double cx1, double cy1, double radius1);
/* Adds a stop to a gradient (nothing for other kinds). */
VEK_EXPORT void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red,
                                                      double green, double blue, double alpha);
VEK_EXPORT t_jpattern *jgraphics_pattern_reference(t_jpattern *p);
VEK_EXPORT void jgraphics_pattern_destroy(t_jpattern *p);
VEK_EXPORT t_atom_long jgraphics_pattern_get_type(t_jpattern *p);
VEK_EXPORT void jgraphics_pattern_set_extend(t_jpattern *p, t_atom_long extend);
VEK_EXPORT t_atom_long jgraphics_pattern_get_extend(t_jpattern *p);
VEK_EXPORT void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *matrix);
VEK_EXPORT void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *matrix);
VEK_EXPORT void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty);
VEK_EXPORT void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy);
VEK_EXPORT void jgraphics_pattern_rotate(t_jpattern *p, double angle);
VEK_EXPORT void jgraphics_pattern_identity_matrix(t_jpattern *p);

/* ---- Drawing contexts ---- */

/* A context drawing into the surface (NULL: a 1 x 1 surface of its own); count 1. */
VEK_EXPORT t_jgraphics *jgraphics_create(t_jsurface *target);
/* As jgraphics_create with a base transform scaling by zoom. */
VEK_EXPORT t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom);
VEK_EXPORT t_jgraphics *jgraphics_reference(t_jgraphics *g);
/* Lowers the count; at zero frees the context. */
VEK_EXPORT void jgraphics_destroy(t_jgraphics *g);
/* Frees what the context holds (its states, its reference to the target, its path) but not
   the record, which is not drawn with afterwards; jgraphics_destroy still releases it. */
VEK_EXPORT void jgraphics_free(t_jgraphics *g);
/* The target surface (no reference added). */
VEK_EXPORT t_jsurface *jgraphics_get_target(t_jgraphics *g);
VEK_EXPORT void jgraphics_save(t_jgraphics *g);
/* Nothing with an empty stack. */
VEK_EXPORT void jgraphics_restore(t_jgraphics *g);
VEK_EXPORT void jgraphics_push_group(t_jgraphics *g);
/* The group as a pattern (one reference for the caller). */
VEK_EXPORT t_jpattern *jgraphics_pop_group(t_jgraphics *g);
VEK_EXPORT void jgraphics_pop_group_to_source(t_jgraphics *g);
/* The group surface (one reference for the caller). */
VEK_EXPORT t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g);
VEK_EXPORT t_jsurface *jgraphics_get_group_target(t_jgraphics *g);

VEK_EXPORT void jgraphics_translate(t_jgraphics *g, double tx, double ty);
VEK_EXPORT void jgraphics_scale(t_jgraphics *g, double sx, double sy);
VEK_EXPORT void jgraphics_rotate(t_jgraphics *g, double angle);
VEK_EXPORT void jgraphics_transform(t_jgraphics *g, const t_jmatrix *matrix);
VEK_EXPORT void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *matrix);
/* The user transform (never the base transform). */
VEK_EXPORT void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *matrix);
VEK_EXPORT void jgraphics_identity_matrix(t_jgraphics *g);
VEK_EXPORT void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y);
VEK_EXPORT void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y);

VEK_EXPORT void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue,
                                          double alpha);
VEK_EXPORT void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue);
VEK_EXPORT void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *rgba);
/* The context takes a reference; NULL leaves it without a source. */
VEK_EXPORT void jgraphics_set_source(t_jgraphics *g, t_jpattern *source);
/* The surface drawn with its top-left pixel at user (x, y). */
VEK_EXPORT void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x,
                                             double y);
/* Index 0: the one-pixel black-and-white checkerboard. */
VEK_EXPORT void jgraphics_set_source_shared(t_jgraphics *g, t_atom_long index);
VEK_EXPORT void jgraphics_scale_source_rgba(t_jgraphics *g, double redscale, double greenscale,
                                            double bluescale, double alphascale);
VEK_EXPORT void jgraphics_translate_source_rgba(t_jgraphics *g, double redoffset,
                                                double greenoffset, double blueoffset,
                                                double alphaoffset);
/* Makes the shared checkerboard once. */
VEK_EXPORT void jgraphics_shared_patterns_init(void);

VEK_EXPORT void jgraphics_set_dash(t_jgraphics *g, const double *dashes, t_atom_long numdashes,
                                   double offset);
VEK_EXPORT void jgraphics_set_fill_rule(t_jgraphics *g, t_atom_long fill_rule);
VEK_EXPORT t_atom_long jgraphics_get_fill_rule(t_jgraphics *g);
VEK_EXPORT void jgraphics_set_line_cap(t_jgraphics *g, t_atom_long line_cap);
VEK_EXPORT t_atom_long jgraphics_get_line_cap(t_jgraphics *g);
VEK_EXPORT void jgraphics_set_line_join(t_jgraphics *g, t_atom_long line_join);
VEK_EXPORT t_atom_long jgraphics_get_line_join(t_jgraphics *g);
VEK_EXPORT void jgraphics_set_line_width(t_jgraphics *g, double width);
VEK_EXPORT double jgraphics_get_line_width(t_jgraphics *g);

VEK_EXPORT void jgraphics_fill(t_jgraphics *g);
VEK_EXPORT void jgraphics_fill_preserve(t_jgraphics *g);
VEK_EXPORT void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha);
VEK_EXPORT void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha);
VEK_EXPORT void jgraphics_paint(t_jgraphics *g);
VEK_EXPORT void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha);
VEK_EXPORT void jgraphics_stroke(t_jgraphics *g);
VEK_EXPORT void jgraphics_stroke_preserve(t_jgraphics *g);
VEK_EXPORT void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha);
/* Strokes at the alpha and keeps the path. */
VEK_EXPORT void jgraphics_stroke_path(t_jgraphics *g, double alpha);

/* ---- Paths, shapes and context text ---- */

VEK_EXPORT void jgraphics_new_path(t_jgraphics *g);
VEK_EXPORT void jgraphics_close_path(t_jgraphics *g);
VEK_EXPORT void jgraphics_move_to(t_jgraphics *g, double x, double y);
VEK_EXPORT void jgraphics_line_to(t_jgraphics *g, double x, double y);
VEK_EXPORT void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2,
                                   double x3, double y3);
VEK_EXPORT void jgraphics_rel_move_to(t_jgraphics *g, double x, double y);
VEK_EXPORT void jgraphics_rel_line_to(t_jgraphics *g, double x, double y);
VEK_EXPORT void jgraphics_rel_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2,
                                       double x3, double y3);
/* The current point in user coordinates; NULL pointers are ignored. */
VEK_EXPORT void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);
/* Angles in radians from the positive x axis towards the positive y axis. */
VEK_EXPORT void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1,
                              double angle2);
VEK_EXPORT void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius,
                                       double angle1, double angle2);
VEK_EXPORT void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx,
                                  double radiusy, double angle1, double angle2);
VEK_EXPORT void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width,
                                    double height);
VEK_EXPORT void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height);
VEK_EXPORT void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height);
/* Corners are ellipses ovalwidth x ovalheight in full size. */
VEK_EXPORT void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width,
                                            double height, double ovalwidth, double ovalheight);
/* whichside: 0 top, 1 left, 2 bottom, 3 right. */
VEK_EXPORT void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth,
                                 double bodyheight, double cornersize, double arrowtipx,
                                 double arrowtipy, t_atom_long whichside, double arrowedgeprop,
                                 double arrowwidth);
/* A new copy of the path (base coordinates), freed with jgraphics_path_destroy. */
VEK_EXPORT t_jpath *jgraphics_copy_path(t_jgraphics *g);
VEK_EXPORT void jgraphics_append_path(t_jgraphics *g, t_jpath *path);
/* A new path: the outline of the path stroked at the thickness. */
VEK_EXPORT t_jpath *jgraphics_path_createstroked(t_jpath *p, double thickness);
/* Frees the path; NULL allowed. */
VEK_EXPORT void jgraphics_path_destroy(t_jpath *path);
VEK_EXPORT void jgraphics_path_roundcorners(t_jgraphics *g, double cornerRadius);
VEK_EXPORT t_atom_long jgraphics_in_fill(t_jgraphics *g, double x, double y);
VEK_EXPORT t_atom_long jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1,
                                                      double x2, double y2);
/* The path's bounding box in user coordinates; NULL pointers are ignored. */
VEK_EXPORT void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2,
                                       double *y2);
VEK_EXPORT t_atom_long jgraphics_ptinrect(double px, double py, double x, double y, double width,
                                          double height);
VEK_EXPORT t_atom_long jgraphics_ptinroundedrect(double px, double py, double x, double y,
                                                 double width, double height, double ovalwidth,
                                                 double ovalheight);
VEK_EXPORT void jgraphics_diagonal_line_fill(t_jgraphics *g, double pixels, double x, double y,
                                             double width, double height);
/* Fast drawing with the fast colour, no path. */
VEK_EXPORT void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width,
                                              double height);
VEK_EXPORT void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width,
                                              double height, double border);
VEK_EXPORT void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2,
                                         double linewidth);

/* Slant 1 italic, weight 1 bold. */
VEK_EXPORT void jgraphics_select_font_face(t_jgraphics *g, const char *family, t_atom_long slant,
                                           t_atom_long weight);
VEK_EXPORT void jgraphics_select_jfont(t_jgraphics *g, t_jfont *jfont);
VEK_EXPORT void jgraphics_set_font_size(t_jgraphics *g, double size);
VEK_EXPORT void jgraphics_set_underline(t_jgraphics *g, char underline);
/* Draws the text at the current point, then moves it past the text. */
VEK_EXPORT void jgraphics_show_text(t_jgraphics *g, const char *utf8);
/* Adds the text's outlines to the path, then moves the current point past the text. */
VEK_EXPORT void jgraphics_text_path(t_jgraphics *g, const char *utf8);
VEK_EXPORT void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents);
VEK_EXPORT void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width,
                                       double *height);
VEK_EXPORT void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8,
                                                   double wrapwidth, t_atom_long includewhitespace,
                                                   double *width, double *height,
                                                   t_atom_long *numlines);

VEK_END_C

#ifdef __cplusplus
namespace juce {
class Colour;
class Graphics;
class AffineTransform;
class Image;
} // namespace juce

/* The toolkit colour of the four channels, each clamped and rounded to 8 bits. */
VEK_EXPORT juce::Colour rgba_to_colour(double red, double green, double blue, double alpha);
VEK_EXPORT juce::Colour jrgba_to_colour(const t_jrgba *rgba);
/* Each byte divided by 255.0. */
VEK_EXPORT void jrgba_from_colour(const juce::Colour &colour, t_jrgba *rgba);
/* Reads the object's colour attribute of that name into the toolkit colour; the getter's result. */
VEK_EXPORT t_errcode object_attr_getcolour(const char *attrname, juce::Colour &colour,
                                           t_object *ob);
/* A context around a paint's graphics (owned by the caller), mapped by the transform; width and
   height are the painted size. Release it with jgraphics_destroy before the paint ends. */
VEK_EXPORT t_jgraphics *jgraphics_create_for_graphics(juce::Graphics *g,
                                                      const juce::AffineTransform *t, double width,
                                                      double height);
/* A new surface holding another reference to the toolkit image. */
VEK_EXPORT t_jsurface *jgraphics_image_surface_create_from_image(const juce::Image &image);
#endif

#endif
