// watchpoints: the class "wiretap", the table of their ids, their list in id order and the
// tracing switch they hold on while any exists.
#include "tools/wiretap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "tools/criticalscope.h"
#include "tools/tapcontroller.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Records the messages that pass along watched connections. wiretap_new attaches an object to an
// outlet as a monitor; a message then enters wiretap_monitor, is reduced to atoms, stored under
// the object's lock with a count and history, and announced to attribute clients and the list
// window. The id table and the sorted list are shared by the watchpoints and change only on
// creation and freeing. wiretap_initclass must run before wiretap_new, which allocates from the
// registered class. Creation turns tracing on when it is off, and freeing the last watchpoint ends
// it.
t_class *g_class = nullptr;

// The names "monitor" meets with every message, looked up once.
struct WiretapSyms {
    t_symbol *bang = gensym("bang");
    t_symbol *intsym = gensym("int");
    t_symbol *floatsym = gensym("float");
    t_symbol *list = gensym("list");
    t_symbol *empty = gensym("");
    t_symbol *lastmessage = gensym("lastmessage");
    t_symbol *monitor = gensym("monitor");
};

const WiretapSyms &syms() {
    static const WiretapSyms s;
    return s;
}
std::vector<t_wiretap *> g_list;         // main thread only
std::array<char, kWiretapIdMax> g_ids{}; // 1 while the id is taken

// Gives the wanted id when it is in range and free, else the lowest free one: with 1 and 3 taken,
// asking for 3 gives 2. When all are taken it gives 0, which has no slot in the table.
t_atom_long wiretap_takeid(t_atom_long wanted) {
    if (wanted < 1 || wanted > kWiretapIdMax || g_ids[wanted - 1]) {
        auto free = std::find(g_ids.begin(), g_ids.end(), 0);
        if (free == g_ids.end()) return 0;
        wanted = static_cast<t_atom_long>(free - g_ids.begin()) + 1;
    }
    g_ids[wanted - 1] = 1;
    return wanted;
}

void wiretap_freeid(t_atom_long id) {
    // A watchpoint with id 0 holds no slot, so without the range test its freeing would write
    // before the start of the table.
    if (id >= 1 && id <= kWiretapIdMax) g_ids[id - 1] = 0;
}

// The application's temporary overdrive setting: off while watchpoints exist.
void wiretap_overdrive(const char *selector) {
    if (t_object *app = gensym("vek")->s_thing) object_method(app, gensym(selector), nullptr);
}

void wiretap_tracingon() {
    wiretap_overdrive("lockoverdrive");
    msg_stack_setdebugging(true);
    tapcontroller_scheduleupdate();
}

// The last watchpoint went: tracing ends, unless the debugger holds a message, which then runs
// on and ends tracing when its stack empties.
void wiretap_tracingoff() {
    if (!msg_stack_debugging()) return;
    if (msg_stack_paused() && msg_stack_inloop()) {
        msg_stack_continue();
        return;
    }
    msg_stack_setdebugging(false);
    tapcontroller_scheduleupdate();
    wiretap_overdrive("unlockoverdrive");
}

// The upper bound places an equal id after those already there, so watchpoints that share id 0
// stand first, in the order they were made.
void wiretap_insert(t_wiretap *x) {
    auto at = std::upper_bound(g_list.begin(), g_list.end(), x->id,
                               [](t_atom_long id, const t_wiretap *w) { return id < w->id; });
    g_list.insert(at, x);
}

// The row goes first, while the watchpoint's fields are still whole. The list entry must go before
// the emptiness test, or the last watchpoint would still count itself and tracing would stay on.
void wiretap_free(t_wiretap *x) {
    tapcontroller_hooks().removerow(x);
    wiretap_freeid(x->id);
    sysmem_freeptr(x->lastmessage);
    std::erase(g_list, x);
    if (x->history) object_free(x->history);
    critical_free(x->lock);
    if (g_list.empty()) wiretap_tracingoff();
}

