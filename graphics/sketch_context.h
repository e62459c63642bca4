// sketch_context.h: off-screen pictures and the OpenGL contexts that draw into them.
#pragma once

#include "graphics/sketch_internal.h"

// A new zeroed picture (free with sketch_delete_dib), or null for a side below 1 or above 4096
// or when memory runs out.
t_sketch_bitmap *sketch_create_dib(t_atom_long width, t_atom_long height);
void sketch_delete_dib(t_sketch_bitmap *b);
// A context drawing into the bitmap (which must outlive it), made current; null with a console
// error on failure. Free with sketch_destroy_context.
struct sketch_context *sketch_create_context(bool depthbuffer, t_sketch_bitmap *bitmap);
// Releases the context (no longer current afterwards); the bitmap is not deleted.
void sketch_destroy_context(struct sketch_context *c);
