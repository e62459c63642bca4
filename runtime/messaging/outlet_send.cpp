// outlet sending: the send functions and the skeleton they share (the per-thread stack guard,
// the disabled-patcher test, the debugger hooks), grab calls, and the error listener that
// re-enables a patcher disabled by a stack overflow.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/host/atom.h"
#include "runtime/host/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "runtime/messaging/msgstack_internal.h"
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

// The symbols once made, reached through one pointer: the send path pays a load and a test,
// and only their first use a call.
std::atomic<const Syms *> g_syms{nullptr};

[[gnu::cold, gnu::noinline]] const Syms &syms_make() {
    static const Syms s;
    g_syms.store(&s, std::memory_order_release);
    return s;
}

[[gnu::always_inline]] inline const Syms &syms() {
    const Syms *s = g_syms.load(std::memory_order_acquire);
    return s ? *s : syms_make();
}

// The send path's flag word: the count of reasons sends may stop (threads unwinding an overflow,
// disabled top-level patchers) and the debugger's bit. While it is set no send takes the
// straight path: every change goes through sendflags_update, which raises each thread's limit.
constexpr uint32_t kDebuggingFlag = 1u << 31;
constexpr uint32_t kDisabledMask = kDebuggingFlag - 1;
std::atomic<uint32_t> g_sendflags{0};

// A limit no frame is above: a thread's sends all take the guarded path while its limit is this,
// before its first send (which reads the thread's own limit) and while the flag word is set.
constexpr uintptr_t kRaisedLimit = UINTPTR_MAX;

// Where a thread's guard stands: not yet known to sendflags_update, kept current by it, or left
// raised for good as the thread ends.
enum class GuardState : char { Unread, Listed, Retired };

// The stack guard and connection walks of one thread. Its constant initialiser keeps it in
// static thread storage, reached without a call or an initialisation test. Only limit is
// written by other threads (by sendflags_update, under g_guardlock).
struct t_outletstack {
    std::atomic<uintptr_t> limit; // straight sends while the stack is above: own, or raised
    t_atom_long depth;            // sends in progress on this thread
    t_dllwalk *walks;             // innermost connection-list walk of this thread
    t_object *culprit;            // owner of the outlet at which the limit was hit
    t_atom_long overflow;         // 1 while an overflow unwinds
    uintptr_t own;                // the stack must not grow down to this address
    GuardState state;
    t_outletstack *next; // the listed guards, under g_guardlock
    t_outletstack *prev;
};

[[gnu::tls_model("initial-exec")]] thread_local t_outletstack t_stack{
    kRaisedLimit, 0, nullptr, nullptr, 0, 0, GuardState::Unread, nullptr, nullptr};

// Guards the list of threads' guards and orders the changes of the flag word with the limits
// they raise or lower; nothing else is taken while it is held.
std::mutex g_guardlock;
t_outletstack *g_guards = nullptr;

void guard_lower(t_outletstack &g, uint32_t flags) {
    g.limit.store(flags ? kRaisedLimit : g.own, std::memory_order_relaxed);
}

// Changes the flag word by change(old) -> new; as it becomes set or clear, every listed thread's
// limit is raised or lowered with it.
template <typename Change> void sendflags_update(Change change) {
    std::lock_guard<std::mutex> lock(g_guardlock);
    const uint32_t old = g_sendflags.load(std::memory_order_relaxed);
    const uint32_t now = change(old);
    g_sendflags.store(now, std::memory_order_relaxed);
    if ((old == 0) == (now == 0)) return;
    for (t_outletstack *g = g_guards; g; g = g->next)
        guard_lower(*g, now);
}

void sendflags_add(uint32_t n) {
    sendflags_update([n](uint32_t old) { return old + n; });
}

void sendflags_sub(uint32_t n) {
    sendflags_update([n](uint32_t old) { return old - n; });
}

