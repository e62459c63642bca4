// bench heap: the bytes the process holds now, for the memory benchmarks that measure what a
// step adds in a fresh process.
#pragma once

#include <cstddef>

#include "vek_types.h"

// Bytes of object allocator blocks in use now.
t_ptr_int bench_pool_inuse();
// Bytes allocated now: the heap's, with its mapped blocks, the object allocator's blocks in use,
// the live-object map's pages and the table of box objects' waiting links (these come from page
// regions the heap does not count).
size_t bench_held_bytes();
