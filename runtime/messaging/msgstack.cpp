// message-stack monitor: the per-thread stacks of messages in progress, their records, the
// pause of the patcher debugger at breakpoints and while stepping, and the end of a continued
// run.
#include "runtime/messaging/msgstack_internal.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "runtime/host/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// Keeps one stack per thread of the messages being sent, and holds up a send in a nested loop when
// its message reaches a breakpoint or the user is stepping. A send calls msg_stack_pushmessage,
// then msg_stack_enterconnection for a connection, then msg_stack_popmessage; the pop that empties
// the stack resets the switches. The stacks are separate, but the paused, in-loop, continue and
// abort switches are shared by all threads. Clients read the records through the methods and
// attributes of the two classes, and hear of changes through the "modified" notification.
struct Syms {
    t_symbol *nobox = gensym("nobox");
    t_symbol *stack = gensym("stack");
    t_symbol *modified = gensym("modified");
    t_symbol *patcher = gensym("#P");
    t_symbol *linefromobjects = gensym("linefromobjects");
    t_symbol *pulsate = gensym("pulsate");
    t_symbol *wiretap = gensym("wiretap");
    t_symbol *id = gensym("id");
    t_symbol *none = gensym("<none>");
    t_symbol *empty = gensym("");
    t_symbol *name = gensym("name");
    t_symbol *patcherattr = gensym("patcher");
    t_symbol *symbol = gensym("symbol");
    t_symbol *atom = gensym("atom");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

// The debugger's switches besides debugging (which lives in the send path's flag word).
std::atomic<char> g_paused{0};
// Set just while debugpause is in the nested loop; the functions that end a pause test it, so that
// they do not call vekapplication_quit outside one.
std::atomic<char> g_inloop{0};
// While set, breakpoint flags on connections are passed over; cleared when a stack empties with
// debugging on.
std::atomic<char> g_continue{0};
// Raised when the application quits during a pause; lowered when a stack empties or by
// msg_stack_clearabort.
std::atomic<char> g_abort{0};

// The stacks by thread; never destroyed, like every runtime singleton.
std::mutex g_tablelock;
std::unordered_map<t_systhread, t_msg_stack *> &g_stacks =
    *new std::unordered_map<t_systhread, t_msg_stack *>;

// The thread's own copy of its g_stacks entry, which spares the table lock after the first lookup.
// Entries are not taken out of the table here, so the copy needs no refresh.
thread_local t_msg_stack *t_stackcache = nullptr;

// Holds one stack's lock for a scope. The lock is copied on entry, so the exit releases the one
// that was entered without reading the stack again.
class Locked {
  public:
    explicit Locked(t_msg_stack *x) : lock_(x->s_lock) { critical_enter(lock_); }
    ~Locked() { critical_exit(lock_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

  private:
    t_critical lock_;
};

// Run by object_free once a record is popped. The atom copy belongs to the record; sender and
// receiver are borrowed pointers and are left alone.
void node_free(t_msg_stack_node *x) {
    if (x->n_argv) sysmem_freeptr(x->n_argv);
    x->n_argv = nullptr;
}

// "getsize": records from this one to the top, itself included.
t_ptr_int node_getsize(t_msg_stack_node *x) {
    t_ptr_int n = 0;
    for (t_msg_stack_node *r = x; r; r = r->n_next)
        ++n;
    return n;
}

// "getindex": the record n places above, or null.
t_msg_stack_node *node_getindex(t_msg_stack_node *x, t_ptr_int n) {
    t_msg_stack_node *r = x;
    while (r && n-- > 0)
        r = r->n_next;
    // The count tells how the walk ended. For n = 1 with a record above, n goes 1, 0, -1 and that
    // record is returned; with none above, r turns null first, n stays 0 and the answer is null.
    return n < 0 ? r : nullptr;
}

t_object *node_getsrc(t_msg_stack_node *x) {
    return x->n_sender;
}

t_object *node_getdst(t_msg_stack_node *x) {
    return x->n_receiver;
}

// The attribute getters: one value, in the caller's atom or a new one.
void *get_one(t_atom_long *ac, t_atom **av, const t_atom &value) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE)
        return reinterpret_cast<void *>(VEK_ERR_OUT_OF_MEM);
    **av = value;
    *ac = 1;
    return nullptr;
}

void *get_sym(t_atom_long *ac, t_atom **av, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    return get_one(ac, av, a);
}

// Records keep plain object pointers, and an object can be freed while its record is still on the
// stack, so it is checked before its class is read.
t_symbol *classname_of(t_object *o, t_symbol *otherwise) {
    return o && object_valid(o) ? object_classname(o) : otherwise;
}

// "classsym": the receiver's class name.
void *node_getclasssym(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, classname_of(x->n_receiver, syms().none));
}

