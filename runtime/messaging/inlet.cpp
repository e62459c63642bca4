// inlets: the inlet class and its typed forwarding, an owner's inlet chain with the extras its
// first inlet holds, and the default list and float handling of receiving objects.
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

#include "runtime/core/atom_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/obex_holder_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

// An owner's chain can begin with an object of another class, the extras placeholder, and the code
// below reads its i_next and i_extras through a t_inlet pointer. Equal offsets are what make those
// reads land on the right fields, so a field moved in one struct has to move in the other.
static_assert(offsetof(t_inlet, i_target) == offsetof(t_obex_holder, h_target) &&
                  offsetof(t_inlet, i_next) == offsetof(t_obex_holder, h_next) &&
                  offsetof(t_inlet, i_extras) == offsetof(t_obex_holder, h_extras),
              "an inlet is an extras holder");

namespace {

// Symbols are interned by gensym, so the handlers compare an inlet's type with these by pointer
// instead of by text.
struct Syms {
    t_symbol *bang = gensym("bang");
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *fixfix = gensym("fixfix");
    t_symbol *list = gensym("list");
    t_symbol *anything = gensym("anything");
    t_symbol *checkin = gensym("checkin");
    t_symbol *container = gensym("obex_container");
    t_symbol *patcher = gensym("#P");
    t_symbol *box = gensym("#B");
    t_symbol *freelines = gensym("freelinesconnectedto");
    t_symbol *nobox = gensym("nobox");
};

// Built on the first call rather than at program start, so gensym runs only when an inlet function
// first needs a symbol.
const Syms &syms() {
    static const Syms s;
    return s;
}

// The object's method for s, found by a scan of its class's table; a missing one is reported
// as getfn reports it, which also gives the do-nothing method.
method method_of(t_object *x, t_symbol *s) {
    t_messlist *e = class_lookup(class_of(x), s);
    return e ? e->m_fun : getfn(x, s);
}

const char *classname_of(void *x) {
    return object_classname(x)->s_name;
}

// The owner's chain; tiny objects have none.
t_inlet *chain_of(t_object *owner) {
    // The tiny flag is tested before o_inlet is read, because a tiny object has no such field to
    // read.
    t_class *c = class_of(owner);
    return c && !c->c_tiny ? owner->o_inlet : nullptr;
}

bool is_placeholder(t_inlet *first) {
    return first && object_classname_compare(first, syms().container);
}

// The first real inlet of the owner: null when it holds only the extras placeholder.
t_inlet *first_inlet(t_object *owner) {
    t_inlet *first = chain_of(owner);
    return is_placeholder(first) ? nullptr : first;
}

// An inlet without a type looks up the target's method at each message; a typed one calls
// i_method, resolved when the inlet was made, and only for a message that fits its type. The other
// handlers follow the same pattern, and errors are posted in the owner's name.
void inlet_bang(t_inlet *x) {
    t_symbol *t = x->i_type;
    if (!t)
        method_as<bang_fn>(method_of(x->i_target, syms().bang))(x->i_target);
    else if (t == syms().bang)
        method_as<bang_fn>(x->i_method)(x->i_target);
    else
        object_error(x->i_owner, "inlet: bang: wrong message %s", t->s_name);
}

void inlet_fixfix(t_inlet *x, t_atom_long a, t_atom_long b) {
    t_symbol *t = x->i_type;
    if (!t)
        method_as<fixfix_fn>(method_of(x->i_target, syms().fixfix))(x->i_target, a, b);
    else if (t == syms().fixfix)
        method_as<fixfix_fn>(x->i_method)(x->i_target, a, b);
    else
        object_error(x->i_owner, "inlet: fixfix: wrong message or type %s", t->s_name);
}

// typedmess to the target, refusing a count its 16 bits cannot hold.
void inlet_typedmess(t_inlet *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    // A count of 32767 still fits; 40000 atoms are refused whole with an error instead of arriving
    // cut or negative.
    std::optional<short> count = narrow_checked<short>(argc);
    if (count)
        typedmess(x->i_target, s, *count, argv);
    else
        object_error(x->i_owner, "message too long (\"%s\")", s->s_name);
}

// The incoming selector is ignored: the target sees "list" whichever way the inlet is typed.
void inlet_list(t_inlet *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_symbol *t = x->i_type;
    if (!t)
        inlet_typedmess(x, syms().list, argc, argv);
    else if (t == syms().list)
        method_as<list_fn>(x->i_method)(x->i_target, syms().list, argc, argv);
    else
        object_error(x->i_owner, "inlet: list: wrong message or type");
}

// A typed inlet lets through just the selector equal to its type, so the method resolved for that
// type never receives a different message.
void inlet_anything(t_inlet *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    t_symbol *t = x->i_type;
    if (!t)
        inlet_typedmess(x, s, argc, argv);
    else if (s == t)
        method_as<list_fn>(x->i_method)(x->i_target, s, argc, argv);
    else
        object_error(x->i_owner, "inlet: wrong message or type");
}

// Unlinks x from its owner's chain; the first inlet takes the owner's extras with it.
void inlet_free(t_inlet *x) {
    t_object *owner = x->i_owner;
    if (!owner) return;
    if (owner->o_inlet == x) {
        // Extras still attached here are freed for good, while x is still the head they hang from.
        // Code that wants to keep them has to empty i_extras before object_free, as inlet_delete
        // does.
        if (x->i_extras) object_obex_free(owner);
        owner->o_inlet = x->i_next;
        return;
    }
    for (t_inlet *p = owner->o_inlet; p; p = p->i_next) {
        if (p->i_next == x) {
            p->i_next = x->i_next;
            return;
        }
    }
    postbug("inlet: %s: didn't find it", classname_of(owner));
}

// Makes an inlet that is not yet in any chain; the caller links it. The selector is resolved once,
// against the target given here, and a null selector leaves a do-nothing method in i_method. Null
// for a null owner or when allocation fails.
t_inlet *inlet_make(t_object *owner, t_object *target, t_symbol *type, t_symbol *selector) {
    t_class *c = inlet_initclass();
    auto *x = c && owner ? static_cast<t_inlet *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->i_target = target;
    x->i_owner = owner;
    x->i_type = type;
    x->i_method = selector ? getfn(target, selector) : as_method(method_false);
    return x;
}

// Takes the extras from the owner's first inlet; an extras placeholder is freed (it unlinks
// itself from the head of the chain).
struct hashtab *take_extras(t_object *owner) {
    t_inlet *first = owner->o_inlet;
    if (!first) return nullptr;
    // The field is emptied before the placeholder is freed, so the table outlives its holder and
    // the caller must attach it to the new head.
    struct hashtab *extras = std::exchange(first->i_extras, nullptr);
    if (is_placeholder(first)) object_free(first);
    return extras;
}

} // namespace

