/* vek_post.h: posting text, errors, warnings and bug reports to the console.
   Threads: any thread. */
#ifndef VEK_POST_H
#define VEK_POST_H

#include "vek_types.h"

VEK_BEGIN_C

#define VEK_PRINTF(f, a) __attribute__((format(printf, f, a)))

/* Console kinds. */
enum {
    VEK_POST_KIND_POST = 0,
    VEK_POST_KIND_ERROR = 1,
    VEK_POST_KIND_WARNING = 2,
    VEK_POST_KIND_BUG = 3
};

VEK_EXPORT void object_post(t_object *x, const char *fmt, ...) VEK_PRINTF(2, 3);
/* Counted and relayed to the error subscribers. */
VEK_EXPORT void object_error(t_object *x, const char *fmt, ...) VEK_PRINTF(2, 3);
VEK_EXPORT void object_warn(t_object *x, const char *fmt, ...) VEK_PRINTF(2, 3);
VEK_EXPORT void object_bug(t_object *x, const char *fmt, ...) VEK_PRINTF(2, 3);
/* Shown at the object's box when it is in a patcher, else as object_error. */
VEK_EXPORT void object_error_obtrusive(t_object *x, const char *fmt, ...) VEK_PRINTF(2, 3);
VEK_EXPORT void post(const char *fmt, ...) VEK_PRINTF(1, 2);
VEK_EXPORT void error(const char *fmt, ...) VEK_PRINTF(1, 2);
VEK_EXPORT void postwarning(const char *fmt, ...) VEK_PRINTF(1, 2);
VEK_EXPORT void postbug(const char *fmt, ...) VEK_PRINTF(1, 2);
/* Debugger output only, no line end added. */
VEK_EXPORT void cpost(const char *fmt, ...) VEK_PRINTF(1, 2);
/* Posts the text as it is, never as a format. */
VEK_EXPORT void poststring(const char *s);
VEK_EXPORT void postatom(t_atom *a);
VEK_EXPORT void xsetpost(void);
VEK_EXPORT void post_displayrecent(void);
VEK_EXPORT t_atom_long errorcount_set(t_atom_long n);
VEK_EXPORT t_atom_long errorcount_get(void);
VEK_EXPORT void vekwindow_show(void);

VEK_END_C

#endif
