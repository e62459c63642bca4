// proxy inlets: the proxy class, which passes every message to its owner with the inlet number
// published per thread and, when asked, in a long inside the owner.
#include <atomic>
#include <utility>

#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/runtime_init.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_proxy.h"
#include "vek_symbol.h"

namespace {

// Passes messages from an extra inlet to the object that owns it, and lets the owner ask which
// inlet they came through. A new proxy looks up the owner's bang, int, float and list methods once
// and calls them directly; other messages go through a general send. Each handler holds a Passing
// object during the call, which publishes the proxy and its number for the thread. The owner calls
// proxy_getinlet from inside its method to read them. Owner and location are kept as plain
// pointers, so both must outlive the proxy's use.
struct Syms {
    t_symbol *bang = gensym("bang");
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *list = gensym("list");
    t_symbol *nobox = gensym("nobox");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

// The proxy passing a message on this thread now, and its number; constant initialised, so
// reached without a call.
[[gnu::tls_model("initial-exec")]] thread_local t_proxy *t_current = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local t_atom_long t_number = 0;

// Publishes the proxy's number for the length of one message and restores what was there.
class Passing {
  public:
    // Members are set in the order they are declared, so the old location is read before the body
    // overwrites it. If proxy 2 passes a message while proxy 1's is running, the number is 2
    // inside and 1 again afterwards.
    explicit Passing(t_proxy *x)
        : x_(x), location_(x->p_location ? *x->p_location : 0), proxy_(std::exchange(t_current, x)),
          number_(std::exchange(t_number, x->p_number)) {
        if (x->p_location) *x->p_location = x->p_number;
    }
    ~Passing() {
        t_current = proxy_;
        t_number = number_;
        // The proxy is read here after the owner's method has returned, so it must stay alive
        // until its message ends.
        if (x_->p_location) *x_->p_location = location_;
    }
    // A copy would restore the saved values a second time.
    Passing(const Passing &) = delete;
    Passing &operator=(const Passing &) = delete;