// The message as the watchpoint keeps it.
std::vector<t_atom> wiretap_message(t_symbol *s, t_atom_long argc, const t_atom *argv) {
    // "int 5" becomes the single atom 5, "list 1 2" becomes 1 2 without its selector, and "foo 1
    // 2" stays three atoms. An int without arguments, or a list that does not start with a number,
    // reaches the last branch and keeps its selector.
    std::vector<t_atom> m(1);
    bool numbers = argc > 0 && (argv[0].a_type == ATOM_LONG || argv[0].a_type == ATOM_FLOAT);
    const WiretapSyms &k = syms();
    if (s == k.bang) {
        atom_setsym(m.data(), s);
    } else if (s == k.intsym && argc > 0) {
        atom_setlong(m.data(), atom_getlong(argv));
    } else if (s == k.floatsym && argc > 0) {
        atom_setfloat(m.data(), atom_getfloat(argv));
    } else if ((!s || s == k.list || s == k.empty) && numbers) {
        m.assign(argv, argv + argc);
    } else {
        atom_setsym(m.data(), s ? s : k.empty);
        m.insert(m.end(), argv, argv + std::max<t_atom_long>(argc, 0));
    }
    return m;
}

void wiretap_keep(t_wiretap *x, const std::vector<t_atom> &m) {
    CriticalScope guard(x->lock);
    auto n = static_cast<t_atom_long>(m.size());
    // The buffer is reused while the length stays the same. A failed allocation sets lastcount to
    // 0, so the copy below moves nothing, yet the message is still counted.
    if (n != x->lastcount || !x->lastmessage) {
        sysmem_freeptr(x->lastmessage);
        x->lastmessage =
            static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(n * sizeof(t_atom))));
        x->lastcount = x->lastmessage ? n : 0;
    }
    std::copy_n(m.begin(), x->lastcount, x->lastmessage);
    ++x->count;
    if (x->historyenabled) history_add(x->history, x->lastcount, x->lastmessage);
}

void *wiretap_monitor(t_wiretap *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // A message that arrives while tracing is off is neither kept nor counted.
    if (!msg_stack_debugging()) return nullptr;
    std::vector<t_atom> m = wiretap_message(s, argv ? static_cast<t_atom_long>(argc) : 0, argv);
    wiretap_keep(x, m);
    // wiretap_keep has released the lock by now, so a client that responds by reading the
    // attribute can take it in wiretap_getlastmessage.
    object_attr_setvalueof(&x->ob, syms().lastmessage, static_cast<t_atom_long>(m.size()),
                           m.data());
    tapcontroller_hooks().gotmessage(x);
    return nullptr;
}

void *wiretap_remove(t_wiretap *x) {
    outlet_removemonitor(x->outlet, x->receiver, syms().monitor, x->flags);
    return nullptr;
}

void *wiretap_getlastmessage(t_wiretap *x, void *, t_atom_long *ac, t_atom **av) {
    // Held through the copy, because a sending thread in wiretap_keep may free the buffer and
    // change its length.
    CriticalScope guard(x->lock);
    char alloc = 0;
    if (atom_alloc_array(x->lastcount, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    std::copy_n(x->lastmessage, x->lastcount, *av);
    *ac = x->lastcount;
    return nullptr;
}

// Setting "lastmessage" changes nothing: it only tells the clients that a message came.
void *wiretap_setlastmessage(t_wiretap *, void *, t_atom_long, t_atom *) {
    return nullptr;
}

void *wiretap_setflagsattr(t_wiretap *x, void *, t_atom_long ac, t_atom *av) {
    if (ac > 0 && av) wiretap_setflags(x, atom_getlong(av));
    return nullptr;
}

void wiretap_addattrs(t_class *c) {
    class_addattr(c, attr_offset_new("id", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_wiretap, id)));
    // Reads come straight from the field, but writes go through the setter, since the outlet's
    // monitor and the patcher's views must follow the change.
    class_addattr(c, attr_offset_new("flags", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr,
                                     as_method(wiretap_setflagsattr), offsetof(t_wiretap, flags)));
    class_addattr(c, attribute_new("lastmessage", gensym("atom"), ATTR_SET_OPAQUE_USER,
                                   as_method(wiretap_getlastmessage),
                                   as_method(wiretap_setlastmessage)));
}

void tell_no_one(t_object *, t_symbol *, t_jpatcher *) {}

} // namespace

