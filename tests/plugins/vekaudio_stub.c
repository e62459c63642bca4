/* A stand-in for the signal-processing library: its "z_sysinit" posts a line each time it runs. */
#include "vek_post.h"

VEK_EXPORT void z_sysinit(void);

void z_sysinit(void) {
    post("z_sysinit ran");
}