// "messagesym": the selector.
void *node_getmessagesym(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, x->n_selector ? x->n_selector : syms().empty);
}

// "arguments": at most the caller's count of the atoms, or all of them in a new array.
void *node_getarguments(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    t_atom_long n = x->n_argv ? x->n_argc : 0;
    // A positive count with an array means the caller's own storage: of 5 atoms offered 3 places,
    // the first 3 are copied. Otherwise *av is replaced by a new array, which is the caller's to
    // free, or by null when there are no atoms.
    if (*ac > 0 && *av) {
        n = std::min(n, *ac);
    } else {
        *av = n > 0
                  ? static_cast<t_atom *>(sysmem_newptr(n * static_cast<t_ptr_int>(sizeof(t_atom))))
                  : nullptr;
        if (n > 0 && !*av) {
            *ac = 0;
            return reinterpret_cast<void *>(VEK_ERR_OUT_OF_MEM);
        }
    }
    std::copy_n(x->n_argv, n, *av);
    *ac = n;
    return nullptr;
}

// "patchersym": the name of the receiver's patcher.
void *node_getpatchersym(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    t_symbol *name = syms().none;
    t_object *r = x->n_receiver;
    if (r && object_valid(r)) {
        t_object *patcher = nullptr;
        object_obex_lookup(r, syms().patcher, &patcher);
        if (!object_valid(patcher)) patcher = object_attr_getobj(r, syms().patcherattr);
        if (object_valid(patcher)) {
            t_symbol *s = object_attr_getsym(patcher, syms().name);
            if (s) name = s;
        }
    }
    return get_sym(ac, av, name);
}

// "breakpoint": the watchpoint number once one is found.
void *node_getbreakpoint(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    t_atom a;
    // The attribute is declared as an atom because its value changes type: a number after
    // debugpause has stored a watchpoint id, a symbol while the field is 0.
    if (x->n_watchpoint)
        atom_setlong(&a, x->n_watchpoint);
    else
        atom_setsym(&a, syms().empty);
    return get_one(ac, av, a);
}

// "senderclasssym": the sender's class name.
void *node_getsenderclasssym(t_msg_stack_node *x, t_object *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, classname_of(x->n_sender, syms().empty));
}

// Adds a read-only attribute: it has no setter, and the two opaque flags bar setting it. The label
// passes through the translation hook before it is stored.
void node_addattr(t_class *c, const char *name, t_symbol *type, method get, const char *label) {
    class_addattr(c,
                  attribute_new(name, type, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, get, nullptr));
    t_atom a;
    atom_setsym(&a, translation_hooks().gensym_tr(label));
    class_attr_addattr_atoms(c, name, "label", syms().symbol, 0, 1, &a);
}

t_msg_stack_node *stack_getstackbase(t_msg_stack *x) {
    Locked l(x);
    return x->s_bottom;
}

t_msg_stack_node *stack_getstacktop(t_msg_stack *x) {
    return msg_stack_top(x);
}

// The client count gates extra work: at zero, notify sends nothing and msg_stack_pushnode
// registers no record. Records pushed before the first client came are not registered afterwards.
t_ptr_int stack_addclient(t_msg_stack *x) {
    ++x->s_clients;
    return 0;
}

t_ptr_int stack_removeclient(t_msg_stack *x) {
    // An unmatched removeclient leaves the count at 0; a negative count would swallow the next
    // addclient.
    if (x->s_clients > 0) --x->s_clients;
    return 0;
}

