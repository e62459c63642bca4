// graphics stand-ins: class initialisers that have nothing to set up yet.
#include "standins/graphics.h"

void sketch_initclass() {}
