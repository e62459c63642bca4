/* vek_bitwrap.h: separable filtered resampling of 8-bit four-channel pixel buffers through a
   reconstruction filter (a row pass into a float image, then a column pass).
   Threads: any (nothing is kept between calls; the filter tables do not change after start-up). */
#ifndef VEK_BITWRAP_H
#define VEK_BITWRAP_H

#include "vek_types.h"

VEK_BEGIN_C

/* A pixel buffer the caller owns. rowbytes is the distance from a row to the row below, negative
   for bottom-up buffers; planecount must be 4 and depth (bits per channel) 8. */
typedef struct _bitwrap {
    unsigned char *data; /* first byte of the top row */
    int32_t width;
    int32_t height;
    int32_t rowbytes;
    int32_t planecount;
    int32_t depth;
    int32_t reserved1; /* 0; not read */
    int32_t reserved2; /* 0; not read */
} t_bitwrap;

/* A filter: even, zero outside its support. */
typedef double (*t_bitwrap_filter)(double x);

/* Resamples the whole of src into the whole of dst, corner pixels onto corner pixels. For the
   standard filters the support argument is ignored. 0; -1 (dst untouched) when the plane counts
   or depths differ, planecount is not 4, filter is NULL, a buffer is empty or shorter than its
   rows, or no table can be had for the filter (support not in 0 < s <= 64). A side of 1 pixel
   resamples that axis at scale 1. */
VEK_EXPORT t_atom_long bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter,
                                      double support);
/* The default filter: bitwrap_mitchell_filter. */
VEK_EXPORT t_bitwrap_filter bitwrap_filter_default(void);
/* The standard filters (support in brackets): cubic (1), box (0.5), triangle (1), bell (1.5),
   B-spline (2), Mitchell-Netravali with B = C = 1/3 (2), Lanczos 3 (3). */
VEK_EXPORT double bitwrap_filter_filter(double x);
VEK_EXPORT double bitwrap_box_filter(double x);
VEK_EXPORT double bitwrap_triangle_filter(double x);
VEK_EXPORT double bitwrap_bell_filter(double x);
VEK_EXPORT double bitwrap_bspline_filter(double x);
VEK_EXPORT double bitwrap_mitchell_filter(double x);
VEK_EXPORT double bitwrap_lanczos3_filter(double x);
/* Obsolete: posts a bug report and returns -1. */
VEK_EXPORT t_atom_long bitwrap_wrap_gworld(void);

VEK_END_C

#endif