// The records go first, since popping them takes s_lock; the lock can be freed only after that.
void stack_free(t_msg_stack *x) {
    msg_stack_clear(x);
    critical_free(x->s_lock);
}

t_class *node_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("msg_stack_node", nullptr, as_method(node_free),
                               sizeof(t_msg_stack_node), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(node_getsize), "getsize", ATOM_CCALL, 0);
        class_addmethod(k, as_method(node_getindex), "getindex", ATOM_CCALL, 0);
        class_addmethod(k, as_method(node_getsrc), "getsrc", ATOM_CCALL, 0);
        class_addmethod(k, as_method(node_getdst), "getdst", ATOM_CCALL, 0);
        node_addattr(k, "classsym", syms().symbol, as_method(node_getclasssym), "Target Class");
        node_addattr(k, "messagesym", syms().symbol, as_method(node_getmessagesym), "Message Name");
        node_addattr(k, "arguments", syms().atom, as_method(node_getarguments),
                     "Message Arguments");
        node_addattr(k, "patchersym", syms().symbol, as_method(node_getpatchersym), "Patcher Name");
        node_addattr(k, "breakpoint", syms().atom, as_method(node_getbreakpoint),
                     "Watchpoint Number");
        node_addattr(k, "senderclasssym", syms().symbol, as_method(node_getsenderclasssym),
                     "Sender Class");
        class_register(syms().nobox, k);
        return k;
    });
}

t_class *stack_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k =
            class_new("msg_stack", nullptr, as_method(stack_free), sizeof(t_msg_stack), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(stack_getstackbase), "getstackbase", ATOM_CCALL, 0);
        class_addmethod(k, as_method(stack_getstacktop), "getstacktop", ATOM_CCALL, 0);
        class_addmethod(k, as_method(stack_addclient), "addclient", ATOM_CCALL, 0);
        class_addmethod(k, as_method(stack_removeclient), "removeclient", ATOM_CCALL, 0);
        class_register(syms().nobox, k);
        return k;
    });
}

// Per-message timing records; the monitor makes none.
t_class *stats_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("msg_stack_stats", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        if (k) class_register(syms().nobox, k);
        return k;
    });
}

// data is the record concerned, or null after a pop, when the record is already freed.
void notify(t_msg_stack *x, void *data) {
    if (x->s_clients > 0) object_notify(x, syms().modified, data);
}

t_msg_stack *stack_new() {
    t_class *c = stack_class();
    auto *x = c ? static_cast<t_msg_stack *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->s_thread = static_cast<t_atom_long>(systhread_self());
    // The lock is made before the stack is registered, because the methods reachable through the
    // registered object take it.
    critical_new(&x->s_lock);
    object_register(syms().stack, symbol_unique(), x);
    return x;
}

// The patch cord the top record passes through, asked of the receiver's patcher; null when
// there is none.
t_object *cord_of(const t_msg_stack_node *top) {
    if (!top || !object_valid(top->n_receiver)) return nullptr;
    t_object *patcher = nullptr;
    object_obex_lookup(top->n_receiver, syms().patcher, &patcher);
    if (!object_valid(patcher)) return nullptr;
    // The patcher is given both ends of the cord, sender with outlet position and receiver with
    // inlet position, so msg_stack_enterconnection must have set the receiver by now.
    auto *cord =
        static_cast<t_object *>(object_method(patcher, syms().linefromobjects, top->n_sender,
                                              top->n_receiver, top->n_outlet, top->n_inlet));
    return object_valid(cord) ? cord : nullptr;
}