t_class *inlet_initclass() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k =
            class_new("inlet", nullptr, as_method(inlet_free), sizeof(t_inlet), nullptr, 0);
        if (!k) return k;
        // Being tiny, an inlet has no inlet chain of its own, and chain_of answers null for it.
        k->c_tiny = 1;
        class_addmethod(k, as_method(inlet_bang), "bang", 0);
        class_addmethod(k, as_method(inlet_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(inlet_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(inlet_fixfix), "fixfix", ATOM_LONG, ATOM_LONG, 0);
        class_addmethod(k, as_method(inlet_list), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(inlet_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(inlet_checkin), "checkin", ATOM_CCALL, 0);
        class_register(syms().nobox, k);
        return k;
    });
}

bool inlet_isinlet(const t_object *x) {
    return object_valid(x) && class_of(x) == inlet_initclass();
}

// A float inlet accepts an int too: 3 reaches its method as 3.0. stdlist calls this directly,
// without a message lookup.
void inlet_int(t_inlet *x, t_atom_long n) {
    t_symbol *t = x->i_type;
    if (!t)
        method_as<int_fn>(method_of(x->i_target, syms().int_))(x->i_target, n);
    else if (t == syms().int_)
        method_as<int_fn>(x->i_method)(x->i_target, n);
    else if (t == syms().float_)
        method_as<float_fn>(x->i_method)(x->i_target, static_cast<double>(n));
    else
        object_error(x->i_owner, "inlet: int: wrong message or type %s", t->s_name);
}

// The mirror of inlet_int: an int inlet receives the value through atom_truncate, since its method
// takes an integer argument.
void inlet_float(t_inlet *x, double f) {
    t_symbol *t = x->i_type;
    if (!t)
        method_as<float_fn>(method_of(x->i_target, syms().float_))(x->i_target, f);
    else if (t == syms().float_)
        method_as<float_fn>(x->i_method)(x->i_target, f);
    else if (t == syms().int_)
        method_as<int_fn>(x->i_method)(x->i_target, atom_truncate(f));
    else
        object_error(x->i_owner, "inlet: float: wrong message or type %s", t->s_name);
}

// Both pointers start as null, so an owner with no patcher or no box recorded in its extras is
// left alone.
void inlet_freepatchcords(t_object *owner, void *io) {
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    object_obex_lookup(owner, syms().patcher, &patcher);
    object_obex_lookup(owner, syms().box, &box);
    if (patcher && box) object_method(patcher, syms().freelines, box, nullptr, io);
}

// Puts the new inlet at the front: making A and then B gives the chain B, A.
t_inlet *inlet_construct(t_symbol *selector, t_object *owner, t_object *target, t_symbol *type) {
    t_inlet *x = inlet_make(owner, target, type, selector);
    if (!x) return nullptr;
    // The extras must move before i_next is set. Taking them may free a placeholder at the head,
    // which changes owner->o_inlet, and a link read earlier would point to the freed object.
    x->i_extras = take_extras(owner);
    x->i_next = owner->o_inlet;
    owner->o_inlet = x;
    return x;
}

