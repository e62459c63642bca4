// console posting: object_poststring from any thread into the console window's ring, or into the
// pending list while there is no console window; the one console window and its start.
#include <atomic>
#include <cstring>

#include "runtime/host/liveobjects.h"
#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "tools/criticalscope.h"
#include "tools/jvekwindow.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// One text posted while no console window existed; the text follows the node. The name is the
// poster's when it posted, so that the flush, under the lock, sends the poster nothing.
struct t_postpending {
    t_object *poster;
    t_symbol *name;
    t_atom_long kind;
    t_atom_long flags;
    t_postpending *next;
    char text[1];
};

// The rings' lock (postring_lock) also guards the console window pointer, the pending list and
// the listener, so that a post never meets a window being freed and takes one lock in all.
std::atomic<t_jvekwindow *> g_window{nullptr};
t_postpending *g_head = nullptr;
t_postpending *g_tail = nullptr;
tools_postlistener g_listener = nullptr;
void *g_listenerarg = nullptr;

void pending_add(t_object *poster, t_symbol *name, t_atom_long kind, t_atom_long flags,
                 const char *text) {
    size_t length = std::strlen(text);
    auto *node = static_cast<t_postpending *>(
        sysmem_newptr(static_cast<t_ptr_size>(sizeof(t_postpending) + length)));
    if (!node) return;
    *node = t_postpending{poster, name, kind, flags, nullptr, {0}};
    std::memcpy(node->text, text, length + 1);
    (g_tail ? g_tail->next : g_head) = node;
    g_tail = node;
}

bool pending_flushinto(t_jvekwindow *x) {
    bool moved = g_head != nullptr;
    for (t_postpending *node = g_head, *next = nullptr; node; node = next) {
        next = node->next;
        postring_put(&x->ring, node->poster, node->name, node->kind, node->flags, node->text);
        sysmem_freeptr(node);
    }
    g_head = g_tail = nullptr;
    return moved;
}

// At quit the texts still waiting become rows, so that none is lost.
void console_quittask(void *) {
    if (t_jvekwindow *x = g_window.load()) jvekwindow_drainall(x);
}

void console_open() {
    jvekwindow_initclass();
    t_jvekwindow *x = jvekwindow_new();
    if (!x) return;
    g_window.store(x);
    quittask_install(as_method(console_quittask), nullptr);
    jvekwindow_pending_flush();
}

} // namespace

void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text) {
    if (!text) return;
    t_symbol *name = object_getpostname(x);
    CriticalScope guard(postring_lock());
    if (g_listener) {
        g_listener(g_listenerarg, x, kind, flags, text);
        return;
    }
    t_jvekwindow *w = g_window.load();
    if (!w) {
        pending_add(x, name, kind, flags, text);
        return;
    }
    if (postring_put(&w->ring, x, name, kind, flags, text)) jvekwindow_requestdrain(w);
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
    CriticalScope guard(postring_lock());
    t_jvekwindow *x = g_window.load();
    if (x && pending_flushinto(x)) qelem_set(x->drainqelem);
}

void jvekwindow_shutdown() {
    t_jvekwindow *x = nullptr;
    {
        CriticalScope guard(postring_lock());
        x = g_window.exchange(nullptr);
    }
    quittask_remove(as_method(console_quittask));
    if (x) object_free(x);
}

void tools_setpostlistener(tools_postlistener fn, void *arg) {
    CriticalScope guard(postring_lock());
    g_listener = fn;
    g_listenerarg = arg;
}