WiretapHooks &wiretap_hooks() {
    static WiretapHooks hooks{tell_no_one};
    return hooks;
}

void wiretap_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        history_initclass();
        // Looks the names up now, so that the first message does not have to do it on a sending
        // thread.
        syms();
        t_class *c =
            class_new("wiretap", nullptr, as_method(wiretap_free), sizeof(t_wiretap), nullptr, 0);
        class_addmethod(c, as_method(wiretap_monitor), "monitor", ATOM_CCALL, 0);
        class_addmethod(c, as_method(wiretap_remove), "remove", 0);
        wiretap_addattrs(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_object *wiretap_new(t_outlet *outlet, t_object *src, t_object *dst, t_object *inlet,
                      t_jpatcher *patcher, t_object *line, t_atom_long id, t_atom_long flags) {
    // Made before the object, so a failure of either leaves at most the history to free and no id,
    // list entry or tracing state to undo.
    t_history *history = history_new(kHistoryCapacity);
    auto *x = history ? static_cast<t_wiretap *>(object_alloc(g_class)) : nullptr;
    if (!x) {
        if (history) object_free(history);
        return nullptr;
    }
    critical_new(&x->lock);
    x->history = history;
    // Tracing comes on before the monitor is attached, since wiretap_monitor drops messages while
    // it is off.
    if (!msg_stack_debugging()) wiretap_tracingon();
    x->id = wiretap_takeid(id);
    x->senderclass = src ? object_classname(src) : gensym("");
    x->patcher = reinterpret_cast<t_object *>(patcher);
    x->sender = src;
    x->destination = dst;
    x->patchline = line;
    x->outlet = outlet;
    x->receiver = inlet;
    x->flags = flags;
    x->historyenabled = 1;
    // Messages may come in on another thread from here on, so the lock, history and historyenabled
    // are set before this call.
    outlet_addmonitor(outlet, &x->ob, inlet, syms().monitor, flags);
    object_register(gensym("nobox"), symbol_unique(), x);
    wiretap_insert(x);
    tapcontroller_hooks().addrow(x);
    return &x->ob;
}

// Adds the monitor again for the same outlet and receiver with the new flags. The field is stored
// before the hook runs, so a view that reads it on the notice finds the new value.
void wiretap_setflags(t_wiretap *x, t_atom_long flags) {
    outlet_addmonitor(x->outlet, &x->ob, x->receiver, syms().monitor, flags);
    x->flags = flags;
    if (x->patchline && x->patcher)
        wiretap_hooks().linenotify(x->patchline, gensym("linechanged"),
                                   reinterpret_cast<t_jpatcher *>(x->patcher));
}

void wiretap_resetall() {
    // Each watchpoint is locked only for its own reset, and its last message stays. The list
    // itself has no lock, so this belongs on the main thread.
    for (t_wiretap *x : g_list) {
        CriticalScope guard(x->lock);
        x->count = 0;
        history_clear(x->history);
    }
}

t_atom_long wiretap_count() {
    return static_cast<t_atom_long>(g_list.size());
}

// The index is a position in id order, not an id: with ids 2 and 7, index 1 gives the watchpoint
// with id 7. Out of range gives null.
t_wiretap *wiretap_getindex(t_atom_long index) {
    if (index < 0 || index >= wiretap_count()) return nullptr;
    return g_list[static_cast<size_t>(index)];
}
