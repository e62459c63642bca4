// outlet sending: the send functions and the skeleton they share (the per-thread stack guard,
// the disabled-patcher test, the debugger hooks), grab calls, and the error listener that
// re-enables a patcher disabled by a stack overflow.
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "runtime/messaging/msgstack_hooks.h"
#include "standins/patcher.h"
#include "standins/patcher_messaging.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// Outlets one grab call can lend (the size of its saving area).
constexpr int kGrabMax = 60;
constexpr const char *kOverflowText =
    "stack overflow -- outlets are disabled until this message is cleared";

struct Syms {
    t_symbol *bang = gensym("bang");
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *list = gensym("list");
    t_symbol *monitor = gensym("monitor");
    t_symbol *nobox = gensym("nobox");
};

// Inlined: the send path pays one guard test for its symbols, not a call.
[[gnu::always_inline]] inline const Syms &syms() {
    static const Syms s;
    return s;
}

using bang_fn = void *(*)(t_object *);
using int_fn = void *(*)(t_object *, t_ptr_int);
using float_fn = void *(*)(t_object *, double);

// The stack guard of one thread.
struct t_outletstack {
    t_atom_long depth;    // sends in progress on this thread
    const char *limit;    // the stack must not grow down to this address
    t_object *culprit;    // owner of the outlet at which the limit was hit
    t_atom_long overflow; // 1 while an overflow unwinds
};

struct ThreadState {
    t_outletstack *stack;
    t_dllwalk *walks; // innermost connection-list walk of this thread
};

thread_local ThreadState t_state;

// Non-zero while a thread unwinds an overflow or any top-level patcher is disabled.
std::atomic<t_atom_long> g_disabled{0};

// Frees the thread's guard record when the thread ends.
struct StackRelease {
    ~StackRelease() {
        sysmem_freeptr(t_state.stack);
        t_state.stack = nullptr;
    }
};

t_outletstack *stack_create() {
    thread_local StackRelease release;
    (void)release;
    auto *g = static_cast<t_outletstack *>(sysmem_newptrclear(sizeof(t_outletstack)));
    if (!g) return nullptr;
    g->limit = static_cast<const char *>(systhread_getstacklimit());
    t_state.stack = g;
    return g;
}

bool patcher_disabled(const t_outlet *x) {
    t_object *top = object_gettoppatcher(x->o_owner);
    return top && jpatcher_getoutletsdisabled(top);
}

// Sends stop while this thread unwinds an overflow or the sender's patcher is disabled.
bool stopped(const t_outletstack *g, const t_outlet *x) {
    return g_disabled.load(std::memory_order_relaxed) && (g->overflow || patcher_disabled(x));
}

void finish_overflow(t_outletstack *g) {
    object_disableoutlets(g->culprit);
    g->overflow = 0;
    --g_disabled;
}

t_atom_long leave(t_outletstack *g, t_atom_long result) {
    if (--g->depth == 0 && g->overflow) finish_overflow(g);
    return result;
}

// The debugger watches sends on the main thread, or on any thread while the scheduler is
// single-threaded.
bool debugger_watches() {
    return msg_stack_debugging() && (!sched_isthreaded() || systhread_ismainthread());
}

t_atom_long debugger_refuse(t_outletstack *g, const t_outlet *x) {
    leave(g, 0);
    if (!msg_stack_aborting()) return 0;
    if (g->depth == 0) msg_stack_clearabort();
    t_msg_stack *stack = msg_stack_getcurrent();
    if (x->o_owner && msg_stack_topsender(stack) == x->o_owner) msg_stack_popmessage(stack);
    return 0;
}

t_atom_long overflow(t_outletstack *g, const t_outlet *x) {
    if (msg_stack_debugging() && systhread_ismainthread()) msg_stack_clear(msg_stack_getcurrent());
    g->culprit = x->o_owner;
    g->overflow = 1;
    ++g_disabled;
    return leave(g, 0);
}

