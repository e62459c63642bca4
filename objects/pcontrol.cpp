// pcontrol: window and loading commands for the patcher boxes its outlet is connected to, each
// done later on the main thread.
#include <cstdio>
#include <initializer_list>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "objects/pcontrol.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_loading.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

// Turns incoming messages into window commands sent out of one outlet, and into requests to load a
// patcher or open a help patcher. The methods for these messages do none of the work themselves:
// they queue a matching "_now" function with defer_low, which gets the selector and arguments as
// atoms. Window commands then go through tell, which addresses them by the class of the patcher
// stored at creation, while loading and help bypass the outlet.
struct t_pcontrol {
    t_object p_ob;
    t_outlet *p_out;
    t_object *p_patcher; // bound to "#P" at creation, or null
};

t_oldclass g_pcontrol = nullptr;

// Only boxes of the class of the pcontrol's own patcher hear its commands.
void tell(t_pcontrol *x, const char *selector, void *a1 = nullptr, void *a2 = nullptr) {
    // Without a patcher there is no object to ask for its class, so the empty symbol goes out as
    // the class name.
    t_symbol *classname = x->p_patcher ? object_classname(x->p_patcher) : gensym("");
    outlet_msg(x->p_out, classname, gensym(selector), a1, a2);
}

// Carries an integer in a pointer-sized argument of outlet_msg; it is a number and must not be
// dereferenced.
void *as_word(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

void enable_now(t_pcontrol *x, t_symbol *, short argc, t_atom *argv) {
    tell(x, "setrock", as_word(argc > 0 ? atom_getlong(argv) : 0),
         as_word(argc > 1 ? atom_getlong(argv + 1) : 0));
}

void close_now(t_pcontrol *x, t_symbol *, short, t_atom *) {
    tell(x, "wclose");
}

void open_now(t_pcontrol *x, t_symbol *, short, t_atom *) {
    tell(x, "dblclick");
}

// "load" shows the patcher, "shroud" loads it hidden, "loadunique" only when not open already.
void load_now(t_pcontrol *, t_symbol *s, short argc, t_atom *argv) {
    // The file name must be a leading symbol; "load" alone or "load 5" does nothing.
    if (argc < 1 || argv->a_type != ATOM_SYM) return;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", argv->a_value.w_sym->s_name);
    short err = 0;
    // One function serves three messages, told apart by the selector: "load" gives vis 1 and
    // unique 0, "shroud" 0 and 0, "loadunique" 1 and 1.
    const char vis = s == gensym("shroud") ? 0 : 1;
    const char unique = s == gensym("loadunique") ? 1 : 0;
    nameload_unique(name, narrow_clamped<short>(argc - 1), argv + 1, vis, unique, &err);
}

void help_now(t_pcontrol *, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv->a_type == ATOM_SYM)
        pcontrol_hooks().openhelp(argv->a_value.w_sym->s_name);
}

// Each deferred function gets its own instance of this method. The selector has to be passed on,
// since load_now chooses its flags by it.
template <void (*Now)(t_pcontrol *, t_symbol *, short, t_atom *)>
void *later(t_pcontrol *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    defer_low(x, as_method(Now), s, narrow_clamped<short>(argc), argv);
    return nullptr;
}

// Registered with typed integers instead of an atom list, so it packs both into atoms to give
// enable_now the form it reads.
void *enable(t_pcontrol *x, t_atom_long a, t_atom_long b) {
    t_atom v[2];
    atom_setlong(v, a);
    atom_setlong(v + 1, b);
    defer_low(x, as_method(enable_now), gensym("enable"), 2, v);
    return nullptr;
}

void *pcontrol_assist(t_pcontrol *, void *, t_atom_long msg, t_atom_long, char *dst) {
    oldclass_assist(dst, msg == 1 ? " Control Message to Send to Patcher Window"
                                  : " Connect to Inlet of Patcher to be Controlled");
    return nullptr;
}

void pcontrol_methods() {
    addmess(as_method(enable), "enable", ATOM_LONG, ATOM_LONG_OPT, 0);
    addmess(as_method(later<close_now>), "close", ATOM_LISTARGS, 0);
    for (const char *load : {"load", "shroud", "loadunique"})
        addmess(as_method(later<load_now>), load, ATOM_LISTARGS, 0);
    addmess(as_method(later<open_now>), "open", ATOM_LISTARGS, 0);
    addmess(as_method(later<help_now>), "help", ATOM_LISTARGS, 0);
    addmess(as_method(pcontrol_assist), "assist", ATOM_CCALL, 0);
}

void open_no_help(const char *) {}

} // namespace

// The table is built on the first call, so it can be filled at any point of start-up. It begins
// with a function that does nothing, which lets help_now call the hook without a null test.
PcontrolHooks &pcontrol_hooks() {
    static PcontrolHooks hooks{open_no_help};
    return hooks;
}

void *pcontrol_new(t_symbol *, t_ptr_int, t_atom *) {
    const OldClassDef def{"pcontrol",      as_method(pcontrol_new),
                          ATOM_LISTARGS,   0,
                          nullptr,         narrow_clamped<short>(sizeof(t_pcontrol)),
                          pcontrol_methods};
    auto *x = reinterpret_cast<t_pcontrol *>(oldclass_new(&g_pcontrol, def));
    if (!x) return nullptr;
    // "#P" is read once, here; later commands use the stored patcher even if the symbol is bound
    // to something else by then.
    x->p_patcher = gensym("#P")->s_thing;
    x->p_out = outlet_new(x, nullptr);
    return x;
}
