// system queue elements: main-thread work that waits in one pending list and runs at most
// once per refresh interval, a bounded number per idle pass.
#include "runtime/time/sysqelem_internal.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "runtime/core/class_internal.h"
#include "runtime/time/critical_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_systimer.h"

namespace {

constexpr double kSysqelemInterval = 1000.0 / 30.0; // ms: 30 services per second
constexpr t_atom_long kSysqelemThrottle = 1000;     // elements per service

t_class *g_class = nullptr;
t_linklist *g_pending = nullptr;
t_critical g_lock = nullptr;
std::atomic<double> g_interval{kSysqelemInterval};
std::atomic<t_atom_long> g_throttle{kSysqelemThrottle};
std::atomic<double> g_last{0}; // time of the last service; written by the main thread
t_atom_ulong g_pass = 0;       // counts services, so that one never runs what was set during it

class PendingLock {
  public:
    PendingLock() { critical_enter(g_lock); }
    ~PendingLock() { critical_exit(g_lock); }
    PendingLock(const PendingLock &) = delete;
    PendingLock &operator=(const PendingLock &) = delete;
};

using sysqelem_fn = void (*)(void *owner, t_sysqelem *x);

t_sysqelem *sysqelem_new(void *owner, method fn, void *data, void *data2) {
    auto *x = static_cast<t_sysqelem *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->s_owner = owner;
    x->s_fn = fn;
    x->s_data = data;
    x->s_data2 = data2;
    x->s_set = 0;
    return x;
}

void sysqelem_set(t_sysqelem *x) {
    {
        PendingLock lock;
        if (x->s_set) return;
        x->s_set = 1;
        x->s_pass = g_pass;
        linklist_append(g_pending, x);
    }
    wakeup_idle();
}

void sysqelem_unset(t_sysqelem *x) {
    PendingLock lock;
    if (!x->s_set) return;
    linklist_chuckobject(g_pending, x);
    x->s_set = 0;
}

// The oldest pending element set before this pass, unset, with its function and owner read
// under the lock; false when none waits. The list is in the order of setting, so the first
// element set during this pass ends the service.
bool sysqelem_takefirst(t_sysqelem **out, method *fn, void **owner) {
    PendingLock lock;
    auto *x = static_cast<t_sysqelem *>(linklist_getindex(g_pending, 0));
    if (!x || x->s_pass == g_pass) return false;
    linklist_chuckindex(g_pending, 0);
    x->s_set = 0;
    *out = x;
    *fn = x->s_fn;
    *owner = x->s_owner;
    return true;
}

// Whole milliseconds since the last service, without sign: a clock moved back counts as long.
bool sysqelem_due(double now) {
    auto elapsed = static_cast<uint32_t>(static_cast<int64_t>(now - g_last.load()));
    return elapsed > g_interval.load();
}

} // namespace

void sysqelem_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        critical_new_inheriting(&g_lock);
        g_pending = linklist_new();
        if (g_pending) linklist_flags(g_pending, OBJ_FLAG_OBJ);
        t_class *c =
            class_new("sysqelem", as_method(sysqelem_new), as_method(sysqelem_unset),
                      static_cast<t_atom_long>(sizeof(t_sysqelem)), nullptr, ATOM_CCALL, 0);
        if (!c || !g_pending) return;
        class_addmethod(c, as_method(sysqelem_set), "set", ATOM_CCALL, 0);
        class_addmethod(c, as_method(sysqelem_unset), "unset", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

void sysqelem_service() {
    sysqelem_serviceat(systimer_now());
}

void sysqelem_serviceat(double now) {
    if (!g_pending) return;
    if (!sysqelem_due(now)) return;
    {
        PendingLock lock;
        ++g_pass;
    }
    t_sysqelem *x = nullptr;
    method fn = nullptr;
    void *owner = nullptr;
    for (t_atom_long n = g_throttle.load(); n > 0 && sysqelem_takefirst(&x, &fn, &owner); --n)
        if (fn) method_as<sysqelem_fn>(fn)(owner, x);
    g_last.store(now);
}

double sysqelem_nextdue() {
    if (!g_pending) return std::numeric_limits<double>::infinity();
    {
        PendingLock lock;
        if (linklist_getsize(g_pending) == 0) return std::numeric_limits<double>::infinity();
    }
    double last = g_last.load();
    double now = systimer_now();
    if (now < last) return now; // a clock moved back: due at once (see sysqelem_due)
    return last + std::floor(g_interval.load()) + 1; // whole ms past the interval
}

double sysqelem_getinterval() {
    return g_interval.load();
}

void sysqelem_setinterval(double ms) {
    g_interval.store(ms);
}

t_atom_long sysqelem_getthrottle() {
    return g_throttle.load();
}

void sysqelem_setthrottle(t_atom_long n) {
    g_throttle.store(n);
}