struct Debug {
    bool on;
    t_msg_stack *stack;
};

// The send skeleton: deliver(connection, debug) passes the message through one connection and
// returns false when the debugger aborts the send.
template <typename Deliver>
t_atom_long send(t_outlet *x, t_symbol *s, short argc, t_atom *argv, Deliver deliver) {
    if (!x) return 0;
    ThreadState &ts = t_state;
    t_outletstack *g = ts.stack ? ts.stack : stack_create();
    if (!g || stopped(g, x)) return 0;
    ++g->depth;
    Debug debug{false, nullptr};
    if (debugger_watches()) {
        if (msg_stack_aborting() || msg_stack_inloop()) return debugger_refuse(g, x);
        debug = {true, msg_stack_getcurrent()};
        msg_stack_pushmessage(argv, argc, debug.stack, x, s);
    }
    if (static_cast<const char *>(__builtin_frame_address(0)) <= g->limit) return overflow(g, x);
    t_dllwalk walk{x->o_connections, ts.walks};
    ts.walks = &walk;
    while (t_dll *c = walk.next) {
        walk.next = c->d_next;
        if (!deliver(c, debug) || stopped(g, x)) break;
    }
    ts.walks = walk.outer;
    if (debug.on) msg_stack_popmessage(debug.stack);
    return leave(g, 1);
}

void sendmonitor(t_dll *c, t_symbol *s, short argc, t_atom *argv) {
    t_object *monitor = nullptr;
    object_obex_lookup(c, syms().monitor, &monitor);
    if (monitor) object_method(monitor, syms().monitor, s, static_cast<t_ptr_int>(argc), argv);
}

// The debugger's note of the connection; false when the send is to stop.
bool enter(t_dll *c, const Debug &debug) {
    if (!debug.on) return true;
    msg_stack_enterconnection(debug.stack, c);
    return !msg_stack_aborting();
}

// The receiver's method for s by a scan of its table, or null.
method scan(const t_object *r, const t_symbol *s) {
    for (const t_messlist *e = r ? r->o_messlist : nullptr; e && e->m_sym; ++e)
        if (e->m_sym == s) return e->m_fun;
    return nullptr;
}

void report_miss(t_object *r, const t_symbol *s) {
    if (!object_valid(r))
        error("bad receiver");
    else if (!s)
        error("bad message");
    else
        object_error(r, "doesn't understand \"%s\"", s->s_name);
}

// The method of a typed outlet's connection, else the receiver's own by a scan.
method method_for(const t_dll *c, bool typed, const t_symbol *s) {
    return typed ? c->d_method : scan(c->d_receiver, s);
}

// The entry an argument-less message reaches: the receiver's own method, no "anything".
t_messlist *objmessage_entry(t_object *r, t_symbol *s) {
    if (!object_valid(r)) {
        postbug("typedmess: %s: corrupt object", s ? s->s_name : "");
        return nullptr;
    }
    t_class *c = class_of(r);
    t_messlist *e = class_lookup(c, s);
    if (e && e->m_type[0] == ATOM_CCALL)
        if (t_messlist *wrapper = class_typedwrapper_get(c, s)) e = wrapper;
    if (!e) object_error(r, "doesn't understand \"%s\"", s ? s->s_name : "");
    return e;
}

// The object a grab reaches through a connection: an inlet stands for its owner.
t_object *grab_target(t_object *r) {
    if (!inlet_isinlet(r)) return r;
    t_object *owner = reinterpret_cast<t_inlet *>(r)->i_owner;
    if (object_valid(owner)) return owner;
    error("grab: can only connect to leftmost inlet");
    return nullptr;
}

struct t_errorlistener {
    t_object l_ob;
    t_object *l_patcher;
    t_object *l_culprit;
    t_qelem *l_qelem;
};

// Never destroyed, like every runtime singleton: a listener may be freed after exit began.
std::mutex g_listenerlock;
std::vector<t_errorlistener *> &g_listeners = *new std::vector<t_errorlistener *>;

