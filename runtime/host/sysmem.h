// allocator, for the host: the idle-pass reserve, growing a block, watching for failed allocations,
// the pools' counters and carving scopes.
#pragma once

#include "vek_sysmem.h"

// Prepares a spare chunk for every pool without one (called from each idle pass).
void sysmem_pool_reserve();
// True while a pool has no spare chunk (the next idle pass has one to prepare).
bool sysmem_pool_wantsreserve();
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
// Gives the carving blocks kept for reuse back to the heap, and the heap's free pages and the
// pages no block took back to the system; for the end of a large job (the load of a large file)
// whose blocks are all freed.
void sysmem_returnfree();
// Gives the whole pages inside bytes at ptr back to the system, for a part of a large live block
// that its owner has read for the last time (a file's text read from its start); the block stays
// the owner's, to free as before, and those bytes no longer hold what they held.
void sysmem_releasepages(void *ptr, t_ptr_size bytes);
// Giving-back scopes (nestable, from any thread): while one is open, carving blocks whose last
// piece is freed give their memory back to the system, in runs of adjacent blocks and the rest
// when the last scope ends, instead of staying resident for the next carving. A job that frees
// what an earlier one carved while it builds what it keeps (a patcher taking its parsed file
// apart as it is made) then holds little more than it keeps.
void sysmem_giveback_begin();
void sysmem_giveback_end();
struct SysmemGiveBackScope {
    SysmemGiveBackScope() { sysmem_giveback_begin(); }
    ~SysmemGiveBackScope() { sysmem_giveback_end(); }
    SysmemGiveBackScope(const SysmemGiveBackScope &) = delete;
    SysmemGiveBackScope &operator=(const SysmemGiveBackScope &) = delete;
};
// Carving scopes (nestable, per thread): inside one, small requests of this thread are cut from
// blocks of the thread's own without a lock while carving is on (sysmem_pool_setcarving). A
// carved piece is freed like any other block, from any thread; its block goes back to the heap
// with the last of its pieces, so only what is built and freed together belongs in a scope.
void sysmem_carve_begin();
void sysmem_carve_end();
struct SysmemCarveScope {
    SysmemCarveScope() { sysmem_carve_begin(); }
    ~SysmemCarveScope() { sysmem_carve_end(); }
    SysmemCarveScope(const SysmemCarveScope &) = delete;
    SysmemCarveScope &operator=(const SysmemCarveScope &) = delete;
};
// Pauses carving for this thread inside a scope (true), or ends one pause (false); pauses nest.
void sysmem_carve_pause(bool pause);
// A scope whose own pieces are not carved: what a job makes to keep while it runs in a carving
// scope whose pieces it frees together (a patcher built from a parsed file).
struct SysmemCarvePause {
    SysmemCarvePause() { sysmem_carve_pause(true); }
    ~SysmemCarvePause() { sysmem_carve_pause(false); }
    SysmemCarvePause(const SysmemCarvePause &) = delete;
    SysmemCarvePause &operator=(const SysmemCarvePause &) = delete;
};
// Inside a SysmemCarvePause, pieces carved after all until its end: what the scope's job adds to
// what it frees together (the parsed file's dictionaries growing as it is built). Elsewhere it
// changes nothing. sysmem_carve_resume lifts this thread's pauses and returns them, which
// sysmem_carve_unresume puts back.
int sysmem_carve_resume();
void sysmem_carve_unresume(int paused);
struct SysmemCarveResume {
    int paused = sysmem_carve_resume();
    SysmemCarveResume() = default;
    ~SysmemCarveResume() { sysmem_carve_unresume(paused); }
    SysmemCarveResume(const SysmemCarveResume &) = delete;
    SysmemCarveResume &operator=(const SysmemCarveResume &) = delete;
};
