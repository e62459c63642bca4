// outlets: the outlet class, an owner's outlet chain, connecting and disconnecting with their
// checks (through pass-through inlets and outlets), monitors on connections, and the calls
// that ask an outlet's receivers or feeders something.
#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Makes and breaks the connections between an owner's outlets and the objects that receive from
// them. A connection to an inlet is stored twice, in the outlet's o_connections and in the inlet's
// i_incoming, and the two records have to change together. chainapply is the centre: it turns a
// connection that ends at pass-through inlets or outlets into the real pairs of outlet and
// receiver, and runs the check, connect or disconnect step on them. Changes to a connection list
// run under ConnectionsLock and are followed by outlet_lonerefresh, which recomputes the send
// shortcut.
struct Syms {
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *list = gensym("list");
    t_symbol *anything = gensym("anything");
    t_symbol *checkin = gensym("checkin");
    t_symbol *userconnect = gensym("userconnect");
    t_symbol *nobox = gensym("nobox");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

// Extras entry flag: the connection record does not own its monitor.
constexpr t_atom_long kMonitorNotOwned = 1;

using checkin_fn = t_atom_long (*)(t_object *, t_symbol *);
using userconnect_fn = void *(*)(t_object *, t_outlet *);

// One physical pair of a logical connection; nonzero refuses it.
using pair_fn = int (*)(t_outlet *x, t_object *r);

const char *classname_of(void *x) {
    return object_classname(x)->s_name;
}

bool passthrough(const t_outlet *x) {
    return x->o_flags & INOUT_FLAG_PASSTHROUGH;
}

// The cast comes before the test, but i_flags is read only after inlet_isinlet has accepted r, so
// r need not be an inlet.
t_inlet *passthrough_inlet(t_object *r) {
    auto *in = reinterpret_cast<t_inlet *>(r);
    return inlet_isinlet(r) && (in->i_flags & INOUT_FLAG_PASSTHROUGH) ? in : nullptr;
}

t_dll *find_receiver(t_dll *head, const t_object *r) {
    for (t_dll *c = head; c; c = c->d_next)
        if (c->d_receiver == r) return c;
    return nullptr;
}

// Takes the record out of the list whose head is *head and frees it.
void remove_record(t_dll **head, t_dll *record) {
    if (*head == record) *head = record->d_next;
    object_free(record);
}

// Resolves the outlet side first, by recursing into the outlets that feed a pass-through one, then
// the receiver side, through the connections of the inlet's i_target. With 2 feeders and 3 inner
// receivers fn runs on 6 pairs. The first nonzero result ends the walk and is returned; a side
// with nothing behind it yields no pairs and counts as accepted.
int chainapply(t_outlet *x, t_object *r, pair_fn fn) {
    if (!outlet_isoutlet(reinterpret_cast<t_object *>(x))) {
        postbug("chainapply");
        return 1;
    }
    if (passthrough(x)) {
        // Connecting a pass-through outlet to the very inlet that feeds it would close a circle,
        // so it is refused before any pair is tried.
        if (r == reinterpret_cast<t_object *>(x->o_source)) {
            error("outlet loop");
            return 1;
        }
        for (t_dll *c = x->o_source ? x->o_source->i_incoming : nullptr; c; c = c->d_next)
            if (int refused = chainapply(c->d_outlet, r, fn)) return refused;
        return 0;
    }
    t_inlet *in = passthrough_inlet(r);
    if (!in) return fn(x, r);
    auto *inner = reinterpret_cast<t_outlet *>(in->i_target);
    // Until this test inner is a bare cast. When i_target is not an outlet there is nothing to
    // lead the connection on to.
    if (!outlet_isoutlet(in->i_target)) return 0;
    for (t_dll *c = inner->o_connections; c; c = c->d_next)
        if (int refused = chainapply(x, c->d_receiver, fn)) return refused;
    return 0;
}

// The class name shown for a receiver: an inlet's owner's.
const char *receiver_classname(t_object *r) {
    return inlet_isinlet(r) ? classname_of(reinterpret_cast<t_inlet *>(r)->i_owner)
                            : classname_of(r);
}

// egetfn answers an unknown selector with method_false, not with null, so that is what to compare
// with.
bool has_method(t_object *r, t_symbol *s) {
    return egetfn(r, s) != as_method(method_false);
}

// Returns 0 to accept and 1 to refuse, as chainapply expects of a pair_fn. posting governs the
// messages for a duplicate or a failed "checkin", not the verdict.
int connectcheck(t_outlet *x, t_object *r, bool posting) {
    const Syms &k = syms();
    if (!r) return 1;
    if (find_receiver(x->o_connections, r)) {
        if (posting) object_warn(r, "outlet_add: already in table");
        return 1;
    }
    t_symbol *type = x->o_type;
    if (!object_valid(r)) { // reported as the lookups report a corrupt object, and refused
        egetfn(r, k.checkin);
        if (type) egetfn(r, type);
        return 1;
    }
    // An outlet without a type takes a valid receiver that is not yet connected, without a look at
    // its methods.
    if (!type) return 0;
    // A receiver's own "checkin" decides alone: 0 accepts, and after another answer the method
    // tests below are not tried.
    method checkin = egetfn(r, k.checkin);
    if (checkin != as_method(method_false)) {
        if (method_as<checkin_fn>(checkin)(r, type) == 0) return 0;
        if (posting) {
            object_error(x->o_owner, "can't connect (%s) to (%s)", classname_of(x->o_owner),
                         receiver_classname(r));
            post("(doesn't match \"%s\")", type->s_name);
        }
        return 1;
    }
    if (has_method(r, type) || has_method(r, k.anything)) return 0;
    // Number and list types also fit a receiver that takes int or float: a "float" outlet may
    // connect to an object that has just "int", while a "bang" outlet needs "bang" or "anything".
    bool number = type == k.list || type == k.float_ || type == k.int_;
    return number && (has_method(r, k.int_) || has_method(r, k.float_)) ? 0 : 1;
}

int check_posting(t_outlet *x, t_object *r) {
    return connectcheck(x, r, true);
}

int check_quiet(t_outlet *x, t_object *r) {
    return connectcheck(x, r, false);
}

int connectone(t_outlet *x, t_object *r) {
    t_dll *c = dll_new(x->o_connections);
    if (!c) return 1;
    x->o_connections = c;
    c->d_receiver = r;
    // The method is looked up once, at connecting, and kept in the record; with no type there is
    // no single selector to look up.
    c->d_method = x->o_type ? egetfn(r, x->o_type) : nullptr;
    x->o_cache1 = x->o_cache2 = 0;
    outlet_lonerefresh(x);
    if (!inlet_isinlet(r)) return 0;
    auto *in = reinterpret_cast<t_inlet *>(r);
    t_dll *back = dll_new(in->i_incoming);
    if (!back) return 0;
    in->i_incoming = back;
    // disconnect later recognises this record by d_link, which ties it to its counterpart in the
    // outlet's list.
    back->d_link = c;
    back->d_outlet = x;
    return 0;
}

void report_notininlet(t_inlet *in) {
    postbug("disconnect: not in inlet");
    post("inlet:");
    for (t_dll *b = in->i_incoming; b; b = b->d_next)
        post(" %s", classname_of(b->d_outlet));
}

int disconnect(t_outlet *x, t_object *r) {
    x->o_cache1 = x->o_cache2 = 0;
    t_dll *c = find_receiver(x->o_connections, r);
    if (!c) {
        postbug("outlet_rm: wasn't in table");
        // Still 0, because a nonzero result would make chainapply stop before the remaining pairs.
        return 0;
    }
    if (inlet_isinlet(r)) {
        auto *in = reinterpret_cast<t_inlet *>(r);
        // Done while c still exists: the inlet's record is the one whose d_link points at c, so c
        // is freed last.
        t_dll *back = in->i_incoming;
        while (back && back->d_link != c)
            back = back->d_next;
        if (back)
            remove_record(&in->i_incoming, back);
        else
            report_notininlet(in);
    }
    remove_record(&x->o_connections, c);
    outlet_lonerefresh(x);
    return 0;
}

t_dll *find_outlet(t_dll *head, const t_outlet *x) {
    for (t_dll *c = head; c; c = c->d_next)
        if (c->d_outlet == x) return c;
    return nullptr;
}

// Disconnects every connection, head first; a record that outlet_rm cannot take out is freed
// here, so that the loop always ends.
void disconnect_all(t_outlet *x) {
    // outlet_rm enters the same regions again inside this lock. Holding them across the loop keeps
    // other threads that take this lock from changing the list between rounds.
    ConnectionsLock lock(x);
    while (t_dll *head = x->o_connections) {
        outlet_rm(x, head->d_receiver);
        if (x->o_connections == head) remove_record(&x->o_connections, head);
    }
    outlet_lonerefresh(x);
}

void outlet_free(t_outlet *x) {
    disconnect_all(x);
    t_object *owner = x->o_owner;
    if (!owner) return;
    // slot is the link leading to the current outlet, the owner's head or a predecessor's o_next,
    // so taking out the first one needs no case of its own.
    for (t_outlet **slot = &owner->o_outlet; *slot; slot = &(*slot)->o_next) {
        if (*slot == x) {
            *slot = x->o_next;
            return;
        }
    }
    postbug("outlet: %s: didn't find it", classname_of(owner));
}

// The outlet comes back outside the owner's chain; the two callers differ in the end at which they
// link it.
t_outlet *outlet_make(t_object *owner, t_symbol *type) {
    t_class *c = outlet_initclass();
    auto *x = c && owner ? static_cast<t_outlet *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->o_owner = owner;
    x->o_type = type;
    return x;
}

// Null when the owner has no scheduler. critical_enter takes null as the global region, so
// ConnectionsLock then enters that region twice and leaves it twice.
t_critical runlock_of(const t_outlet *x) {
    t_scheduler *s = scheduler_fromobject(x->o_owner);
    return s ? s->s_runlock : nullptr;
}

} // namespace

