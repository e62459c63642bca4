// sysmem_internal.h: the allocator's calls for the rest of the runtime: handle appending, the
// idle-pass reserve of pool chunks, the pools' counters and the pools-active flag.
#pragma once

#include "vek_sysmem.h"

// Appends a zero-terminated string to the handle, over its final 0 when it ends in one, so
// that the handle holds one continuous string; 0, or -1 for null arguments or no memory.
t_errcode sysmem_handleappend(const char *s, t_handle *h);
// Prepares a spare chunk for every pool without one (called from each idle pass).
void sysmem_pool_reserve();
// True while a pool has no spare chunk (the next idle pass has one to prepare).
bool sysmem_pool_wantsreserve();
// True once utils_init has made the pools; before, only the heap forms may be used.
bool sysmem_poolsactive();
// True once a pool ran short of chunk memory.
bool sysmem_memislow();
// As sysmem_resizeptr, except that on failure (null) the old block stays, still the caller's.
void *sysmem_growptr(void *ptr, t_ptr_size newsize);
// The allocations of this thread that came back empty so far.
t_atom_long sysmem_failurecount();

// Watches the allocations of this thread from its making: a text built while one failed may lack
// parts that were dropped on the way, so a saver refuses it.
struct SysmemFailureWatch {
    t_atom_long start = sysmem_failurecount();
    bool failed() const { return sysmem_failurecount() != start; }
};

enum { SYSMEM_POOL_SMALL = 0, SYSMEM_POOL_16 = 1, SYSMEM_POOL_COUNT = 2 };
// The bytes handed out and given back by the pool (SYSMEM_POOL_SMALL or SYSMEM_POOL_16).
void sysmem_pool_counters(int pool, t_ptr_int *handedout, t_ptr_int *givenback);
// Sets both counters of every pool to 0.
void sysmem_pool_resetcounters();
// Whether pool requests are carved from chunks (true) or each made a heap block with the same
// headers (the sanitizer builds' default, so that they see every block); returns the
// previous setting. Blocks of either kind may be freed whatever the setting.
bool sysmem_pool_setcarving(bool carve);

// A block from the general heap whatever the size (null for 0), for code that runs before
// the pools exist or must not draw from them. Free with sysmem_freeptr.
void *sysmem_newptr_heap(t_ptr_size size);

// Carving scopes (nestable, per thread): inside one, small requests of this thread are cut from
// blocks of the thread's own without a lock while carving is on (sysmem_pool_setcarving). A
// carved piece is freed like any other block, from any thread; its block goes back to the heap
// with the last of its pieces, so only what is built and freed together belongs in a scope.
void sysmem_carve_begin();
void sysmem_carve_end();
// Pauses carving for this thread inside a scope (for blocks kept for the life of the process).
void sysmem_carve_pause(bool pause);

struct SysmemCarveScope {
    SysmemCarveScope() { sysmem_carve_begin(); }
    ~SysmemCarveScope() { sysmem_carve_end(); }
    SysmemCarveScope(const SysmemCarveScope &) = delete;
    SysmemCarveScope &operator=(const SysmemCarveScope &) = delete;
};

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