// Takes the thread's guard off the list as the thread ends; its later sends (from other
// thread-storage destructors) all take the guarded path, which tests the thread's own limit.
struct GuardRetirer {
    bool armed = false;
    GuardRetirer() = default;
    GuardRetirer(const GuardRetirer &) = delete;
    GuardRetirer &operator=(const GuardRetirer &) = delete;
    ~GuardRetirer() {
        t_outletstack &g = t_stack;
        std::lock_guard<std::mutex> lock(g_guardlock);
        (g.prev ? g.prev->next : g_guards) = g.next;
        if (g.next) g.next->prev = g.prev;
        g.state = GuardState::Retired;
        g.limit.store(kRaisedLimit, std::memory_order_relaxed);
    }
};
thread_local GuardRetirer t_retirer;

// The thread's first send: reads its own limit and lists its guard.
[[gnu::cold, gnu::noinline]] void guard_enlist(t_outletstack &g) {
    g.own = reinterpret_cast<uintptr_t>(systhread_getstacklimit());
    t_retirer.armed = true; // its destructor runs as the thread ends
    std::lock_guard<std::mutex> lock(g_guardlock);
    g.next = g_guards;
    if (g.next) g.next->prev = &g;
    g_guards = &g;
    g.state = GuardState::Listed;
    guard_lower(g, g_sendflags.load(std::memory_order_relaxed));
}

// Where the stack stands now. Reading the stack pointer, rather than the frame's address,
// leaves a send free of a frame of its own until it calls a receiver.
[[gnu::always_inline]] inline uintptr_t stack_address() {
#if defined(__x86_64__)
    uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

[[gnu::cold, gnu::noinline]] bool patcher_disabled(const t_outlet *x) {
    t_object *top = patcherquery_hooks().object_gettoppatcher(x->o_owner);
    return top && patcherquery_hooks().jpatcher_getoutletsdisabled(top);
}

// Sends stop while this thread unwinds an overflow or the sender's patcher is disabled.
[[gnu::always_inline]] inline bool stopped(const t_outletstack &g, const t_outlet *x) {
    return (g_sendflags.load(std::memory_order_relaxed) & kDisabledMask) &&
           (g.overflow || patcher_disabled(x));
}

[[gnu::cold, gnu::noinline]] void finish_overflow(t_outletstack &g) {
    object_disableoutlets(g.culprit);
    g.overflow = 0;
    sendflags_sub(1);
}

// The outermost send's end is tested apart from the overflow, so that the nested sends' ends
// fall straight through.
[[gnu::always_inline]] inline t_atom_long leave(t_outletstack &g, t_atom_long result) {
    if (--g.depth == 0) [[unlikely]]
        if (g.overflow) finish_overflow(g);
    return result;
}

// The debugger watches sends on the main thread, or on any thread while the scheduler is
// single-threaded.
bool debugger_watches() {
    return msg_stack_debugging() && (!sched_isthreaded() || systhread_ismainthread());
}

[[gnu::cold, gnu::noinline]] t_atom_long debugger_refuse(t_outletstack &g, const t_outlet *x) {
    leave(g, 0);
    if (!msg_stack_aborting()) return 0;
    if (g.depth == 0) msg_stack_clearabort();
    t_msg_stack *stack = msg_stack_getcurrent();
    if (x->o_owner && msg_stack_topsender(stack) == x->o_owner) msg_stack_popmessage(stack);
    return 0;
}

[[gnu::cold, gnu::noinline]] t_atom_long overflow(t_outletstack &g, const t_outlet *x) {
    if (msg_stack_debugging() && systhread_ismainthread()) msg_stack_clear(msg_stack_getcurrent());
    g.culprit = x->o_owner;
    g.overflow = 1;
    sendflags_add(1);
    return leave(g, 0);
}

struct Debug {
    bool on;
    t_msg_stack *stack;
};

// Passes the message through each of several connections, taking the next record before the
// receiver runs; deliver(connection, debug) returns false when the debugger aborts the send.
template <typename Deliver>
[[gnu::noinline]] void walk_many(t_outletstack &g, t_outlet *x, Debug debug, Deliver deliver) {
    t_dllwalk w{x->o_connections, g.walks};
    g.walks = &w;
    while (t_dll *c = w.next) {
        w.next = c->d_next;
        if (!deliver(c, debug) || stopped(g, x)) break;
    }
    g.walks = w.outer;
}

// A lone connection needs no walk record: with nothing after it, there is no next record a
// receiver could free.
template <typename Deliver>
[[gnu::always_inline]] inline void walk(t_outletstack &g, t_outlet *x, Debug debug,
                                        const Deliver &deliver) {
    t_dll *first = x->o_connections;
    if (!first) return;
    if (first->d_next)
        walk_many(g, x, debug, deliver);
    else
        deliver(first, debug);
}

// The whole send skeleton, for a send the flag word or the stack limit keeps off the straight
// path: the stop tests, the debugger's record of the message, the overflow.
template <typename Deliver>
[[gnu::cold, gnu::noinline]] t_atom_long send_guarded(t_outlet *x, t_symbol *s, short argc,
                                                      t_atom *argv, Deliver deliver) {
    t_outletstack &g = t_stack;
    if (g.state == GuardState::Unread) guard_enlist(g);
    if (stopped(g, x)) return 0;
    ++g.depth;
    Debug debug{false, nullptr};
    if (debugger_watches()) {
        if (msg_stack_aborting() || msg_stack_inloop()) return debugger_refuse(g, x);
        debug = {true, msg_stack_getcurrent()};
        msg_stack_pushmessage(argv, argc, debug.stack, x, s);
    }
    if (stack_address() <= g.own) return overflow(g, x);
    walk(g, x, debug, deliver);
    if (debug.on) msg_stack_popmessage(debug.stack);
    return leave(g, 1);
}

// One test of the stack against the thread's limit, which a set flag word raises above every
// frame: true when nothing rare can happen at the entry of a send, which then takes the straight
// path.
[[gnu::always_inline]] inline bool straight(const t_outletstack &g) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
    // The stack pointer against the limit read inside the compare: an aligned word's read is
    // the relaxed load on this processor, and the compiler keeps atomic loads out of compares.
    bool above;
    asm volatile("cmpq %%rsp, %1"
                 : "=@ccb"(above)
                 : "m"(*reinterpret_cast<const uintptr_t *>(&g.limit)));
    return above;
#else
    return stack_address() > g.limit.load(std::memory_order_relaxed);
#endif
}

