// graphics stand-ins: class initialisers and tables that have nothing to set up yet.
#include "graphics/graphics_init.h"

void bitwrap_init() {}

void bitwrap_free() {}
