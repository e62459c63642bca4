// value: one message shared by every value object of a name, kept in the name's bus.
#include <algorithm>

#include "objects/builtinsymbols.h"
#include "runtime/host/narrow.h"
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
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps one message per name in a shared bus, where each value object of that name can replace it
// or send it out. The int, float, symbol, list and anything methods end in store, which writes the
// bus and sends nothing; value_bang reads the bus and sends from the outlet of the object that was
// banged. value_new must find the bus before anything is stored, and value_free gives it back. The
// class is made on first need and kept in g_class.
struct t_value {
    t_object ob;
    t_through *bus;
    t_outlet *out;
};

t_class *g_class = nullptr;

// Replaces the shared value by the selector (when given) followed by the atoms.
void store(t_value *x, t_symbol *s, t_atom_long argc, const t_atom *argv) {
    t_through *bus = x->bus;
    t_atom_long n = std::max<t_atom_long>(argc, 0) + (s ? 1 : 0);
    // A message of the same length overwrites the old block in place. Another length gets a new
    // block, and the count follows the block, so a failed allocation leaves an empty value and not
    // a count without memory.
    if (n != bus->valuecount) {
        if (bus->valuecount) sysmem_freeptr(bus->value);
        bus->value = n ? static_cast<t_atom *>(sysmem_newptr(n * sizeof(t_atom))) : nullptr;
        bus->valuecount = bus->value ? n : 0;
        if (!bus->value) return;
    }
    t_atom *to = bus->value;
    if (s) atom_setsym(to++, s);
    std::copy(argv, argv + std::max<t_atom_long>(argc, 0), to);
}

void value_bang(t_value *x) {
    t_atom_long n = x->bus->valuecount;
    t_atom *v = x->bus->value;
    // With an empty value this is -1, which the next line returns on before it is used.
    auto rest = narrow_clamped<short>(n - 1);
    if (n == 0) return;
    // A lone number goes out as int or float, and a leading symbol becomes the selector: "foo 1 2"
    // leaves as message foo with two atoms, while "1 2" leaves as a list.
    if (n == 1 && v->a_type == ATOM_LONG)
        outlet_int(x->out, atom_getlong(v));
    else if (n == 1 && v->a_type == ATOM_FLOAT)
        outlet_float(x->out, atom_getfloat(v));
    else if (v->a_type == ATOM_SYM)
        outlet_anything(x->out, atom_getsym(v), rest, n > 1 ? v + 1 : nullptr);
    else if (n > 1)
        outlet_list(x->out, builtin_symbols().list, narrow_clamped<short>(n), v);
}

void value_int(t_value *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    store(x, nullptr, 1, &a);
}

void value_float(t_value *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    store(x, nullptr, 1, &a);
}

// Stored as two atoms, the selector "symbol" and then s, so a later bang sends "symbol foo" and
// not the bare message "foo".
void value_symbol(t_value *x, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    store(x, builtin_symbols().symbol, 1, &a);
}

void value_list(t_value *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    store(x, nullptr, argc, argv);
}

void value_anything(t_value *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    store(x, s, argc, argv);
}

void value_assist(t_value *x, void *, t_atom_long io, t_atom_long, char *text) {
    if (io == 1)
        oldclass_assist(text, "int or float Sets Value, bang Causes Output");
    else
        oldclass_assistf(text, "Value Shared by All value %s Objects", x->bus->name->s_name);
}

void *value_nothing(t_value *) {
    return nullptr;
}

void value_free(t_value *x) {
    // The bus is null when value_new frees an object whose bus could not be had.
    if (x->bus) through_release(x->bus);
}

} // namespace

void value_initclass() {
    if (g_class) return;
    t_class *c = class_new("value", as_method(value_new), as_method(value_free),
                           static_cast<t_atom_long>(sizeof(t_value)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_addmethod(c, as_method(value_bang), "bang", 0);
    class_addmethod(c, as_method(value_int), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(value_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(value_symbol), "symbol", ATOM_SYM, 0);
    class_addmethod(c, as_method(value_list), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(value_anything), "anything", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(value_nothing), "dblclick", ATOM_CCALL, 0);
    class_addmethod(c, as_method(value_assist), "assist", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    g_class = c;
}

void *value_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYM) {
        object_error(gensym("#B")->s_thing, "value: new: missing or bad arguments");
        return nullptr;
    }
    value_initclass();
    auto *x = g_class ? static_cast<t_value *>(object_alloc(g_class)) : nullptr;
    if (!x) return nullptr;
    if (!(x->bus = through_getbus(atom_getsym(argv)))) {
        object_free(x);
        return nullptr;
    }
    x->out = outlet_new(x, nullptr);
    // Atoms after the name replace the shared value at once, also for objects that already use the
    // name; "value foo" alone leaves it as it was.
    if (argc > 1) store(x, nullptr, static_cast<t_atom_long>(argc - 1), argv + 1);
    return x;
}
