/* vek_geometry.h: points, sizes, rectangles and colours in canvas units (doubles).
   Threads: records only; nothing to call. */
#ifndef VEK_GEOMETRY_H
#define VEK_GEOMETRY_H

#include "vek_types.h"

VEK_BEGIN_C

typedef struct pt {
    double x;
    double y;
} t_pt;

typedef struct size {
    double width;
    double height;
} t_size;

typedef struct rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

/* A colour: red, green, blue and alpha from 0 to 1. */
typedef struct jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

VEK_END_C

#endif