ConnectionsLock::ConnectionsLock(const t_outlet *x) : runlock_(runlock_of(x)) {
    // The run lock comes before the global region, and the destructor leaves them in reverse. Code
    // that takes both must keep this order, or two threads can wait on each other for good.
    critical_enter(runlock_);
    critical_enter(nullptr);
}

ConnectionsLock::~ConnectionsLock() {
    critical_exit(nullptr);
    critical_exit(runlock_);
}

void outlet_lonerefresh(t_outlet *x) {
    const t_dll *c = x->o_connections;
    // A second connection or a monitor on the only one rules the shortcut out, and the assignments
    // below then clear it.
    const bool lone = c && !c->d_next && !(c->d_flags & DLL_FLAG_MONITORED);
    char kind = kLoneNone;
    // Only int and float get a typed shortcut. A "list" outlet with one unmonitored receiver has
    // o_lone set, but kind kLoneNone and no method.
    if (lone && c->d_method && x->o_type) {
        if (x->o_type == syms().int_)
            kind = kLoneInt;
        else if (x->o_type == syms().float_)
            kind = kLoneFloat;
    }
    x->o_lonekind = kind;
    x->o_lone = lone ? c->d_receiver : nullptr;
    x->o_lonemethod = kind ? c->d_method : nullptr;
    t_outletrecord *record = outlet_record(x);
    __atomic_store_n(&record->lonekept, uintptr_t{0}, __ATOMIC_RELAXED);
}

