// sysmem_internal.h: the allocator's calls for the rest of the runtime: handle appending, the
// idle-pass reserve of pool chunks, the pools' counters and the pools-active flag.
#pragma once

#include <cstdint>

#include "runtime/host/sysmem.h"
#include "vek_sysmem.h"

// Appends a zero-terminated string to the handle, over its final 0 when it ends in one, so
// that the handle holds one continuous string; 0, or -1 for null arguments or no memory.
t_errcode sysmem_handleappend(const char *s, t_handle *h);
// True once utils_init has made the pools; before, only the heap forms may be used.
bool sysmem_poolsactive();
// True once a pool ran short of chunk memory.
bool sysmem_memislow();

// Whether pool requests are carved from chunks (true) or each made a heap block with the same
// headers (the sanitizer builds' default, so that they see every block); returns the
// previous setting. Blocks of either kind may be freed whatever the setting.
bool sysmem_pool_setcarving(bool carve);
// The size of the small pool's chunks; other chunks of this size cut the shared regions of large
// pages as evenly as the pool's, leaving no ends too short for the next chunk.
constexpr uintptr_t SYSMEM_POOL_CHUNKBYTES = 262144;
// Whether pool requests are carved now (see sysmem_pool_setcarving).
bool sysmem_pool_carves();
// Zeroed memory of the given size (16-aligned) for a chunk kept for the life of the process, or
// null when none is left. Under the sanitizers it is a heap block, in which the leak checker
// follows the pointers it holds.
void *sysmem_chunkmemory(uintptr_t bytes);

// A block from the general heap whatever the size (null for 0), for code that runs before
// the pools exist or must not draw from them. Free with sysmem_freeptr.
void *sysmem_newptr_heap(t_ptr_size size);

// Freeing batches (nestable, per thread): inside one, carved pieces freed one after another
// from the same block are handed back to it together when the run ends.
void sysmem_freebatch_begin();
void sysmem_freebatch_end();

struct SysmemFreeBatch {
    SysmemFreeBatch() { sysmem_freebatch_begin(); }
    ~SysmemFreeBatch() { sysmem_freebatch_end(); }
    SysmemFreeBatch(const SysmemFreeBatch &) = delete;
    SysmemFreeBatch &operator=(const SysmemFreeBatch &) = delete;
};
