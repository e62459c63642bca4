// sketch.h: the "sketch" class, an off-screen OpenGL drawing surface driven by messages.
#pragma once

#include "vek_types.h"

// The picture a sketch or a sketch image hands out with "getnative": 32-bit pixels blue, green,
// red, alpha, rows bottom-up in memory (OpenGL's order), so row 0, the top of the picture, lies
// at bits + (height - 1) * stride. Owned by the object that hands it out; valid until its next
// rebuild or its free.
typedef struct sketch_bitmap {
    t_atom_long width;
    t_atom_long height;
    t_atom_long stride; // bytes per row
    unsigned char *bits;
} t_sketch_bitmap;

// Class initialiser of "sketch" (namespace "nobox").
void sketch_initclass();
