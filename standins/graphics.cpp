// graphics stand-ins: class initialisers that have nothing to set up yet, and a fixed font
// measure.
#include "graphics/jfont.h"
#include "graphics/sketch.h"

void sketch_initclass() {}

double jfont_get_heighttocharheightratio_named(t_symbol *, double) {
    return 1.15;
}