t_class *outlet_initclass() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        // The size is that of t_outletrecord: with sizeof(t_outlet), the write to lonekept in
        // outlet_lonerefresh would land past the object.
        t_class *k = class_new("outlet", nullptr, as_method(outlet_free), sizeof(t_outletrecord),
                               nullptr, 0);
        if (!k) return k;
        // outlet_nth tests this mark and does not read o_outlet from an object of such a class.
        k->c_tiny = 1;
        class_addmethod(k, as_method(outlet_bang), "bang", 0);
        class_addmethod(k, as_method(outlet_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(outlet_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(outlet_list), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(outlet_anything), "anything", ATOM_LISTARGS, 0);
        class_register(syms().nobox, k);
        return k;
    });
}

bool outlet_isoutlet(const t_object *x) {
    return object_valid(x) && class_of(x) == outlet_initclass();
}

t_outlet *outlet_construct(t_object *owner, t_symbol *type) {
    t_outlet *x = outlet_make(owner, type);
    if (!x) return nullptr;
    // Links at the front: an owner that constructs A and then B has B at position 0 and A at 1.
    // outlet_append gives the opposite order.
    x->o_next = owner->o_outlet;
    owner->o_outlet = x;
    return x;
}

t_outlet *outlet_append(t_object *owner, t_symbol *, t_symbol *type) {
    t_outlet *x = outlet_make(owner, type);
    if (!x) return nullptr;
    t_outlet **slot = &owner->o_outlet;
    while (*slot)
        slot = &(*slot)->o_next;
    *slot = x;
    return x;
}

