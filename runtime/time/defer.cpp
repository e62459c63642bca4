// deferral: method calls with copied atoms carried to the main thread, at once when already
// there, else through the main queue (or the system queue).
#include "vek_qelem.h"

#include <atomic>
#include <algorithm>
#include <cstring>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "vek_eventcontext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// A deferred call: a tiny object owning its atoms and its queue element.
struct t_defer {
    t_messlist *d_messlist; // tiny object header
    t_atom_ulong d_magic;
    t_object *d_owner;
    t_symbol *d_sel;
    method d_fn;
    short d_argc;
    t_atom *d_argv; // a copy, or null
    void *d_qelem;  // the t_qelem, or for defer_sys_low the "sysqelem" object
    short d_front;  // 1: queued at the front with "idlepriority"
    bool d_sys;     // d_qelem is a "sysqelem" object
};

using defer_fn = void (*)(void *owner, t_symbol *s, short argc, t_atom *argv);

void defer_free(t_defer *d) {
    sysmem_freeptr(d->d_argv);
    d->d_argv = nullptr;
    if (d->d_sys)
        object_free(d->d_qelem);
    else
        qelem_free(static_cast<t_qelem *>(d->d_qelem));
    d->d_qelem = nullptr;
}

t_class *defer_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("", nullptr, as_method(defer_free),
                               static_cast<t_atom_long>(sizeof(t_defer)), nullptr, 0);
        if (k) k->c_tiny = 1;
        return k;
    });
}

t_symbol *defer_idlepriority() {
    static t_symbol *s = gensym("idlepriority");
    return s;
}

bool defer_copyatoms(t_defer *d, short argc, const t_atom *argv) {
    d->d_argc = argv ? std::max<short>(argc, 0) : 0;
    if (d->d_argc == 0) return true;
    size_t bytes = d->d_argc * sizeof(t_atom);
    d->d_argv = static_cast<t_atom *>(sysmem_newptr(bytes));
    if (!d->d_argv) return false;
    std::memcpy(d->d_argv, argv, bytes);
    return true;
}

t_defer *defer_make(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    t_class *c = defer_class();
    auto *d = c ? static_cast<t_defer *>(object_alloc(c)) : nullptr;
    if (!d) return nullptr;
    d->d_owner = static_cast<t_object *>(owner);
    d->d_sel = sel;
    d->d_fn = fn;
    if (!defer_copyatoms(d, argc, argv)) {
        object_free(d);
        return nullptr;
    }
    return d;
}

bool defer_ownerlives(const t_defer *d) {
    return !d->d_owner || object_valid(d->d_owner);
}

// The queue element's function: the call, then the element goes.
void defer_run(t_defer *d) {
    if (d->d_fn && defer_ownerlives(d)) {
        t_eventcontext *context = eventcontext_get();
        if (context && context->object == reinterpret_cast<t_object *>(d))
            context->object = d->d_owner;
        method_as<defer_fn>(d->d_fn)(d->d_owner, d->d_sel, d->d_argc, d->d_argv);
    }
    object_free(d);
}

// Steps 1 to 3 of queuing: the call with its queue element, tied to the owner unless its
// selector is "idlepriority".
t_defer *defer_queued(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    t_defer *d = defer_make(owner, fn, sel, argc, argv);
    if (!d) return nullptr;
    t_qelem *q = qelem_new(d, as_method(defer_run));
    if (!q) {
        object_free(d);
        return nullptr;
    }
    d->d_qelem = q;
    if (owner && sel != defer_idlepriority()) qelem_setowner(q, d->d_owner);
    return d;
}

void defer_call(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    if (fn) method_as<defer_fn>(fn)(owner, sel, argc, argv);
}

} // namespace

void defer_purge(t_qelem *q) {
    if (q->q_fn != as_method(defer_run)) return;
    object_free(q->q_owner);
}

void *defer(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    if (!systhread_ismainthread()) return defer_low(owner, fn, sel, argc, argv);
    defer_call(owner, fn, sel, argc, argv);
    return nullptr;
}

void *defer_medium(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    return defer(owner, fn, sel, argc, argv);
}

void *defer_low(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    t_defer *d = defer_queued(owner, fn, sel, argc, argv);
    if (d) qelem_set(static_cast<t_qelem *>(d->d_qelem));
    return d;
}

void *defer_front(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    t_defer *d = defer_queued(owner, fn, sel, argc, argv);
    if (!d) return nullptr;
    d->d_front = sel == defer_idlepriority() ? 1 : 0;
    qelem_front(static_cast<t_qelem *>(d->d_qelem));
    return d;
}

void *defer_sys_low(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    sysqelem_initclass();
    t_defer *d = defer_make(owner, fn, sel, argc, argv);
    if (!d) return nullptr;
    d->d_qelem =
        object_new(gensym("nobox"), gensym("sysqelem"), d, as_method(defer_run), nullptr, nullptr);
    if (!d->d_qelem) {
        object_free(d);
        return nullptr;
    }
    d->d_sys = true;
    object_method(d->d_qelem, gensym("set"));
    return d;
}
