// sketch_image.h: the "sketch_image" class, a 32-bit picture in memory that a sketch's owner
// loads, edits and hands to the sketch, and the block copy it shares with the sketch.
#pragma once

#include "graphics/sketch.h"
#include "graphics/sketch_internal.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

typedef struct sketch_image {
    t_object ob;
    void *obex;
    t_atom_long width, height; // "size"
    t_sketch_bitmap *bitmap;   // owned; null when it could not be made
    t_jsurface *surface;       // made by "get_image_surface"; one reference owned, or null
} t_sketch_image;

// Flags of sketch_blit.
enum {
    SKETCH_BLIT_SRC2X = 1, // every source pixel is a 2 x 2 block of the source bitmap
    SKETCH_BLIT_DST2X = 2, // every destination pixel is a 2 x 2 block of the destination
    SKETCH_BLIT_BLEND = 4, // blend the colours instead of replacing the pixels
    SKETCH_BLIT_AMOUNT = 8 // the amount alone, not the source's alpha, weighs the copy
};

// A rectangle of a block copy, in the pixels of the flags' scale: destination point, source
// point and size (a side below 1 means the whole source).
typedef struct sketch_blitrect {
    t_atom_long dx, dy, sx, sy, width, height;
} t_sketch_blitrect;

// Copies the clipped rectangle of src into dst (Nothing when it lies outside either); amount is
// clamped to 0 .. 1, NaN counting as 0.
void sketch_blit(t_sketch_bitmap *dst, const t_sketch_bitmap *src, t_atom_long flags,
                 t_sketch_blitrect r, double amount);
// Adds the sketch's "copypixels" to its class.
void sketch_blit_addmethods(t_class *c);

// Class initialiser of "sketch_image" (namespace "nobox"); run by sketch_initclass.
void sketch_image_initclass();
// Drops the cached surface and makes a new opaque black picture of the image's size; posts
// "sketch_image: could not create image" and leaves no picture when it cannot be made.
void sketch_image_create(t_sketch_image *x);
// Makes the picture width x height as sketch_image_create does; false without a picture.
bool sketch_image_resize(t_sketch_image *x, t_atom_long width, t_atom_long height);
// Swaps in a new picture (taking ownership) and frees the old one; the cached surface stays.
void sketch_image_replace(t_sketch_image *x, t_sketch_bitmap *b);
// The bitmap of a "sketch_image" or a "sketch" (finished drawing), else null; *supersampled
// becomes 1 for a supersampled sketch.
t_sketch_bitmap *sketch_image_sourcebitmap(t_object *source, bool *issketch, int *supersampled);
// Clamps to 0 .. 1 (NaN counts as 0) and scales by mul, truncating.
t_atom_long sketch_image_fixed(double v, double mul);

// The video-matrix family's matrix description, as far as the image reads it.
typedef struct sketch_matrixinfo {
    t_atom_long size;
    t_symbol *type;
    t_atom_long flags;
    t_atom_long dimcount;
    t_atom_long dim[32];
    t_atom_long dimstride[32];
    t_atom_long planecount;
} t_sketch_matrixinfo;

// The message families of the image add their methods to the class.
void sketch_image_edit_addmethods(t_class *c);
void sketch_image_matrix_addmethods(t_class *c);

// A list-argument message of the image that ignores arguments that are not finite numbers.
template <void (*Fn)(t_sketch_image *, t_atom_long, t_atom *)>
void *sketch_image_checked(t_sketch_image *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (sketch_finiteargs(&x->ob, s, ac, av)) Fn(x, ac, av);
    return nullptr;
}
template <void (*Fn)(t_sketch_image *, t_atom_long, t_atom *)>
void sketch_image_addmessage(t_class *c, const char *name) {
    sketch_addchecked(c, as_method(sketch_image_checked<Fn>), name);
}
