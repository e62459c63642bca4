// app_queue stand-ins: the per-thread event contexts and the application object's
// system-queue settings messages.
#include "app/eventcontext.h"
#include "app/vekapp.h"

#include <utility>

#include "runtime/time/sysqelem_internal.h"
#include "vek_sysmem.h"

namespace {

constexpr double kAppMsPerSecond = 1000.0;

thread_local t_eventcontext *t_current = nullptr;

} // namespace

t_eventcontext *eventcontext_push(t_eventcontext *record) {
    return std::exchange(t_current, record);
}

t_eventcontext *eventcontext_get() {
    return t_current;
}

t_eventcontext *eventcontext_begin(t_atom_long kind, t_object *object) {
    auto *record = static_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
    if (!record) return nullptr;
    record->kind = kind;
    record->object = object;
    record->previous = eventcontext_push(record);
    return record;
}

void eventcontext_end(t_eventcontext *record) {
    if (!record) return;
    eventcontext_push(record->previous);
    sysmem_freeptr(record);
}

void app_refreshrate(double rate) {
    if (rate != 0) sysqelem_setinterval(kAppMsPerSecond / rate);
}

double app_getrefreshrate() {
    double interval = sysqelem_getinterval();
    return interval == 0 ? 0 : kAppMsPerSecond / interval;
}

void app_setsysqelemthrottle(t_atom_long n) {
    if (n > 0) sysqelem_setthrottle(n);
}

t_atom_long app_getsysqelemthrottle() {
    return sysqelem_getthrottle();
}
