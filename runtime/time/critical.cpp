// critical regions: recursive locks; the slot values 0 and -1 name the process-wide global region.
#include "vek_critical.h"

#include <mutex>
#include <new>

#include "vek_sysmem.h"

// A region of our own is a recursive mutex; the specified spin count has no Linux counterpart.
struct critical {
    std::recursive_mutex mutex;
};

namespace {

const t_critical GLOBAL_REGION_ALIAS = reinterpret_cast<t_critical>(static_cast<intptr_t>(-1));

// Never destroyed, so that threads still running at exit may enter it.
std::recursive_mutex &critical_global() {
    static std::recursive_mutex *global = new std::recursive_mutex;
    return *global;
}

std::recursive_mutex &critical_mutex(t_critical x) {
    if (x == nullptr || x == GLOBAL_REGION_ALIAS) return critical_global();
    return x->mutex;
}

} // namespace

// Regions come from the small-block pool: every list makes one, and lists are made by the
// thousand when documents are read.
void critical_new(t_critical *x) {
    if (x == nullptr) return;
    void *block = sysmem_newptr(sizeof(critical));
    *x = block ? new (block) critical : nullptr;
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
