// app_sched stand-ins: the idle pass, and the stop key and its preference as switches a test
// sets.
#include "standins/app_sched.h"

#include <atomic>

#include "runtime/core/sysmem_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

std::atomic<bool> g_ctrlperiod{false};
std::atomic<bool> g_disableschedstop{false};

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