template <typename Deliver>
[[gnu::always_inline]] inline t_atom_long send_straight(t_outletstack &g, t_outlet *x,
                                                        Deliver &deliver) {
    ++g.depth;
    walk(g, x, Debug{false, nullptr}, deliver);
    return leave(g, 1);
}

template <typename Deliver>
[[gnu::always_inline]] inline t_atom_long send(t_outlet *x, t_symbol *s, short argc, t_atom *argv,
                                               Deliver deliver) {
    if (!x) return 0;
    t_outletstack &g = t_stack;
    if (straight(g)) [[likely]]
        return send_straight(g, x, deliver);
    return send_guarded(x, s, argc, argv, deliver);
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

// The receiver's method for s by a scan of its class's table, or null.
[[gnu::always_inline]] inline method scan(const t_object *r, const t_symbol *s) {
    const t_messlist *e = class_lookupfor(r, s);
    return e ? e->m_fun : nullptr;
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
[[gnu::always_inline]] inline method method_for(const t_dll *c, bool typed, const t_symbol *s) {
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
    patcherquery_hooks().jpatcher_post_obtrusiveerror(x->l_patcher, x->l_culprit, kOverflowText,
                                                      &x->l_ob, nullptr);
}

void listener_errordismissed(t_errorlistener *x) {
    object_free(x);
}

void listener_free(t_errorlistener *x) {
    {
        std::lock_guard<std::mutex> guard(g_listenerlock);
        std::erase(g_listeners, x);
    }
    patcherquery_hooks().jpatcher_setoutletsdisabled(x->l_patcher, 0);
    sendflags_sub(1);
    qelem_free(x->l_qelem);
}

t_errorlistener *listener_new(t_object *patcher, t_object *culprit);

t_class *listener_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k =
            class_new("outlet_error_listener", as_method(listener_new), as_method(listener_free),
                      sizeof(t_errorlistener), nullptr, ATOM_CCALL, 0);
        if (!k) return k;
        class_addmethod(k, as_method(listener_errordismissed), "errordismissed", ATOM_CCALL, 0);
        class_register(syms().nobox, k);
        return k;
    });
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

