// through: named buses. A message reaches at once the receivers a sender's thread may reach and
// waits, copied, in the queue of each other scheduler's peer until that scheduler's clock fires.
#include "objects/through.h"

#include <atomic>
#include <vector>

#include "runtime/host/narrow.h"
#include "objects/builtinsymbols.h"
#include "objects/messageforms.h"
#include "objects/objects_init.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

// A message copied for the queues; the last queue to output it frees it.
struct ThroughQueued {
    // Starts at 1 for the dispatch that made the copy; each queue it enters adds one.
    std::atomic<t_atom_long> refs;
    t_symbol *s;
    std::vector<t_atom> atoms;
    method done;
    void *arg;
};

namespace {

t_class *g_class = nullptr;

t_symbol *sym_scheduler() {
    static t_symbol *s = gensym("#S");
    return s;
}

// fetch_sub gives the count before the drop, so 1 marks the last holder. The completion is read
// out before the delete and called after it, on whichever thread let go last.
void queued_release(ThroughQueued *q) {
    if (q->refs.fetch_sub(1) != 1) return;
    method done = q->done;
    void *arg = q->arg;
    delete q;
    if (done) done(arg);
}

ThroughQueued *queued_new(const t_through_dispatch *d) {
    auto *q = new (std::nothrow) ThroughQueued{{1}, d->s, {}, d->done, d->arg};
    if (!q) return nullptr;
    // Only the low 16 bits of the count are used, and a null atom pointer gives an empty copy.
    t_atom_long n = d->atoms ? d->count & 0xFFFF : 0;
    q->atoms.assign(d->atoms, d->atoms + n);
    return q;
}

// Out of the bus's outlet by the selector's identity.
void output(t_through *x, t_symbol *s, t_atom_long count, t_atom *atoms) {
    const BuiltinSymbols &b = builtin_symbols();
    auto n = narrow_wrapped<short>(count & 0xFFFF);
    // An int or float selector without an atom matches neither of its branches and leaves through
    // outlet_anything.
    if (s == b.bang)
        outlet_bang(x->out);
    else if (s == b.int_ && n > 0)
        outlet_int(x->out, atom_getlong(atoms));
    else if (s == b.float_ && n > 0)
        outlet_float(x->out, atom_getfloat(atoms));
    else if (s == b.list)
        outlet_list(x->out, s, n, atoms);
    else
        outlet_anything(x->out, s, n, atoms);
}

// Runs on the clock of the bus. Each message is taken off the queue before its output, and its
// reference is dropped only afterwards, so the atoms stay alive while receivers read them.
// Messages appended during an output are drained in the same run.
void drain(t_through *x) {
    while (auto *q = static_cast<ThroughQueued *>(linklist_getindex(x->queue, 0))) {
        linklist_chuckindex(x->queue, 0);
        output(x, q->s, static_cast<t_atom_long>(q->atoms.size()), q->atoms.data());
        queued_release(q);
    }
}

// A main-thread sender (null) and the root bus (null key) always pass, so only peers ever queue.
// Two different schedulers pass only when both have a chain to the global one.
bool reachable_now(const t_through *x, const t_through_dispatch *d) {
    if (!d->sender || !x->key || d->sender == x->key) return true;
    return scheduler_getchaintoglobal(d->sender) && scheduler_getchaintoglobal(x->key);
}

t_through *through_new(t_scheduler *key, t_symbol *name) {
    auto *x = static_cast<t_through *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->name = name;
    x->key = key;
    x->out = outlet_new(x, nullptr);
    if (key) object_obex_store(x, sym_scheduler(), reinterpret_cast<t_object *>(key));
    x->clock = clock_new_withscheduler(x, as_method(drain), key);
    x->queue = linklist_new();
    if (x->queue) linklist_flags(x->queue, 1);
    return x;
}

// The clock goes first, so drain cannot be started on a queue that is being taken apart. A peer
// carries the name without being bound to it, hence the test before unbinding. Messages still
// waiting are released without output, which may run their completion.
void through_free(t_through *x) {
    if (x->clock) object_free(x->clock);
    if (x->valuecount) sysmem_freeptr(x->value);
    if (x->name && x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
    if (x->peers) linklist_chuck(x->peers);
    if (!x->queue) return;
    while (auto *q = static_cast<ThroughQueued *>(linklist_getindex(x->queue, 0))) {
        linklist_chuckindex(x->queue, 0);
        queued_release(q);
    }
    linklist_chuck(x->queue);
}

void dispatch_all(t_through *x, t_through_dispatch *d) {
    through_senddata(x, d);
    if (!x->peers) return;
    for (t_atom_long i = 0;; ++i) {
        auto *peer = static_cast<t_through *>(linklist_getindex(x->peers, i));
        if (!peer) break;
        through_senddata(peer, d);
    }
}

// A message sent to the object bound to the name.
void direct(t_through *x, t_symbol *s, t_atom_long count, t_atom *atoms) {
    t_through_dispatch d{
        through_sendingscheduler(scheduler_get()), 0, s, count, atoms, nullptr, nullptr, nullptr};
    dispatch_all(x, &d);
    through_dispatchend(&d);
}

using Forms = MessageForms<t_through, direct>;

t_through *peer_of(t_through *x, t_scheduler *s) {
    for (t_atom_long i = 0; x->peers; ++i) {
        auto *peer = static_cast<t_through *>(linklist_getindex(x->peers, i));
        // One return serves both ends of the search: the matching peer, or null past the last one.
        if (!peer || peer->key == s) return peer;
    }
    return nullptr;
}

// The list of peers is made with the first peer. The new peer is not bound to the name, and its
// count is left to through_add.
t_through *peer_make(t_through *x, t_scheduler *s) {
    if (!x->peers && (x->peers = linklist_new())) linklist_flags(x->peers, 1);
    t_through *peer = x->peers ? through_new(s, x->name) : nullptr;
    if (peer) linklist_append(x->peers, peer);
    return peer;
}

} // namespace

void through_initclass() {
    if (g_class) return;
    t_class *c = class_new("through", nullptr, as_method(through_free),
                           static_cast<t_atom_long>(sizeof(t_through)), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(Forms::bang), "bang", 0);
    class_addmethod(c, as_method(Forms::long_), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(Forms::float_), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(direct), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(direct), "anything", ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), c);
    gensym("handlesend");
    sym_scheduler();
    // Set last: if class_new fails it stays null, through_getbus returns null, and the next call
    // tries again.
    g_class = c;
}