void outlet_delete(t_outlet *x) {
    if (!outlet_isoutlet(reinterpret_cast<t_object *>(x))) return;
    // The patcher frees the cords while the outlet is still whole; connections that remain are
    // dropped by outlet_free, which object_free runs.
    inlet_freepatchcords(x->o_owner, x);
    object_free(x);
}

t_atom_long outlet_count(t_object *x) {
    t_atom_long n = 0;
    for (t_outlet *o = outlet_nth(x, 0); o; o = o->o_next)
        ++n;
    return n;
}

t_outlet *outlet_nth(t_object *x, t_atom_long n) {
    t_class *c = class_of(x);
    // A tiny class or a negative n gives null, and so does a walk past the end: with 2 outlets, n
    // = 1 is the second and n = 2 is null.
    t_outlet *o = c && !c->c_tiny && n >= 0 ? x->o_outlet : nullptr;
    while (o && n-- > 0)
        o = o->o_next;
    return o;
}

short outlet_getindex(t_outlet *x) {
    short index = 0;
    for (t_outlet *o = x ? outlet_nth(x->o_owner, 0) : nullptr; o && o != x; o = o->o_next)
        ++index;
    return index;
}

short outlet_canadd(t_outlet *x, t_object *receiver) {
    if (!outlet_isoutlet(reinterpret_cast<t_object *>(x))) return 0;
    ConnectionsLock lock(x);
    // Runs the checking pass of outlet_add silently and turns the result round: 0 from chainapply,
    // no refusal, becomes 1.
    return chainapply(x, receiver, check_quiet) ? 0 : 1;
}

t_atom_long outlet_add(t_outlet *x, t_object *receiver) {
    if (!outlet_isoutlet(reinterpret_cast<t_object *>(x))) {
        postbug("chainapply");
        return 1;
    }
    ConnectionsLock lock(x);
    // The pairs are all checked before the first is connected, so a refusal at the third leaves
    // nothing made for the first two. The lock spans both passes, so the verdict still holds when
    // connecting.
    if (chainapply(x, receiver, check_posting)) return 1;
    chainapply(x, receiver, connectone);
    if (passthrough(x)) {
        // chainapply made records for the real pairs only, so the pass-through outlet gets its own
        // here. Later calls follow it when they reach this outlet as an inlet's i_target.
        if (t_dll *c = dll_new(x->o_connections)) {
            x->o_connections = c;
            c->d_receiver = receiver;
        }
    }
    if (t_inlet *in = passthrough_inlet(receiver)) {
        // Likewise x is noted as a feeder of the pass-through inlet, for chainapply and
        // outlet_notify to follow from an outlet whose o_source is this inlet.
        if (t_dll *c = dll_new(in->i_incoming)) {
            in->i_incoming = c;
            c->d_outlet = x;
        }
    }
    outlet_lonerefresh(x);
    return 0;
}