  private:
    t_proxy *x_;
    t_atom_long location_;
    t_proxy *proxy_;
    t_atom_long number_;
};

// The owner's own method for s, without the "anything" fallback; a corrupt owner gets the
// do-nothing method.
method owner_method(t_object *owner, t_symbol *s) {
    if (!object_valid(owner)) {
        postbug("zgetfn (%s): corrupt object", s->s_name);
        return as_method(method_false);
    }
    t_messlist *e = class_lookup(class_of(owner), s);
    // A null result makes proxy_bang, proxy_int and proxy_float report an error, while proxy_list
    // falls back to a general send.
    return e ? e->m_fun : nullptr;
}

void misses(t_proxy *x, t_symbol *s) {
    // Names the owner's class and not the proxy, since the owner is the object the user sees.
    error("%s doesn't understand \"%s\"", object_classname(x->p_owner)->s_name, s->s_name);
}

void proxy_bang(t_proxy *x) {
    Passing p(x);
    if (x->p_bang)
        method_as<bang_fn>(x->p_bang)(x->p_owner);
    else
        misses(x, syms().bang);
}

void proxy_int(t_proxy *x, t_atom_long n) {
    Passing p(x);
    if (x->p_int)
        method_as<int_fn>(x->p_int)(x->p_owner, n);
    else
        misses(x, syms().int_);
}

void proxy_float(t_proxy *x, double f) {
    Passing p(x);
    if (x->p_float)
        method_as<float_fn>(x->p_float)(x->p_owner, f);
    else
        misses(x, syms().float_);
}

void proxy_list(t_proxy *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    Passing p(x);
    // A missing list method is not yet an error: the message is handed on with its own selector.
    if (x->p_list)
        method_as<list_fn>(x->p_list)(x->p_owner, s, argc, argv);
    else
        typedmess_checked(x->p_owner, s, argc, argv);
}

void proxy_anything(t_proxy *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    Passing p(x);
    // With a map set, the owner gets one fixed message with the real selector as first argument.
    // If the map is "route", then "set 5" calls route with set and the single atom 5.
    if (x->p_anythingmap)
        object_method(x->p_owner, x->p_anythingmap, s, argc, argv);
    else
        typedmess_checked(x->p_owner, s, argc, argv);
}

void proxy_anythingmap(t_proxy *x, t_symbol *s) {
    // A null symbol turns the mapping off again.
    x->p_anythingmap = s;
}

// Freeing a proxy deletes no inlet here; proxy_delete does that beforehand.
void proxy_free(t_proxy *) {}

t_class *proxy_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k =
            class_new("proxy", nullptr, as_method(proxy_free), sizeof(t_proxy), nullptr, 0);
        // A null class is handed back, and proxy_make then makes no proxy.
        if (!k) return k;
        class_addmethod(k, as_method(proxy_bang), "bang", 0);
        class_addmethod(k, as_method(proxy_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(proxy_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(proxy_list), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(proxy_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(proxy_anythingmap), "anythingmap", ATOM_CCALL, 0);
        // Registered after its methods are added, so the class is complete when it can be found by
        // name.
        class_register(syms().nobox, k);
        return k;
    });
}

t_proxy *proxy_make(t_object *owner, t_atom_long number, t_atom_long *location) {
    t_class *c = proxy_class();
    auto *x = c && owner ? static_cast<t_proxy *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->p_location = location;
    x->p_owner = owner;
    x->p_number = number;
    // These four are fixed now, so a method the owner's class gains later is not used by this
    // proxy.
    x->p_int = owner_method(owner, syms().int_);
    x->p_bang = owner_method(owner, syms().bang);
    x->p_float = owner_method(owner, syms().float_);
    x->p_list = owner_method(owner, syms().list);
    x->p_anythingmap = nullptr;
    x->p_inlet = nullptr;
    // Reads as inlet 0 until a proxy passes a message.
    if (location) *location = 0;
    return x;
}

// Gives the new proxy the inlet made for it; without one the proxy is freed.
t_proxy *proxy_attach(t_proxy *x, t_inlet *inlet) {
    if (!x) return nullptr;
    if (!inlet) {
        object_free(x);
        return nullptr;
    }
    x->p_inlet = inlet;
    return x;
}

} // namespace

void proxy_init() {
    proxy_class();
    // Puts the function's address on a symbol, so code can reach it by name without linking to it.
    gensym("__proxy_getinlet__")->s_thing = reinterpret_cast<t_object *>(proxy_getinlet);
}

t_proxy *proxy_new(t_object *owner, t_atom_long number, t_atom_long *location) {
    t_proxy *x = proxy_make(owner, number, location);
    // The inlet's target is the proxy's own object, which is how messages come here first.
    return proxy_attach(x, x ? inlet_construct(nullptr, owner, &x->p_ob, nullptr) : nullptr);
}

t_proxy *proxy_append(t_object *owner, t_atom_long number, t_atom_long *location) {
    t_proxy *x = proxy_make(owner, number, location);
    return proxy_attach(x, x ? inlet_append(owner, &x->p_ob, nullptr, nullptr) : nullptr);
}

t_proxy *proxy_new_forinlet(t_object *owner, t_atom_long number, t_atom_long *location,
                            t_inlet *inlet) {
    t_proxy *x = proxy_make(owner, number, location);
    // Accepts a null inlet and still returns the proxy, whereas proxy_new frees a proxy left
    // without one.
    return x ? proxy_setinletptr(x, inlet) : nullptr;
}

t_proxy *proxy_setinletptr(t_proxy *x, t_inlet *inlet) {
    if (!x) return x;
    // The former inlet is pointed back at the owner, so it stays usable and no longer leads to
    // this proxy.
    if (x->p_inlet) inlet_to(x->p_inlet, x->p_owner);
    x->p_inlet = inlet;
    if (inlet) inlet_to(inlet, &x->p_ob);
    return x;
}

void proxy_delete(t_proxy *x) {
    if (!x) return;
    // The inlet goes first because it still targets the proxy.
    if (x->p_inlet) inlet_delete(x->p_inlet);
    object_free(x);
}

t_atom_long proxy_getinlet(t_object *owner) {
    t_proxy *current = t_current;
    // With no proxy passing a message, the answer is inlet 0.
    if (!current || !owner) return 0;
    // The commonest case: the proxy's own inlet, of the asking owner.
    t_inlet *mine = current->p_inlet;
    if (mine && mine->i_owner == owner && mine->i_target == &current->p_ob) return t_number;
    if (!object_valid(owner) || class_of(owner)->c_tiny) return 0;
    // Finds an inlet that targets the proxy though it is not the one recorded in it. Another
    // object called during the owner's method has no such inlet and gets 0, not the owner's
    // number.
    for (t_inlet *i = owner->o_inlet; i; i = i->i_next)
        if (i->i_target == &current->p_ob) return t_number;
    return 0;
}
