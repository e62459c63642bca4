// jgraphics_image.h: image surfaces loaded from files.
#pragma once

struct jsurface;

// A referenced image surface of the named file in the folder, loaded once per name and folder;
// null when it cannot be loaded.
struct jsurface *jgraphics_image_surface_create_referenced(const char *name, short path);
