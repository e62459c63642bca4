// graphics stand-ins: class initialisers that have nothing to set up yet.
#include "graphics/sketch.h"

void sketch_initclass() {}
