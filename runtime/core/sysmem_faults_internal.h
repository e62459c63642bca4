// sysmem_faults_internal.h: allocation faults for tests. The allocator of the static library the
// tests link (built with VEK_SYSMEM_FAULTS) can make a chosen allocation of a thread fail; the
// program's library has no such switch.
#pragma once

#include "vek_sysmem.h"

// Makes the n-th new block this thread asks for from now on come back empty (once); 0: none.
void sysmem_fault_failnth(t_atom_long n);
// True once the chosen allocation has failed.
bool sysmem_fault_fired();

#ifdef VEK_SYSMEM_FAULTS
// Counts one new block of this thread; true for the one chosen to fail.
bool sysmem_fault_fires();
#else
constexpr bool sysmem_fault_fires() {
    return false;
}
#endif