// The delivery of an int or a float through one connection; the atom is made only where a
// monitor reads it.
template <typename Fn, typename V, t_atom (*Make)(V)>
[[gnu::always_inline]] inline bool deliver_number(t_dll *c, const Debug &debug, t_symbol *s,
                                                  bool typed, V v) {
    method m = method_for(c, typed, s);
    if (!m) [[unlikely]] {
        report_miss(c->d_receiver, s);
        return true;
    }
    if (c->d_flags & DLL_FLAG_MONITORED) [[unlikely]] {
        t_atom a = Make(v);
        sendmonitor(c, s, 1, &a);
    }
    if (!enter(c, debug)) return false;
    method_as<Fn>(m)(c->d_receiver, v);
    return true;
}

// The general send of an int or a float; the atom is made only where the debugger reads it.
template <typename Fn, typename V, t_atom (*Make)(V)>
[[gnu::noinline]] t_atom_long outlet_number_general(t_outlet *x, t_symbol *s, V v) {
    bool typed = x->o_type == s;
    auto deliver = [s, typed, v](t_dll *c, const Debug &debug) {
        return deliver_number<Fn, V, Make>(c, debug, s, typed, v);
    };
    t_outletstack &g = t_stack;
    if (straight(g)) return send_straight(g, x, deliver);
    t_atom a = Make(v);
    return send_guarded(x, s, 1, &a, deliver);
}

// An int or a float past the outlet's shortcut: one unmonitored connection whose receiver has
// the method (cached on a typed outlet's connection, else found by a scan) is called here;
// anything else takes the general send.
template <typename Fn, typename V, t_atom (*Make)(V), t_symbol *Syms::*Selector>
[[gnu::noinline]] t_atom_long outlet_number_lone(t_outlet *x, V v) {
    t_symbol *s = syms().*Selector;
    t_outletstack &g = t_stack;
    const t_dll *c = x->o_connections;
    if (c && !c->d_next && !(c->d_flags & DLL_FLAG_MONITORED) && straight(g)) [[likely]] {
        if (method m = method_for(c, x->o_type == s, s)) [[likely]] {
            ++g.depth;
            method_as<Fn>(m)(c->d_receiver, v);
            return leave(g, 1);
        }
    }
    return outlet_number_general<Fn, V, Make>(x, s, v);
}

// An int or a float: the outlet's shortcut (its lone receiver and method) inline, else the rest
// out of line, reached by a jump so that a hop costs one frame.
template <typename Fn, typename V, t_atom (*Make)(V), char Kind, t_symbol *Syms::*Selector>
[[gnu::always_inline]] inline t_atom_long outlet_number(t_outlet *x, V v) {
    if (!x) [[unlikely]]
        return 0;
    t_outletstack &g = t_stack;
    if (x->o_lonekind != Kind || !straight(g)) [[unlikely]]
        return outlet_number_lone<Fn, V, Make, Selector>(x, v);
    ++g.depth;
    method_as<Fn>(x->o_lonemethod)(x->o_lone, v);
    return leave(g, 1);
}

// The default list handling's own-method step inline (stdlist does the rest): nothing for no
// atoms, else the receiver's "list" method when its class has one.
[[gnu::always_inline]] inline void deliver_list(t_object *r, t_symbol *list, short argc,
                                                t_atom *argv) {
    if (argc <= 0 || !argv) return;
    if (const t_messlist *e = class_lookupfor(r, list))
        method_as<list_fn>(e->m_fun)(r, list, argc, argv);
    else
        stdlist(r, list, argc, argv);
}

} // namespace

