// sketch_internal.h: the sketch's instance record and the services its message families share.
#pragma once

#include "graphics/sketch.h"
#include "runtime/host/nativecall.h"
#include "vek_types.h"

struct sketch_context;

typedef struct sketch {
    t_object ob;
    void *obex;
    t_sketch_bitmap *bitmap;        // owned
    struct sketch_context *context; // owned; null when the picture could not be built
    t_atom_long width, height;      // "size", in box pixels
    t_atom_long defaultmode;        // 0 2-D, 1 perspective 3-D, 2 orthographic 3-D
    t_atom_long depthbuffer;
    t_atom_long fsaa;
    t_atom_long nofsaa;
    t_atom_long quality;
    float color[4];
    float pen[3];
    float orient[3];
    t_atom_long slices[2]; // around, along
    t_atom_long shapeprim;
    char begun;
    char pixelsdirty; // the bitmap was written directly since GL last drew into it
    t_symbol *fontname;
    float fontsize;
    t_symbol *halign, *valign;
    t_atom_long hastexture;
    unsigned int texture;
    t_atom_long texwidth, texheight; // padded to powers of two
    unsigned char *texbuf;
    t_object *stroke;
} t_sketch;

// 1 when the picture is supersampled: antialias on and not suppressed.
int sketch_supersampled(const t_sketch *x);
// Makes the context (or none) current for this thread and remembers it; 1 on success.
int sketch_makecurrent(struct sketch_context *c);
// The context last made current through sketch_makecurrent, or null.
struct sketch_context *sketch_currentcontext();
// Makes the sketch's context current when another one is, and hands GL the pixels written
// into the bitmap directly since it last drew.
void sketch_usecontext(t_sketch *x);
// The drawing preamble: own context current, an open "glbegin" closed.
void sketch_preamble(t_sketch *x);
// Posts a pending GL error with the label (or none); does nothing without one.
void sketch_glerror(const char *label);
// World point -> box x, y and window depth; 0, or -1 (all 0) when the projection fails.
t_atom_long sketch_worldtoscreen(t_sketch *x, const double world[3], double out[3]);
// Box x, y and window depth -> world point; 0, or -1 (all 0) when the projection fails.
t_atom_long sketch_screentoworld(t_sketch *x, const double screen[3], double out[3]);
// Bitmap pixels: row 0 at the top; 0, or -1 outside the picture or without a bitmap.
unsigned char *sketch_bitmap_row0(const t_sketch_bitmap *b);
t_atom_long sketch_bitmap_getpixel(const t_sketch_bitmap *b, t_atom_long x, t_atom_long y,
                                   float rgba[4]);
t_atom_long sketch_bitmap_setpixel(t_sketch_bitmap *b, t_atom_long x, t_atom_long y,
                                   const float rgba[4]);

// Argument readers shared by the message families: missing arguments take the default.
double sketch_argf(t_atom_long ac, const t_atom *av, t_atom_long i, double def);
t_atom_long sketch_argl(t_atom_long ac, const t_atom *av, t_atom_long i, t_atom_long def);
// The "size" attribute's atoms: width, then height (the width again when alone); false for none.
bool sketch_sizeargs(t_atom_long ac, const t_atom *av, t_atom_long *width, t_atom_long *height);
// A symbol argument; a non-symbol is the empty symbol, a missing one null.
t_symbol *sketch_args(t_atom_long ac, const t_atom *av, t_atom_long i);

// The shape and GL message families add their methods to the class.
void sketch_shapes_addmethods(t_class *c);
void sketch_gl_addmethods(t_class *c);
void sketch_stroke_addmethods(t_class *c);
void sketch_text_addmethods(t_class *c);
// Registers "sketch_stroke_line" and "sketch_stroke_basic2d" in "nobox".
void sketch_stroke_initclasses();
// The primitive of a "shapeprim" or "glbegin" name; fallback when not in the table.
unsigned int sketch_primitive(t_symbol *s, unsigned int fallback, bool withglnames);

// 1 when every number among the arguments is finite; otherwise posts "<selector>: arguments
// must be finite numbers" and answers 0, so that the message is ignored.
int sketch_finiteargs(t_object *x, t_symbol *s, t_atom_long ac, const t_atom *av);

// A list-argument message that ignores arguments that are not finite numbers.
template <void (*Fn)(t_sketch *, t_atom_long, t_atom *)>
void *sketch_checked(t_sketch *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (sketch_finiteargs(&x->ob, s, ac, av)) Fn(x, ac, av);
    return nullptr;
}

// Adds the message under its name, its arguments checked by sketch_checked.
void sketch_addchecked(t_class *c, method m, const char *name);
template <void (*Fn)(t_sketch *, t_atom_long, t_atom *)>
void sketch_addmessage(t_class *c, const char *name) {
    sketch_addchecked(c, as_method(sketch_checked<Fn>), name);
}
