// app_sched stand-ins: the idle pass, the stop key and its preference as switches a test sets,
// and the event counters.
#include "standins/app_sched.h"

#include <atomic>

#include "runtime/core/sysmem_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "standins/app_threads.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

constexpr t_atom_long EVNUM_OTHER_START = 100000;

std::atomic<bool> g_ctrlperiod{false};
std::atomic<bool> g_disableschedstop{false};
std::atomic<t_atom_long> g_evnum_main{0};
std::atomic<t_atom_long> g_evnum_other{EVNUM_OTHER_START};

std::atomic<t_atom_long> &evnum_counter() {
    return systhread_ismainthread() ? g_evnum_main : g_evnum_other;
}

} // namespace

void telk_idle() {
    sched_dequeue();
    sysqelem_service();
    sysmem_pool_reserve();
    scheduler_runauxiliary();
    if (std::atomic_ref<char>(*app_overdrive()).load()) return;
    double now = systimer_gettimertime();
    sched_poll(1, &now);
}

t_atom_long CtrlPeriodKeyDown() {
    return g_ctrlperiod.load() ? 1 : 0;
}

void app_setctrlperiodkey(bool down) {
    g_ctrlperiod.store(down);
}

bool app_disableschedstop() {
    return g_disableschedstop.load();
}

void app_setdisableschedstop(bool on) {
    g_disableschedstop.store(on);
}

void evnum_incr() {
    evnum_counter().fetch_add(1);
    gensym("")->s_thing = nullptr;
}

t_atom_long evnum_get() {
    return evnum_counter().load();
}
