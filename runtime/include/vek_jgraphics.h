/* vek_jgraphics.h: the 2-D drawing interface's shared records.
   Threads: records and types only. */
#ifndef VEK_JGRAPHICS_H
#define VEK_JGRAPHICS_H

#include "vek_types.h"

VEK_BEGIN_C

/* A colour of four doubles, nominally 0..1; stored unclamped, clamped when converted. */
typedef struct _jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

typedef struct _rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

typedef struct _pt {
    double x;
    double y;
} t_pt;

typedef struct _size {
    double width;
    double height;
} t_size;

typedef struct _jgraphics t_jgraphics; /* drawing context, counted */
typedef struct _jsurface t_jsurface;   /* image surface (or a paint's graphics), counted */
typedef struct _jfont t_jfont;         /* font, counted */

/* Lowers the count; at zero frees the context. */
VEK_EXPORT void jgraphics_destroy(t_jgraphics *g);

VEK_END_C

#ifdef __cplusplus
namespace juce {
class Colour;
class Graphics;
class AffineTransform;
} // namespace juce

/* The toolkit colour of the four channels, each clamped and rounded to 8 bits. */
VEK_EXPORT juce::Colour jrgba_to_colour(const t_jrgba *rgba);
/* A context around a paint's graphics (owned by the caller), mapped by the transform; width and
   height are the painted size. Release it with jgraphics_destroy before the paint ends. */
VEK_EXPORT t_jgraphics *jgraphics_create_for_graphics(juce::Graphics *g,
                                                      const juce::AffineTransform *t, double width,
                                                      double height);
#endif

#endif
