// critical regions: recursive locks; the slot values 0 and -1 name the process-wide global region.
#include "vek_critical.h"

#include <new>

#include "runtime/platform/syslock_internal.h"
#include "runtime/host/critical.h"
#include "runtime/time/critical_internal.h"
#include "vek_sysmem.h"

using platform_threads::SysLock;

// A region of our own is a recursive mutex, with priority inheritance for the regions real-time
// threads enter; the specified spin count has no Linux counterpart.
struct critical {
    explicit critical(unsigned options) : mutex(options) {}
    SysLock mutex;
};

namespace {

const t_critical GLOBAL_REGION_ALIAS = reinterpret_cast<t_critical>(static_cast<intptr_t>(-1));

// Never destroyed, so that threads still running at exit may enter it; the scheduler's timer
// thread enters it.
SysLock &critical_global() {
    static SysLock *global = new SysLock(SysLock::kRecursive | SysLock::kInherit);
    return *global;
}

SysLock &critical_mutex(t_critical x) {
    if (x == nullptr || x == GLOBAL_REGION_ALIAS) return critical_global();
    return x->mutex;
}

// Regions come from the small-block pool: every list makes one, and lists are made by the
// thousand when documents are read.
void critical_make(t_critical *x, unsigned options) {
    if (x == nullptr) return;
    void *block = sysmem_newptr(sizeof(critical));
    *x = block ? new (block) critical(options) : nullptr;
}

} // namespace

void critical_new(t_critical *x) {
    critical_make(x, SysLock::kRecursive);
}

void critical_new_inheriting(t_critical *x) {
    critical_make(x, SysLock::kRecursive | SysLock::kInherit);
}

t_critical critical_once(t_critical *slot) {
    t_critical region = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (region) return region;
    t_critical fresh = nullptr;
    critical_new(&fresh);
    if (!fresh) return nullptr;
    if (__atomic_compare_exchange_n(slot, &region, fresh, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return fresh;
    critical_free(fresh);
    return region;
}

void critical_enter(t_critical x) {
    critical_mutex(x).lock();
}

void critical_exit(t_critical x) {
    critical_mutex(x).unlock();
}

short critical_tryenter(t_critical x) {
    return critical_mutex(x).try_lock() ? 0 : 1;
}

void critical_free(t_critical x) {
    if (x == nullptr || x == GLOBAL_REGION_ALIAS) return;
    x->~critical();
    sysmem_freeptr(x);
}