// Shows the debugger and runs the nested loop until the user steps, continues or quits.
void debugpause(t_msg_stack *x) {
    debugger_hooks().app_showdebugger(0, 1);
    // Both switches are set before the notification and the loop, so a client told of the record
    // already sees the pause, and a continue asked for inside the loop is accepted.
    g_paused = 1;
    g_inloop = 1;
    t_msg_stack_node *top = msg_stack_top(x);
    notify(x, top);
    t_object *cord = cord_of(top);
    if (cord) {
        object_method(cord, syms().pulsate);
        // The id is stored before the loop runs, so the "breakpoint" attribute can show it during
        // the pause.
        if (t_object *tap = object_attr_getobj(cord, syms().wiretap))
            top->n_watchpoint = object_attr_getlong(tap, syms().id);
    }
    // Holds the send here, its record still on the stack, until the loop is quit by a continue, a
    // step or the application's end.
    debugger_hooks().vekapplication_run();
    if (debugger_hooks().app_quitting()) {
        g_paused = 0;
        g_inloop = 0;
        g_abort = 1;
        return;
    }
    if (cord) object_method(cord, syms().pulsate, static_cast<t_atom_long>(0));
    // g_paused stays as the user left it: still 1 after a step, so the next connection pauses as
    // well, and 0 after a continue.
    g_inloop = 0;
}

// A continued run ends once the stack empties: debugging goes off and the watchpoint list is
// refreshed.
void stack_emptied() {
    // Pausing and aborting end with the outermost message in either case; what follows the test is
    // for a continued run.
    g_paused = 0;
    g_abort = 0;
    if (!g_continue || !msg_stack_debugging()) return;
    msg_stack_setdebugging(false);
    g_continue = 0;
    debugger_hooks().wiretap_resetall();
    debugger_hooks().tapcontroller_scheduleupdate();
    debugger_hooks().overdrive_pop(0, 0);
}

} // namespace

void msg_stack_init() {
    static const bool done = [] {
        node_class();
        stack_class();
        stats_class();
        // Lets code find the accessor by name through the symbol. s_thing holds a function's
        // address here, not an object, so it must be cast back and never used as an object.
        gensym("__MSG_STACK_CURRENT__")->s_thing =
            reinterpret_cast<t_object *>(msg_stack_getcurrent);
        return true;
    }();
    (void)done;
}

bool msg_stack_debugging() {
    return outlet_debugging();
}

void msg_stack_setdebugging(bool on) {
    outlet_setdebugging(on);
}

bool msg_stack_aborting() {
    return g_abort != 0;
}

bool msg_stack_inloop() {
    return g_inloop != 0;
}

bool msg_stack_paused() {
    return g_paused != 0;
}

void msg_stack_clearabort() {
    g_abort = 0;
}

t_msg_stack *msg_stack_getcurrent() {
    if (t_stackcache) return t_stackcache;
    t_systhread self = systhread_self();
    std::lock_guard<std::mutex> guard(g_tablelock);
    auto found = g_stacks.find(self);
    if (found != g_stacks.end()) return t_stackcache = found->second;
    t_msg_stack *x = stack_new();
    if (x) g_stacks.emplace(self, x);
    // When stack_new fails, no entry is added and the cache stays null, so the next call tries
    // again.
    return t_stackcache = x;
}

void msg_stack_pushnode(t_msg_stack *stack, t_msg_stack_node *node) {
    {
        Locked l(stack);
        node->n_prev = stack->s_top;
        node->n_next = nullptr;
        if (stack->s_top)
            stack->s_top->n_next = node;
        else
            stack->s_bottom = node;
        stack->s_top = node;
    }
    if (stack->s_clients > 0) object_register(syms().stack, symbol_unique(), node);
}

// Hands the record to the caller, who must free it. n_prev is cleared so that it no longer leads
// into the stack; n_next is already null for a top record.
t_msg_stack_node *msg_stack_popnode(t_msg_stack *stack) {
    Locked l(stack);
    t_msg_stack_node *node = stack->s_top;
    if (!node) return nullptr;
    stack->s_top = node->n_prev;
    if (stack->s_top)
        stack->s_top->n_next = nullptr;
    else
        stack->s_bottom = nullptr;
    node->n_prev = nullptr;
    return node;
}

t_msg_stack_node *msg_stack_top(t_msg_stack *stack) {
    if (!stack) return nullptr;
    Locked l(stack);
    return stack->s_top;
}

