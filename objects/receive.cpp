// receive: the receiving end of a named bus, connected to the peer of its scheduler; an unnamed
// one waits for "set".

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/objects_init.h"
#include "objects/oldclass.h"
#include "objects/through.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Puts its outlet on a named bus, so that what is sent to the name comes out there. The bus is
// taken with through_getbus and given back with through_release, and the outlet is added and
// removed in between. A "set" message goes through receive_set to setname, directly on the main
// thread and deferred from any other.
struct t_receive {
    t_object ob;
    t_through *bus; // null while unnamed
    t_scheduler *sched;
    char unnamed;
    t_outlet *out;
};

t_class *g_class = nullptr;

// Also the class's free function. Clearing bus makes a second call harmless, and the outlet is
// taken off before the bus is released, so the bus is not used after it was given back.
void detach(t_receive *x) {
    if (!x->bus) return;
    through_remove(x->sched, x->bus, reinterpret_cast<t_object *>(x->out));
    through_release(x->bus);
    x->bus = nullptr;
}

void setname(t_receive *x, t_symbol *name) {
    // Setting the current name again leaves the connection untouched.
    if (x->bus && x->bus->name == name) return;
    if (name == builtin_symbols().empty) {
        detach(x);
        return;
    }
    // The new bus is obtained before the old one is let go, so if none can be had the receive
    // stays on its present bus.
    t_through *bus = through_getbus(name);
    if (!bus) return;
    detach(x);
    x->bus = bus;
    through_add(x->sched, bus, reinterpret_cast<t_object *>(x->out));
}

// Takes the selector and atom form in which defer_low calls it, and unpacks the name for setname.
void setname_deferred(t_receive *x, t_symbol *, short argc, t_atom *argv) {
    setname(x, argc > 0 ? atom_getsym(argv) : builtin_symbols().empty);
}

// Connections change on the main thread only.
void receive_set(t_receive *x, t_symbol *name) {
    if (systhread_ismainthread()) {
        setname(x, name);
        return;
    }
    t_atom a;
    atom_setsym(&a, name);
    defer_low(x, as_method(setname_deferred), nullptr, 1, &a);
}

void receive_assist(t_receive *x, void *, t_atom_long io, t_atom_long, char *text) {
    // The name is read from the bus itself, so the text follows later "set" messages and not the
    // creation argument.
    const char *name = x->bus ? x->bus->name->s_name : nullptr;
    if (io == 1)
        oldclass_assistf(text, "set Changes Receive Source (currently %s)",
                         name ? name : "not assigned");
    else
        oldclass_assistf(text, "Message Received from send %s", name ? name : "");
}

void *receive_nothing(t_receive *) {
    return nullptr;
}

} // namespace

void receive_initclass() {
    if (g_class) return;
    t_class *c = class_new("receive", as_method(receive_new), as_method(detach),
                           static_cast<t_atom_long>(sizeof(t_receive)), nullptr, ATOM_SYM_OPT, 0);
    if (!c) return;
    class_addmethod(c, as_method(receive_nothing), "dblclick", ATOM_CCALL, 0);
    oldclass_methodlabel(c, "dblclick", THROUGH_DBLCLICK_LABEL);
    class_addmethod(c, as_method(receive_set), "set", ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(receive_assist), "assist", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    g_class = c;
}

void *receive_new(t_symbol *name) {
    receive_initclass();
    auto *x = g_class ? static_cast<t_receive *>(object_alloc(g_class)) : nullptr;
    if (!x) return nullptr;
    bool unnamed = !name || name == builtin_symbols().empty;
    if (!unnamed && !(x->bus = through_getbus(name))) {
        // Here bus is still null, so freeing the object finds nothing to detach.
        object_free(x);
        return nullptr;
    }
    // The flag belongs to the class, which all receives share, so it is set again for each object:
    // no inlet with a name, an inlet for "set" without one.
    g_class->c_noinlet = unnamed ? 0 : 1;
    x->out = outlet_new(x, nullptr);
    x->unnamed = unnamed ? 1 : 0;
    if (!unnamed) {
        x->sched = scheduler_fromobject(&x->ob);
        // The bus is given the outlet itself, so this can only come after outlet_new.
        through_add(x->sched, x->bus, reinterpret_cast<t_object *>(x->out));
    }
    return x;
}
