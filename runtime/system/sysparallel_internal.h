// sysparallel_internal.h: the processor count the parallel tasks see, settable for tests.
#pragma once

#include "vek_types.h"

// Makes sysparallel_processorcount answer count (0: the system's count again).
void sysparallel_setprocessorcount(t_atom_long count);
// True when the calling thread is one of a pool's worker threads.
bool sysparallel_onpoolthread();