void listener_show(t_errorlistener *x) {
    jpatcher_post_obtrusiveerror(x->l_patcher, x->l_culprit, kOverflowText, &x->l_ob, nullptr);
}

void listener_errordismissed(t_errorlistener *x) {
    object_free(x);
}

void listener_free(t_errorlistener *x) {
    {
        std::lock_guard<std::mutex> guard(g_listenerlock);
        std::erase(g_listeners, x);
    }
    jpatcher_setoutletsdisabled(x->l_patcher, 0);
    --g_disabled;
    qelem_free(x->l_qelem);
}

t_errorlistener *listener_new(t_object *patcher, t_object *culprit);

t_class *listener_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("outlet_error_listener", as_method(listener_new), as_method(listener_free),
                      sizeof(t_errorlistener), nullptr, ATOM_CCALL, 0);
        if (!k) return k;
        class_addmethod(k, as_method(listener_errordismissed), "errordismissed", ATOM_CCALL, 0);
        class_register(syms().nobox, k);
        return k;
    }();
    return c;
}

// Made by object_disableoutlets once the patcher's flag is set; holds one count of the
// disabled count until it is freed.
t_errorlistener *listener_new(t_object *patcher, t_object *culprit) {
    t_class *c = listener_class();
    auto *x = c ? static_cast<t_errorlistener *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->l_patcher = patcher;
    x->l_culprit = culprit;
    x->l_qelem = qelem_new(x, as_method(listener_show));
    {
        std::lock_guard<std::mutex> guard(g_listenerlock);
        g_listeners.push_back(x);
    }
    qelem_set(x->l_qelem);
    return x;
}

} // namespace

void outlet_walkforget(const t_dll *record) {
    for (t_dllwalk *w = t_state.walks; w; w = w->outer)
        if (w->next == record) w->next = record->d_next;
}

t_object *outlet_errorlistener_find(t_object *patcher) {
    std::lock_guard<std::mutex> guard(g_listenerlock);
    for (t_errorlistener *x : g_listeners)
        if (x->l_patcher == patcher) return &x->l_ob;
    return nullptr;
}

void object_disableoutlets(t_object *x) {
    t_object *top = object_gettoppatcher(x);
    if (!top || jpatcher_getoutletsdisabled(top)) return;
    jpatcher_setoutletsdisabled(top, 1);
    ++g_disabled;
    if (listener_new(top, x)) return;
    jpatcher_setoutletsdisabled(top, 0); // nothing could ever re-enable it
    --g_disabled;
}

t_atom_long outlet_bang(t_outlet *x) {
    t_symbol *s = syms().bang;
    bool typed = x && x->o_type == s;
    return send(x, s, 0, nullptr, [&](t_dll *c, const Debug &debug) {
        method m = method_for(c, typed, s);
        if (!m) {
            report_miss(c->d_receiver, s);
            return true;
        }
        if (c->d_flags & DLL_FLAG_MONITORED) {
            t_atom a;
            a.a_type = ATOM_SYM;
            a.a_value.w_sym = s;
            sendmonitor(c, s, 1, &a);
        }
        if (!enter(c, debug)) return false;
        method_as<bang_fn>(m)(c->d_receiver);
        return true;
    });
}

t_atom_long outlet_int(t_outlet *x, t_atom_long n) {
    t_symbol *s = syms().int_;
    bool typed = x && x->o_type == s;
    t_atom a;
    a.a_type = ATOM_LONG;
    a.a_value.w_long = n;
    return send(x, s, 1, &a, [&](t_dll *c, const Debug &debug) {
        method m = method_for(c, typed, s);
        if (!m) {
            report_miss(c->d_receiver, s);
            return true;
        }
        if (c->d_flags & DLL_FLAG_MONITORED) sendmonitor(c, s, 1, &a);
        if (!enter(c, debug)) return false;
        method_as<int_fn>(m)(c->d_receiver, n);
        return true;
    });
}