void outlet_rm(t_outlet *x, t_object *receiver) {
    if (!outlet_isoutlet(reinterpret_cast<t_object *>(x))) {
        postbug("chainapply");
        return;
    }
    ConnectionsLock lock(x);
    // Undoes outlet_add in the same two parts: the real pairs here, then the records that the
    // pass-through ends hold themselves.
    chainapply(x, receiver, disconnect);
    if (passthrough(x))
        if (t_dll *c = find_receiver(x->o_connections, receiver))
            remove_record(&x->o_connections, c);
    // outlet_add sets no d_link on this record, so it is found by its outlet.
    if (t_inlet *in = passthrough_inlet(receiver))
        if (t_dll *c = find_outlet(in->i_incoming, x)) remove_record(&in->i_incoming, c);
    outlet_lonerefresh(x);
}

t_atom_long outlet_isconnectedto(t_object *receiver, t_outlet *x) {
    if (!x) return 0;
    GlobalRegion region;
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        t_object *r = c->d_receiver;
        if (r == receiver) return 1;
        // The caller may name the receiving object instead of its inlet; either one matches.
        if (inlet_isinlet(r) && reinterpret_cast<t_inlet *>(r)->i_owner == receiver) return 1;
    }
    return 0;
}

void outlet_addmonitor(t_outlet *x, t_object *monitor, t_object *receiver, t_symbol *key,
                       t_atom_long flags) {
    if (!x) return;
    ConnectionsLock lock(x);
    t_dll *c = find_receiver(x->o_connections, receiver);
    if (!c) return;
    // Replaces the flags, whereas outlet_removemonitor clears just the bits it is given.
    c->d_flags = static_cast<t_atom_ulong>(flags);
    // An entry already under key is dropped so that the new monitor takes its place; the flag
    // keeps the monitor alive when the record is freed.
    object_obex_chuck(c, key);
    object_obex_storeflags(c, key, monitor, kMonitorNotOwned);
    outlet_lonerefresh(x);
}

void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, t_atom_long flags) {
    if (!x) return;
    ConnectionsLock lock(x);
    t_dll *c = find_receiver(x->o_connections, receiver);
    if (!c) return;
    c->d_flags &= ~static_cast<t_atom_ulong>(flags);
    object_obex_chuck(c, key);
    // The shortcut can come back here, provided the monitored bit is now clear and this is the
    // sole connection.
    outlet_lonerefresh(x);
}

void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *s, void *a1, void *a2) {
    if (!x || !classname) return;
    GlobalRegion region;
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        if (!inlet_isinlet(c->d_receiver)) continue;
        t_object *owner = reinterpret_cast<t_inlet *>(c->d_receiver)->i_owner;
        if (object_classname_compare(owner, classname)) object_method(owner, s, a1, a2);
    }
}

void outlet_notify(t_outlet *x) {
    if (!x) return;
    GlobalRegion region;
    // A pass-through outlet hands the call to its feeders, through several levels if need be, so
    // "userconnect" goes to the owners of the real outlets and not to its own.
    if (x->o_source) {
        for (t_dll *c = x->o_source->i_incoming; c; c = c->d_next)
            outlet_notify(c->d_outlet);
        return;
    }
    method m = x->o_owner ? egetfn(x->o_owner, syms().userconnect) : as_method(method_false);
    if (m != as_method(method_false)) method_as<userconnect_fn>(m)(x->o_owner, x);
}