void outlet_walkforget(const t_dll *record) {
    for (t_dllwalk *w = t_stack.walks; w; w = w->outer)
        if (w->next == record) w->next = record->d_next;
}

void outlet_setdebugging(bool on) {
    if (on)
        sendflags_update([](uint32_t old) { return old | kDebuggingFlag; });
    else
        sendflags_update([](uint32_t old) { return old & ~kDebuggingFlag; });
}

bool outlet_debugging() {
    return (g_sendflags.load(std::memory_order_relaxed) & kDebuggingFlag) != 0;
}

t_object *outlet_errorlistener_find(t_object *patcher) {
    std::lock_guard<std::mutex> guard(g_listenerlock);
    for (t_errorlistener *x : g_listeners)
        if (x->l_patcher == patcher) return &x->l_ob;
    return nullptr;
}

void object_disableoutlets(t_object *x) {
    t_object *top = patcherquery_hooks().object_gettoppatcher(x);
    if (!top || patcherquery_hooks().jpatcher_getoutletsdisabled(top)) return;
    patcherquery_hooks().jpatcher_setoutletsdisabled(top, 1);
    sendflags_add(1);
    if (listener_new(top, x)) return;
    patcherquery_hooks().jpatcher_setoutletsdisabled(top, 0); // nothing could ever re-enable it
    sendflags_sub(1);
}