t_atom_long outlet_float(t_outlet *x, double f) {
    t_symbol *s = syms().float_;
    bool typed = x && x->o_type == s;
    t_atom a;
    a.a_type = ATOM_FLOAT;
    a.a_value.w_float = static_cast<t_atom_float>(f);
    return send(x, s, 1, &a, [&](t_dll *c, const Debug &debug) {
        method m = method_for(c, typed, s);
        if (!m) {
            report_miss(c->d_receiver, s);
            return true;
        }
        if (c->d_flags & DLL_FLAG_MONITORED) sendmonitor(c, s, 1, &a);
        if (!enter(c, debug)) return false;
        method_as<float_fn>(m)(c->d_receiver, f);
        return true;
    });
}

t_atom_long outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv) {
    return send(x, s, argc, argv, [&](t_dll *c, const Debug &debug) {
        if (c->d_flags & DLL_FLAG_MONITORED) sendmonitor(c, syms().list, argc, argv);
        if (!enter(c, debug)) return false;
        stdlist(c->d_receiver, syms().list, argc, argv);
        return true;
    });
}

t_atom_long outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv) {
    return send(x, s, argc, argv, [&](t_dll *c, const Debug &debug) {
        if (c->d_flags & DLL_FLAG_MONITORED) sendmonitor(c, s, argc, argv);
        if (!enter(c, debug)) return false;
        typedmess(c->d_receiver, s, argc, argv);
        return true;
    });
}

t_atom_long outlet_sendobjmessage(t_outlet *x, t_symbol *s) {
    return send(x, s, 0, nullptr, [&](t_dll *c, const Debug &debug) {
        t_messlist *e = objmessage_entry(c->d_receiver, s);
        if (!e) return true;
        if (c->d_flags & DLL_FLAG_MONITORED) sendmonitor(c, s, 0, nullptr);
        if (!enter(c, debug)) return false;
        object_method_typedfun(c->d_receiver, e, s, 0, nullptr, nullptr);
        return true;
    });
}

void outlet_grabcall(t_object *x, t_outlet *lend, t_outlet *stop, t_symbol *s, short argc,
                     t_atom *argv) {
    struct Saved {
        t_outlet *outlet;
        t_dll *connections;
        t_symbol *type;
        t_atom_long cache1, cache2;
    };
    std::array<Saved, kGrabMax> saved;
    int n = 0;
    t_outlet *mine = outlet_nth(x, 0);
    for (t_outlet *l = lend; mine && l && l != stop && n < kGrabMax; l = l->o_next) {
        saved[n++] = {mine, mine->o_connections, mine->o_type, mine->o_cache1, mine->o_cache2};
        mine->o_connections = l->o_connections;
        mine->o_type = l->o_type;
        mine->o_cache1 = mine->o_cache2 = 0;
        mine = mine->o_next;
    }
    typedmess(x, s, argc, argv);
    while (n-- > 0) {
        const Saved &v = saved[n];
        v.outlet->o_connections = v.connections;
        v.outlet->o_type = v.type;
        v.outlet->o_cache1 = v.cache1;
        v.outlet->o_cache2 = v.cache2;
    }
}

t_atom_long outlet_grabsend(t_outlet *grab, t_outlet *lend, t_symbol *s, short argc, t_atom *argv) {
    return send(grab, s, argc, argv, [&](t_dll *c, const Debug &) {
        if (t_object *target = grab_target(c->d_receiver))
            outlet_grabcall(target, lend, grab, s, argc, argv);
        return true;
    });
}

t_atom_long outlet_grabsend_chained(t_outlet *x, t_outlet *lend, t_symbol *s, short argc,
                                    t_atom *argv) {
    return send(x, s, argc, argv, [&](t_dll *c, const Debug &) {
        if (outlet_isoutlet(c->d_receiver))
            outlet_grabsend(reinterpret_cast<t_outlet *>(c->d_receiver), lend, s, argc, argv);
        else
            error("bad receiver");
        return true;
    });
}
