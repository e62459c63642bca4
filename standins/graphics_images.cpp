// graphics images stand-ins: no image can be loaded yet.
#include "graphics/jgraphics_image.h"

struct jsurface *jgraphics_image_surface_create_referenced(const char *, short) {
    return nullptr;
}