t_through *through_getbus(t_symbol *name) {
    through_initclass();
    if (!name || !g_class) return nullptr;
    t_object *thing = name->s_thing;
    if (thing && object_class(thing) != g_class) {
        error("%s: already exists", name->s_name);
        return nullptr;
    }
    auto *x = reinterpret_cast<t_through *>(thing);
    if (!x && (x = through_new(nullptr, name))) name->s_thing = &x->ob;
    // A bus just made and one found bound are both counted here, so each successful call owes one
    // through_release.
    if (x) std::atomic_ref<t_atom_long>(x->refcount).fetch_add(1);
    return x;
}

void through_release(t_through *x) {
    // With two holders the first release sees 2 and keeps the bus; the second sees 1 and frees it.
    if (x && std::atomic_ref<t_atom_long>(x->refcount).fetch_sub(1) <= 1) object_free(x);
}

void through_add(t_scheduler *s, t_through *x, t_object *receiver) {
    t_through *target = x && s ? peer_of(x, s) : x;
    if (x && s && !target) target = peer_make(x, s);
    if (!target) {
        postbug("through_add: peer is NULL!");
        return;
    }
    // A peer's count is its number of receivers. Receivers put on the root bus are not counted,
    // since its count belongs to the callers of through_getbus.
    if (s) std::atomic_ref<t_atom_long>(target->refcount).fetch_add(1);
    outlet_add(target->out, receiver);
}

t_through *through_peer(t_through *x, t_scheduler *s) {
    t_through *peer = x && s ? peer_of(x, s) : nullptr;
    return peer ? peer : x;
}

void through_remove(t_scheduler *s, t_through *x, t_object *receiver) {
    t_through *target = x && s ? peer_of(x, s) : x;
    if (!target) return;
    outlet_rm(target->out, receiver);
    // The receiver that sees 1 was the last. The peer must leave the list before it is freed, or
    // dispatch_all would reach a dead object.
    if (!s || std::atomic_ref<t_atom_long>(target->refcount).fetch_sub(1) > 1) return;
    linklist_chuckobject(x->peers, target);
    object_free(target);
}

t_scheduler *through_sendingscheduler(t_scheduler *own) {
    return systhread_ismainthread() ? nullptr : own;
}

void through_senddata(t_through *x, t_through_dispatch *d) {
    if (reachable_now(x, d)) {
        output(x, d->s, d->count, d->atoms);
        return;
    }
    if (d->flags & THROUGH_NOQUEUE) return;
    // Copied at the first bus that has to wait, then shared by the others through the dispatch
    // record.
    if (!d->queued) d->queued = queued_new(d);
    if (d->queued) {
        // The reference is taken before the append, because the peer's scheduler may output and
        // release the message at once. With two waiting peers the count goes 1, 2, 3; the end of
        // the dispatch and the two drains bring it back to 0.
        d->queued->refs.fetch_add(1);
        linklist_append(x->queue, d->queued);
    }
    clock_fdelay(x->clock, 0);
}

// Needed once after each dispatch. With a copy, the completion belongs to that copy and waits for
// the last queue; without one, every output is already over and it runs here.
void through_dispatchend(t_through_dispatch *d) {
    if (d->queued)
        queued_release(d->queued);
    else if (d->done)
        d->done(d->arg);
}

void through_send(t_through *x, t_atom *atoms, t_scheduler *s, t_object *plugdevice,
                  t_atom_long flags, t_symbol *sel, t_atom_long count, method done, void *arg) {
    if (!x) return;
    t_through_dispatch d{through_sendingscheduler(s), flags, sel, count, atoms, done, arg, nullptr};
    dispatch_all(x, &d);
    // Comes before through_dispatchend: the dispatch still holds its reference, so the completion
    // cannot have run while the plug device reads the sender's own atoms.
    if (plugdevice) object_method(plugdevice, gensym("handlesend"), x->name, sel, count, atoms);
    through_dispatchend(&d);
}
