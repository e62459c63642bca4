// graphics stand-ins: class initialisers and tables that have nothing to set up yet.
#include "graphics/sketch.h"

void sketch_initclass() {}
