// pool_balance.h: a probe of the memory pools' balance, for tests that check that what was
// taken from the pools went back.
#pragma once

#include "runtime/core/sysmem_internal.h"

// Net bytes held from the memory pools; equal before and after work that leaks nothing.
inline t_ptr_int pool_bytes_held() {
    t_ptr_int held = 0;
    for (int pool = 0; pool < SYSMEM_POOL_COUNT; pool++) {
        t_ptr_int out = 0, back = 0;
        sysmem_pool_counters(pool, &out, &back);
        held += out - back;
    }
    return held;
}
