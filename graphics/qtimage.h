// qtimage.h: the movie importer's image import, the last resort of the image file loader. The
// importer is never installed on this system: every import reports it absent.
#pragma once

#include "vek_path.h"

// Import options: scaling, a 3 x 3 fixed-point matrix (36 bytes), a rectangle of four 16-bit
// values (8 bytes), a time in milliseconds, flags and the pixel format (32 at first).
struct t_qti_extra {
    t_atom_long scalemode;
    void *matrix;
    void *rect;
    double time;
    t_atom_long flags;
    t_atom_long pixelformat;
};

// Tests once whether the importer is usable; later calls change nothing.
void qtimage_checkquicktime();
// The presence flag: 0 not tested yet, 1 usable, 2 not usable.
t_atom_long qtimage_presence();
// Imports the file's first frame into the buffer (made when *buffer is null); -1 when the
// importer is not usable on this system (posting "qtimage_open: quicktime is not installed").
t_errcode qtimage_open(const char *filename, t_pathid path, void **buffer, t_qti_extra *options);
// Always post their message (kind bug) and answer -1.
t_errcode qtimage_getrect();
t_errcode handle2tempfile();

// A new options record (free it with qti_extra_free; null is ignored there).
t_qti_extra *qti_extra_new();
void qti_extra_free(t_qti_extra *x);
// Getters and setters: 0, or -1 for a null record or pointer (the matrix and rectangle also when
// their block is missing; the pixel format setter refuses 0 and keeps the format).
t_errcode qti_extra_scalemode_get(t_qti_extra *x, t_atom_long *out);
t_errcode qti_extra_scalemode_set(t_qti_extra *x, t_atom_long v);
t_errcode qti_extra_matrix_get(t_qti_extra *x, void *out);
t_errcode qti_extra_matrix_set(t_qti_extra *x, const void *v);
t_errcode qti_extra_rect_get(t_qti_extra *x, void *out);
t_errcode qti_extra_rect_set(t_qti_extra *x, const void *v);
t_errcode qti_extra_time_get(t_qti_extra *x, double *out);
t_errcode qti_extra_time_set(t_qti_extra *x, double v);
t_errcode qti_extra_flags_get(t_qti_extra *x, t_atom_long *out);
t_errcode qti_extra_flags_set(t_qti_extra *x, t_atom_long v);
t_errcode qti_extra_pixelformat_get(t_qti_extra *x, t_atom_long *out);
t_errcode qti_extra_pixelformat_set(t_qti_extra *x, t_atom_long v);
