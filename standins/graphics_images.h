// graphics_images.h: stand-ins for the graphics subsystem's image surfaces.
#pragma once

struct jsurface;

// A referenced image surface of the named file in the folder, loaded once per name and folder;
// images cannot be loaded yet, so always null.
struct jsurface *jgraphics_image_surface_create_referenced(const char *name, short path);