t_atom_long outlet_bang(t_outlet *x) {
    t_symbol *s = syms().bang;
    bool typed = x && x->o_type == s;
    return send(x, s, 0, nullptr, [s, typed](t_dll *c, const Debug &debug) {
        method m = method_for(c, typed, s);
        if (!m) [[unlikely]] {
            report_miss(c->d_receiver, s);
            return true;
        }
        if (c->d_flags & DLL_FLAG_MONITORED) [[unlikely]] {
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

// The typed sends start a cache line: the shortcut's whole path, from the entry to the call and
// from the return, lies in it, wherever the code before them ends.
[[gnu::aligned(64)]] t_atom_long outlet_int(t_outlet *x, t_atom_long n) {
    return outlet_number<int_fn, t_atom_long, atom_oflong, kLoneInt, &Syms::int_>(x, n);
}

[[gnu::aligned(64)]] t_atom_long outlet_float(t_outlet *x, double f) {
    return outlet_number<float_fn, double, atom_offloat, kLoneFloat, &Syms::float_>(x, f);
}

t_atom_long outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv) {
    t_symbol *list = syms().list;
    return send(x, s, argc, argv,
                [list, argc, argv] [[gnu::always_inline]] (t_dll * c, const Debug &debug) {
                    if (c->d_flags & DLL_FLAG_MONITORED) [[unlikely]]
                        sendmonitor(c, list, argc, argv);
                    if (!enter(c, debug)) return false;
                    deliver_list(c->d_receiver, list, argc, argv);
                    return true;
                });
}

namespace {

// Any message past the outlet's shortcut: the whole send.
[[gnu::noinline]] t_atom_long outlet_anything_general(t_outlet *x, t_symbol *s, short argc,
                                                      t_atom *argv) {
    return send(x, s, argc, argv,
                [s, argc, argv] [[gnu::always_inline]] (t_dll * c, const Debug &debug) {
                    if (c->d_flags & DLL_FLAG_MONITORED) [[unlikely]]
                        sendmonitor(c, s, argc, argv);
                    if (!enter(c, debug)) return false;
                    typedmess_receiver(c->d_receiver, s, argc, argv);
                    return true;
                });
}

// The outlet's kept entry when it answers s: found by typedmess_listentry in the lone receiver
// (the receiver's magic tested then: it is set as the object is made and cleared only as its
// memory goes, after its connections) under the dispatch stamp still current; else null. Other
// threads send inside the global critical region while the main thread may send outside it: the
// entry and its stamp are read and written at once, in one word. With the current stamp taken
// out, the word is the entry's address when the stamps agree, and 0 (nothing kept) or above
// kDispatchEntryMask (another stamp) otherwise: one compare tests both.
[[gnu::always_inline]] inline const t_messlist *lone_entry_kept(const t_outletrecord *x,
                                                                const t_symbol *s) {
    const uintptr_t entry = __atomic_load_n(&x->lonekept, __ATOMIC_ACQUIRE) ^ class_dispatchstamp();
    if (entry - 1 >= kDispatchEntryMask) return nullptr;
    const auto *e = reinterpret_cast<const t_messlist *>(entry);
    return e->m_sym == s ? e : nullptr;
}

// The message to the lone receiver by typedmess_receiver's way, its entry found by a scan and kept
// for the next message with the stamp read before the scan (a change meanwhile leaves the kept
// entry stale, never wrongly fresh); none is kept when the message takes typedmess_receiver_call's
// way.
[[gnu::noinline]] void lone_send_found(t_outletrecord *x, t_object *r, t_symbol *s, short argc,
                                       t_atom *argv) {
    const uintptr_t stamp = class_dispatchstamp();
    const t_messlist *e = typedmess_listentry(r, s);
    const auto address = reinterpret_cast<uintptr_t>(e);
    const uintptr_t kept = e && address <= kDispatchEntryMask ? address | stamp : 0;
    __atomic_store_n(&x->lonekept, kept, __ATOMIC_RELEASE);
    if (e)
        typedmess_listcall(e, r, s, argc, argv);
    else
        typedmess_receiver_call(r, s, argc, argv);
}

// Any message past the outlet's kept entry: the lone receiver's method found and kept for the
// next message when the send takes the straight path, else the whole send.
[[gnu::noinline]] t_atom_long outlet_anything_lone(t_outlet *x, t_symbol *s, short argc,
                                                   t_atom *argv) {
    t_outletstack &g = t_stack;
    t_object *r = x->o_lone;
    if (r && straight(g)) [[likely]] {
        ++g.depth;
        t_outletrecord *record = outlet_record(x);
        if (const t_messlist *e = lone_entry_kept(record, s))
            typedmess_listcall(e, r, s, argc, argv);
        else
            lone_send_found(record, r, s, argc, argv);
        return leave(g, 1);
    }
    return outlet_anything_general(x, s, argc, argv);
}

} // namespace

// Any message: the kept entry's method inline, called in the one frame of the hop, when it
// answers s, the message has atoms (typedmess_listcall's own test) and the send takes the
// straight path; anything else out of line, reached by a jump. An entry is kept only while the
// outlet has a lone receiver (outlet_lonerefresh clears it with o_lone). It starts a cache line,
// as the typed sends do.
[[gnu::aligned(64)]] t_atom_long outlet_anything(t_outlet *x, t_symbol *s, short argc,
                                                 t_atom *argv) {
    if (!x) [[unlikely]]
        return 0;
    t_outletstack &g = t_stack;
    const t_messlist *e = lone_entry_kept(outlet_record(x), s);
    if (!e || argc <= 0 || !argv || !straight(g)) [[unlikely]]
        return outlet_anything_lone(x, s, argc, argv);
    ++g.depth;
    method_as<list_fn>(e->m_fun)(x->o_lone, s, argc, argv);
    return leave(g, 1);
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
    GlobalRegion region; // lending changes connection lists, which other threads' sends read
    t_outlet *mine = outlet_nth(x, 0);
    for (t_outlet *l = lend; mine && l && l != stop && n < kGrabMax; l = l->o_next) {
        saved[n++] = {mine, mine->o_connections, mine->o_type, mine->o_cache1, mine->o_cache2};
        mine->o_connections = l->o_connections;
        mine->o_type = l->o_type;
        mine->o_cache1 = mine->o_cache2 = 0;
        outlet_lonerefresh(mine);
        mine = mine->o_next;
    }
    typedmess(x, s, argc, argv);
    while (n-- > 0) {
        const Saved &v = saved[n];
        v.outlet->o_connections = v.connections;
        v.outlet->o_type = v.type;
        v.outlet->o_cache1 = v.cache1;
        v.outlet->o_cache2 = v.cache2;
        outlet_lonerefresh(v.outlet);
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
