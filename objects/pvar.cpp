// pvar: access to the box of a scripting name in the pvar's patcher: messages go to its object and
// its outlets are wired to the pvar's. The object is looked up anew for every message.
#include "objects/pvar.h"

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/messageforms.h"
#include "objects/oldclass.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/post.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct t_pvar {
    t_object ob;
    t_symbol *name;     // the empty symbol: none
    t_outlet **sources; // the target's outlets wired to each of ours, or null
    t_object *target;
    t_atom_long count;
    t_outlet **outlets; // index 0 leftmost
    char pending;       // not found at creation: looked for at loadbang
    t_object *patcher;
};

t_oldclass g_class = nullptr;

t_object *lookup(t_pvar *x) {
    if (!x->patcher || !x->name || x->name == builtin_symbols().empty) return nullptr;
    auto *box = static_cast<t_object *>(object_method(x->patcher, gensym("getnamedbox"), x->name));
    if (!box || !object_valid(box)) return nullptr;
    t_object *inner = object_attr_getobj(box, gensym("object"));
    t_object *target = inner ? inner : box;
    // A pvar named after its own box would wire its outlets to themselves and forward to itself.
    return target == &x->ob ? nullptr : target;
}

// A target freed meanwhile took its outlets and their connections with it, and another object
// may live at its address by now (the patcher tells of a lost name later, from its queue): only
// an outlet the target still has at that index is disconnected, the others are forgotten.
void disconnect(t_pvar *x) {
    if (runtime_debugging()) post("disconnect %s", x->name->s_name);
    t_object *target = x->target && object_valid(x->target) ? x->target : nullptr;
    x->target = nullptr;
    for (t_atom_long i = 0; x->sources && i < x->count; ++i) {
        if (x->sources[i] && target && outlet_nth(target, i) == x->sources[i])
            outlet_rm(x->sources[i], reinterpret_cast<t_object *>(x->outlets[i]));
        x->sources[i] = nullptr;
    }
}

void connect(t_pvar *x, t_object *target) {
    if (runtime_debugging()) post("pvar_connect %s", x->name->s_name);
    if (x->target) disconnect(x);
    x->target = target;
    for (t_atom_long i = 0; x->sources && i < x->count; ++i) {
        t_outlet *source = outlet_nth(target, i);
        if (!source) break;
        x->sources[i] = source;
        outlet_add(source, reinterpret_cast<t_object *>(x->outlets[i]));
    }
    x->pending = 0;
}

void forward(t_pvar *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (t_object *target = lookup(x)) typedmess_checked(target, s, argc, argv);
}

using Forms = MessageForms<t_pvar, forward>;

void pvar_loadbang(t_pvar *x) {
    if (!x->pending) return;
    if (runtime_debugging()) post("pvar_loadbang %s", x->name->s_name);
    if (t_object *target = lookup(x)) connect(x, target);
}

void pvar_setname(t_pvar *x, t_symbol *name) {
    if (name == x->name) return;
    if (lookup(x)) disconnect(x);
    x->name = name;
    if (t_object *target = lookup(x)) connect(x, target);
}

void pvar_assist(t_pvar *x, void *, t_atom_long io, t_atom_long index, char *text) {
    const char *state = lookup(x) ? "Connected" : "Disconnected";
    if (io == 1) {
        oldclass_assistf(text, "Messages for Object %s (%s)", x->name->s_name, state);
        return;
    }
    bool used = x->sources && index >= 0 && index < x->count && x->sources[index];
    oldclass_assistf(text, "Object %s (%s) output %ld (%s)", x->name->s_name, state,
                     static_cast<long>(index + 1), used ? "In Use" : "Not In Use");
}

void pvar_free(t_pvar *x) {
    if (x->count > 0) {
        if (lookup(x) || (x->target && object_valid(x->target))) disconnect(x);
        sysmem_freeptr(x->sources);
        sysmem_freeptr(x->outlets);
    }
    if (x->patcher && object_valid(x->patcher)) object_method(x->patcher, gensym("deletepvar"), x);
}

void add_methods() {
    addint(as_method(Forms::long_));
    addfloat(as_method(Forms::float_));
    addbang(as_method(Forms::bang));
    addmess(as_method(forward), "list", ATOM_LISTARGS, 0);
    addmess(as_method(forward), "preset", ATOM_LISTARGS, 0);
    addmess(as_method(forward), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(pvar_loadbang), "loadbang", 0);
    addmess(as_method(pvar_setname), "setname", ATOM_SYM_OPT, 0);
    addmess(as_method(pvar_assist), "assist", ATOM_CCALL, 0);
}

// A first symbol names the box; a long, first or after the name, counts the outlets.
void read_args(t_pvar *x, t_ptr_int argc, const t_atom *argv) {
    bool counted = false;
    for (t_ptr_int i = 0; i < argc && i < 2; ++i) {
        if (i == 0 && argv[i].a_type == ATOM_SYM) {
            x->name = atom_getsym(argv + i);
        } else if (argv[i].a_type == ATOM_LONG && !counted) {
            x->count = atom_getlong(argv + i);
            counted = true;
        }
    }
    if (x->count < 0) {
        error("pvar: bad outlet count argument");
        x->count = 0;
    }
}

bool make_outlets(t_pvar *x) {
    auto bytes = static_cast<t_ptr_size>(x->count) * sizeof(t_outlet *);
    x->sources = static_cast<t_outlet **>(sysmem_newptrclear(bytes));
    x->outlets = static_cast<t_outlet **>(sysmem_newptrclear(bytes));
    if (!x->sources || !x->outlets) return false;
    for (t_atom_long i = x->count - 1; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    return true;
}

} // namespace

void *pvar_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{"pvar",     as_method(pvar_new),  ATOM_LISTARGS,
                                 0,          as_method(pvar_free), sizeof(t_pvar),
                                 add_methods};
    auto *x = reinterpret_cast<t_pvar *>(oldclass_new(&g_class, def));
    if (!x) return nullptr;
    x->name = builtin_symbols().empty;
    x->count = 1;
    x->patcher = gensym("#P")->s_thing;
    if (x->patcher) object_method(x->patcher, gensym("addpvar"), x);
    read_args(x, argc, argv);
    if (x->count > 0 && !make_outlets(x)) {
        object_free(x);
        return nullptr;
    }
    if (t_object *target = lookup(x))
        connect(x, target);
    else if (x->name != builtin_symbols().empty)
        x->pending = 1;
    return x;
}

t_atom_long pvar_nameremoved(t_object *pvar, t_symbol *name) {
    auto *x = reinterpret_cast<t_pvar *>(pvar);
    if (x->name == name) disconnect(x);
    return 0;
}

t_atom_long pvar_nameassigned(t_object *pvar, t_symbol *name) {
    auto *x = reinterpret_cast<t_pvar *>(pvar);
    if (x->name != name) return 0;
    if (t_object *target = lookup(x)) connect(x, target);
    return 0;
}
