// error: an object that, while listening, outputs every object error as a message.
#include <cmath>

#include "objects/creators.h"
#include "objects/errorbroadcast.h"
#include "objects/oldclass.h"
#include "runtime/host/nativecall.h"
#include "vek_inout.h"

namespace {

// The listening field is 1 exactly while the object has its one entry among the error subscribers,
// so it is changed only together with that entry.
struct t_errorobj {
    t_object ob;
    t_atom_long listening;
    t_outlet *out;
};

t_oldclass g_class = nullptr;

void errorobj_listen(t_errorobj *x, t_atom_long on) {
    on = on ? 1 : 0;
    // The subscriber list accepts duplicates: a second 1 would make each error come out twice, and
    // the single unsubscribe in errorobj_free would leave a pointer to a freed object behind.
    if (on == x->listening) return;
    x->listening = on;
    if (on)
        error_subscribe(&x->ob);
    else
        error_unsubscribe(&x->ob);
}

// As an integer: truncated, and NaN or a value out of range is -2^31, so it listens.
void errorobj_float(t_errorobj *x, double f) {
    errorobj_listen(x, std::isnan(f) || std::trunc(f) != 0.0);
}

// Reached through error_broadcast, which sends the selector "error" with the poster's name and the
// words as atoms; they leave the outlet unchanged. Errors posted on this thread during that output
// are not relayed again.
void errorobj_error(t_errorobj *x, t_symbol *s, short argc, t_atom *argv) {
    outlet_anything(x->out, s, argc, argv);
}

void errorobj_assist(t_errorobj *, void *, t_atom_long io, t_atom_long, char *text) {
    oldclass_assist(text, io == 1 ? " 1 Turns Error Listening On, 0 Turns It Off"
                                  : " Error Message Output");
}

void errorobj_free(t_errorobj *x) {
    if (x->listening) error_unsubscribe(&x->ob);
}

void add_methods() {
    addint(as_method(errorobj_listen));
    addfloat(as_method(errorobj_float));
    addmess(as_method(errorobj_error), "error", ATOM_LISTARGS, 0);
    addmess(as_method(errorobj_assist), "assist", ATOM_CCALL, 0);
}

} // namespace

void *error_new(t_atom_long listen) {
    static const OldClassDef def{"error",    as_method(error_new),     ATOM_LONG_OPT,
                                 0,          as_method(errorobj_free), sizeof(t_errorobj),
                                 add_methods};
    auto *x = reinterpret_cast<t_errorobj *>(oldclass_new(&g_class, def));
    if (!x) return nullptr;
    x->out = outlet_new(x, nullptr);
    // Subscribing comes last because an error may arrive as soon as the object is listed, and
    // errorobj_error needs the outlet by then.
    errorobj_listen(x, listen);
    return x;
}
