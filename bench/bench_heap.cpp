// bench heap: the allocator counters read together.
#include "bench/bench_heap.h"

#include <malloc.h>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/host/sysmem.h"

// Takes bytes given back from bytes handed out, for pool 0 alone; bench_held_bytes adds the result
// to the heap and live-object map figures.
t_ptr_int bench_pool_inuse() {
    t_ptr_int out = 0;
    t_ptr_int back = 0;
    sysmem_pool_counters(0, &out, &back);
    return out - back;
}

size_t bench_held_bytes() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + static_cast<size_t>(bench_pool_inuse()) + liveobject_mapbytes();
}
