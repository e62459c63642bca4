// evnum_internal.h: the plug-in helpers' event counter, one per kind of thread.
#pragma once

#include "vek_types.h"

// Counts an event: the main thread's counter from 0, other threads' from 100,000.
void evnum_incr();
// The counter of the calling thread's kind.
t_atom_long evnum_get();
