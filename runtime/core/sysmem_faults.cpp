// allocation faults: the chosen new block of a thread comes back empty (test builds only).
#include "runtime/core/sysmem_faults_internal.h"

namespace {

thread_local t_atom_long t_countdown = 0; // new blocks until the one that fails; 0: none fails
thread_local bool t_fired = false;

} // namespace

void sysmem_fault_failnth(t_atom_long n) {
    t_countdown = n > 0 ? n : 0;
    t_fired = false;
}

bool sysmem_fault_fired() {
    return t_fired;
}

bool sysmem_fault_fires() {
    if (t_countdown == 0 || --t_countdown != 0) return false;
    t_fired = true;
    return true;
}
