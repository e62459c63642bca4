// console posting: object_poststring from any thread into the console window's ring, or into the
// pending list while there is no console window; the one console window and its start.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/liveobjects.h"
#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "tools/consoleout.h"
#include "tools/jvekwindow.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// One text posted while no console window existed, its text copied as the ring keeps it. The
// name is the poster's when it posted, so that the flush, under the lock, sends the poster
// nothing.
struct t_postpending {
    t_postentry entry;
    t_postpending *next;
};

// The rings' lock (postring_lock) also guards the console window pointer, the pending list and
// the listener, so that a post never meets a window being freed and takes one lock in all. Nothing
// under it allocates or posts: the texts and the pending nodes are made before it is taken.
std::atomic<t_jvekwindow *> g_window{nullptr};
t_postpending *g_head = nullptr;
t_postpending *g_tail = nullptr;
tools_postlistener g_listener = nullptr;
void *g_listenerarg = nullptr;
// Set while this thread holds the rings' lock for a post: a post made from there (a listener's)
// goes to standard error instead of waiting for the lock it holds.
thread_local bool t_consolepost_inside = false;

// Under the lock.
void pending_add(t_postpending *node) {
    (g_tail ? g_tail->next : g_head) = node;
    g_tail = node;
}

// Under the lock: the pending texts into the ring, in order, and a drain asked for. The nodes go
// back to the caller, to be freed once the lock is released, each with its text when the ring
// dropped it.
t_postpending *pending_flushinto(t_jvekwindow *x) {
    t_postpending *nodes = g_head;
    if (!nodes) return nullptr;
    for (t_postpending *node = nodes; node; node = node->next)
        if (postring_push(&x->ring, node->entry)) node->entry.text = nullptr;
    g_head = g_tail = nullptr;
    qelem_set(x->drainqelem);
    return nodes;
}

void pending_freenodes(t_postpending *nodes) {
    for (t_postpending *node = nodes, *next = nullptr; node; node = next) {
        next = node->next;
        sysmem_freeptr(node->entry.text);
        sysmem_freeptr(node);
    }
}

// Where a post went: to the listener, into the ring, dropped by a full ring, onto the pending
// list, or nowhere yet for want of a pending node.
enum class ConsolePostPlace { Listener, Ring, Dropped, Pending, WantsNode };

// Under the lock: places the entry, whose text the ring or the node then owns when the answer is
// Ring or Pending. The node (null: none yet) is used only while there is no window.
ConsolePostPlace consolepost_place(const t_postentry &entry, const char *text,
                                   t_postpending *node) {
    if (g_listener) {
        g_listener(g_listenerarg, entry.poster, entry.kind, entry.flags, text);
        return ConsolePostPlace::Listener;
    }
    t_jvekwindow *w = g_window.load(std::memory_order_relaxed);
    if (!w) {
        if (!node) return ConsolePostPlace::WantsNode;
        *node = t_postpending{entry, nullptr};
        pending_add(node);
        return ConsolePostPlace::Pending;
    }
    if (!postring_push(&w->ring, entry)) return ConsolePostPlace::Dropped;
    jvekwindow_requestdrain(w);
    return ConsolePostPlace::Ring;
}

// The entry placed under the lock; a node for the pending list is made outside it, only once
// there turns out to be no window.
ConsolePostPlace consolepost_enter(const t_postentry &entry, const char *text,
                                   t_postpending **node) {
    for (;;) {
        ConsolePostPlace place;
        {
            std::lock_guard<SpinLock> guard(postring_lock());
            t_consolepost_inside = true;
            place = consolepost_place(entry, text, *node);
            t_consolepost_inside = false;
        }
        if (place != ConsolePostPlace::WantsNode) return place;
        *node = static_cast<t_postpending *>(sysmem_newptr(sizeof(t_postpending)));
        if (!*node) return place;
    }
}

// A post made while this thread holds the lock (from a listener): to standard error, without one
// final line break as a row, so that it neither waits for itself nor is lost.
void consolepost_nested(t_atom_long kind, const char *text) {
    std::string line(text);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    consoleout_write(consoleout_kindlabel(kind), line.c_str());
}

// At quit the texts still waiting become rows, so that none is lost.
void console_quittask(void *) {
    if (t_jvekwindow *x = g_window.load()) jvekwindow_drainall(x);
}

void console_open() {
    jvekwindow_initclass();
    t_jvekwindow *x = jvekwindow_new();
    if (!x) return;
    // The window and the texts posted before it in one step, so that no post comes between.
    t_postpending *moved = nullptr;
    {
        std::lock_guard<SpinLock> guard(postring_lock());
        g_window.store(x);
        moved = pending_flushinto(x);
    }
    pending_freenodes(moved);
    quittask_install(as_method(console_quittask), nullptr);
}

} // namespace

void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text) {
    if (!text) return;
    if (t_consolepost_inside) return consolepost_nested(kind, text);
    t_symbol *name = object_getpostname(x);
    // Copied before the lock is taken, so that the lock is held for a few stores and nothing
    // under it allocates.
    char *copy = postring_copytext(text);
    if (!copy) return;
    t_postpending *node = nullptr;
    ConsolePostPlace place =
        consolepost_enter(t_postentry{x, name, kind, flags, copy}, text, &node);
    if (place == ConsolePostPlace::Ring || place == ConsolePostPlace::Pending) copy = nullptr;
    if (place != ConsolePostPlace::Pending) sysmem_freeptr(node);
    sysmem_freeptr(copy);
}

t_symbol *object_getpostname(t_object *x) {
    static t_symbol *const empty = gensym("");
    static t_symbol *const postname = gensym("postname");
    if (!x || !liveobject_contains(x) || x->o_magic != VEK_OBJECT_MAGIC) return empty;
    t_symbol *name = nullptr;
    if (method m = zgetfn(x, postname)) m(x, &name);
    if (name && name != empty) return name;
    return object_classname(x);
}

void jvekwindow_open() {
    if (!g_window.load()) console_open();
}

t_object *jvekwindow_get() {
    jvekwindow_open();
    t_jvekwindow *x = g_window.load();
    return x ? jvekwindow_show(x) : nullptr;
}

t_object *jvekwindow_console() {
    return reinterpret_cast<t_object *>(g_window.load());
}

void jvekwindow_pending_flush() {
    t_postpending *moved = nullptr;
    {
        std::lock_guard<SpinLock> guard(postring_lock());
        if (t_jvekwindow *x = g_window.load()) moved = pending_flushinto(x);
    }
    pending_freenodes(moved);
}

void jvekwindow_shutdown() {
    t_jvekwindow *x = nullptr;
    {
        std::lock_guard<SpinLock> guard(postring_lock());
        x = g_window.exchange(nullptr);
    }
    quittask_remove(as_method(console_quittask));
    if (x) object_free(x);
}

void tools_setpostlistener(tools_postlistener fn, void *arg) {
    std::lock_guard<SpinLock> guard(postring_lock());
    g_listener = fn;
    g_listenerarg = arg;
}
