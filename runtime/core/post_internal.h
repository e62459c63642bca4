// post_internal.h: the runtime's debugging switch and the console mirror flag, both set by
// the application object's messages ("debug", "setmirrortoconsole").
#pragma once

#include "runtime/host/post.h"
#include "vek_types.h"

// Sets the debugging switch (nonzero: on).
void runtime_setdebugging(t_atom_long on);