// Puts the new inlet at the end, so inlets keep the order in which they are appended. A real inlet
// at the head keeps the extras; only a placeholder has to give them up.
t_inlet *inlet_append(t_object *owner, t_object *target, t_symbol *type, t_symbol *selector) {
    t_inlet *x = inlet_make(owner, target, type, selector);
    if (!x) return nullptr;
    if (is_placeholder(owner->o_inlet)) {
        // The placeholder's later inlets, if any, stay: the first of them holds the extras.
        if (owner->o_inlet->i_next)
            error("%s: inlet obex_container should be only inlet, but is not", classname_of(owner));
        // By now the placeholder has left the chain, so o_inlet is either its successor or null;
        // in the second case x is about to become the head and takes the extras.
        struct hashtab *extras = take_extras(owner);
        (owner->o_inlet ? owner->o_inlet : x)->i_extras = extras;
    }
    // Walking the address of the link rather than the inlet lets an empty chain and a filled one
    // share the same final store.
    t_inlet **slot = &owner->o_inlet;
    while (*slot)
        slot = &(*slot)->i_next;
    *slot = x;
    return x;
}

void inlet_delete(t_inlet *x) {
    if (!inlet_isinlet(reinterpret_cast<t_object *>(x))) return;
    t_object *owner = x->i_owner;
    // The cords go first, while x is still a live inlet that the patcher can be given.
    inlet_freepatchcords(owner, x);
    // Extras are taken off x because inlet_free would otherwise free them with it. Only the head
    // holds them, so they pass to the next inlet, which becomes the head; next is read before x is
    // freed.
    struct hashtab *extras = std::exchange(x->i_extras, nullptr);
    t_inlet *next = x->i_next;
    if (extras && next) next->i_extras = extras;
    object_free(x);
    if (extras && !next) object_obex_set(owner, extras); // an extras placeholder takes them
}

// The target is returned even when x is null, in which case nothing is changed.
t_object *inlet_to(t_inlet *x, t_object *target) {
    if (x) x->i_target = target;
    return target;
}

t_atom_long inlet_count(t_object *x) {
    t_class *c = class_of(x);
    t_inlet *first = chain_of(x);
    if (!c || is_placeholder(first)) return 0;
    // The object itself counts as its leftmost inlet unless its class sets c_noinlet: a chain of
    // two gives 3, or 2 with the flag.
    t_atom_long n = c->c_noinlet ? 0 : 1;
    for (t_inlet *i = first; i; i = i->i_next)
        ++n;
    return n;
}

// Inlet 0 is the object itself, merely cast, so its t_inlet fields must not be read; inlet_isinlet
// tells the two apart. Chain inlets count from 1: for n = 2 the loop steps once and stops at the
// second. Past the end the result is null.
t_inlet *inlet_nth(t_object *x, t_atom_long n) {
    t_inlet *first = chain_of(x);
    if (!x || n < 0 || is_placeholder(first)) return nullptr;
    if (n == 0) return reinterpret_cast<t_inlet *>(x);
    t_inlet *i = first;
    while (i && --n > 0)
        i = i->i_next;
    return i;
}

// Answers 0 when the inlet takes the type and 1 when it does not. Int and float stand in for each
// other, so an int sent to a float inlet gives 0, while a bang sent to an int inlet gives 1.
t_atom_long inlet_checkin(t_inlet *x, t_symbol *type) {
    const Syms &k = syms();
    t_symbol *mine = x->i_type;
    if (!mine || mine == type) return 0;
    if (type == k.int_ && mine == k.float_) return 0;
    if (type == k.float_ && mine == k.int_) return 0;
    if (type == k.list && (mine == k.int_ || mine == k.float_)) return 0;
    return 1;
}

void stdlist(t_object *x, t_symbol *s, short argc, t_atom *argv) {
    if (argc <= 0 || !argv) return;
    t_class *c = class_of(x);
    t_messlist *e = class_lookup(c, syms().list);
    // An object with its own list method gets the whole list under the selector s; without a class
    // or with a tiny one there is no chain to spread it over, so getfn supplies the method.
    if (e || !c || c->c_tiny) {
        method_as<list_fn>(e ? e->m_fun : getfn(x, syms().list))(x, s, argc, argv);
        return;
    }
    // Spreads the atoms over the inlets: for 5 2.5 7, 2.5 goes to the first chain inlet and 7 to
    // the second. Atoms beyond the last inlet are dropped, and an atom that is no number leaves
    // its inlet untouched.
    t_inlet *in = first_inlet(x);
    for (short i = 1; i < argc && in; ++i, in = in->i_next) {
        if (argv[i].a_type == ATOM_LONG) inlet_int(in, argv[i].a_value.w_long);
        if (argv[i].a_type == ATOM_FLOAT) inlet_float(in, argv[i].a_value.w_float);
    }
    // The first atom goes last, so the object's own int or float method runs after the other
    // inlets have their values. A first atom of another type calls nothing.
    if (argv[0].a_type == ATOM_LONG)
        method_as<int_fn>(method_of(x, syms().int_))(x, argv[0].a_value.w_long);
    else if (argv[0].a_type == ATOM_FLOAT)
        method_as<float_fn>(method_of(x, syms().float_))(x, argv[0].a_value.w_float);
}

// A float handler built on the object's int method, which therefore sees only whole values.
void stdfloat(t_object *x, double f) {
    method_as<int_fn>(egetfn(x, syms().int_))(x, atom_truncate(f));
}
