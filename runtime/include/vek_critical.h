/* vek_critical.h: recursive critical regions; 0 and -1 stand for the global region.
   Threads: any thread. */
#ifndef VEK_CRITICAL_H
#define VEK_CRITICAL_H

#include "vek_types.h"

VEK_BEGIN_C

typedef struct critical *t_critical;

/* Makes a new region into *x (left 0, the global region, when it cannot be made); free it with
   critical_free. A null x does nothing. */
VEK_EXPORT void critical_new(t_critical *x);
/* Enters the region; recursive for the thread that holds it. */
VEK_EXPORT void critical_enter(t_critical x);
VEK_EXPORT void critical_exit(t_critical x);
/* 0 when the region was entered, 1 when another thread holds it. */
VEK_EXPORT short critical_tryenter(t_critical x);
/* Deletes a region made by critical_new; 0 and -1 do nothing. */
VEK_EXPORT void critical_free(t_critical x);

VEK_END_C

#endif