void msg_stack_pushmessage(t_atom *argv, t_atom_long argc, t_msg_stack *stack, t_outlet *outlet,
                           t_symbol *selector) {
    t_class *c = node_class();
    if (!stack || !c) return;
    auto *node = static_cast<t_msg_stack_node *>(object_alloc(c));
    if (!node) return;
    // Keeps the first kMsgStackAtomsMax atoms: 300 are cut to 256, while a negative count or a
    // null argv gives 0.
    t_atom_long n = argv ? std::clamp<t_atom_long>(argc, 0, kMsgStackAtomsMax) : 0;
    node->n_selector = selector;
    if (n > 0) {
        node->n_argv = static_cast<t_atom *>(sysmem_newptr(n * sizeof(t_atom)));
        // Without memory for the copy the message is still recorded, with n back at 0 so that
        // n_argc does not promise atoms that are not there.
        if (node->n_argv)
            std::copy_n(argv, n, node->n_argv);
        else
            n = 0;
    }
    node->n_argc = n;
    node->n_sender = outlet ? outlet->o_owner : nullptr;
    node->n_outlet = outlet ? outlet_getindex(outlet) : 0;
    // The record is linked after its fields are filled, so a reader that finds it on the stack
    // sees the message whole, apart from the receiver, which msg_stack_enterconnection adds.
    msg_stack_pushnode(stack, node);
    notify(stack, node);
}

void msg_stack_enterconnection(t_msg_stack *stack, t_dll *connection) {
    t_msg_stack_node *top = msg_stack_top(stack);
    if (!top || !connection) return;
    t_object *r = connection->d_receiver;
    top->n_receiver = inlet_isinlet(r) ? reinterpret_cast<t_inlet *>(r)->i_owner : r;
    notify(stack, top);
    // A continued run passes breakpoints by. g_paused stops at a connection with or without the
    // flag, which is what makes stepping work.
    bool breakpoint = (connection->d_flags & DLL_FLAG_BREAKPOINT) && !g_continue;
    if (breakpoint || g_paused) debugpause(stack);
    // Sent a second time because the pause may have added the watchpoint id to the record.
    notify(stack, top);
}

void msg_stack_popmessage(t_msg_stack *stack) {
    if (!stack) return;
    t_msg_stack_node *node = msg_stack_popnode(stack);
    if (node) object_free(node);
    notify(stack, nullptr);
    // Tested even when there was no record to pop, so a call on an empty stack also resets the
    // switches.
    if (!msg_stack_top(stack)) stack_emptied();
}

void msg_stack_clear(t_msg_stack *stack) {
    // Popping one by one keeps clients informed, and the last pop runs stack_emptied.
    while (msg_stack_top(stack))
        msg_stack_popmessage(stack);
}

t_object *msg_stack_topsender(t_msg_stack *stack) {
    t_msg_stack_node *top = msg_stack_top(stack);
    return top ? top->n_sender : nullptr;
}

void msg_stack_continue() {
    // Outside a pause this does nothing. Inside one, the switches change before the quit, so that
    // debugpause returns to a send that no longer stops.
    if (!g_paused || !g_inloop) return;
    g_paused = 0;
    g_continue = 1;
    debugger_hooks().vekapplication_quit();
}

void msg_stack_exitdebugloop() {
    // Leaves g_paused set, so the held send runs on to the next connection and pauses there: a
    // single step.
    if (g_inloop) debugger_hooks().vekapplication_quit();
}

t_atom_long msg_stack_isdebugging() {
    if (!msg_stack_debugging()) return 0;
    return msg_stack_top(msg_stack_getcurrent()) ? 1 : 0;
}

t_atom_long msg_stack_isinuse(t_object *o) {
    t_msg_stack *stack = msg_stack_getcurrent();
    if (!stack || !o) return 0;
    Locked l(stack);
    // The sender is compared in the bottom record alone; above it an object counts when it is a
    // receiver. Other threads' stacks are not searched, so 0 speaks for the calling thread only.
    if (stack->s_bottom && stack->s_bottom->n_sender == o) return 1;
    for (t_msg_stack_node *r = stack->s_bottom; r; r = r->n_next)
        if (r->n_receiver == o) return 1;
    return 0;
}
