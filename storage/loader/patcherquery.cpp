// patcher queries: what kind of object a patcher object is, its sub-patchers, a walk over every
// open patcher, single copies of patcher files and the "vpatcher" creator.
#include <iterator>

#include "runtime/host/class.h"
#include "storage/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "storage/loader/nametab_internal.h"
#include "storage/storage_init.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using listresult_fn = void *(*)(t_object *, t_symbol *, t_ptr_int, t_atom *, t_atom *);
using native_fn = t_object *(*)(t_object *, t_atom_long, void *);
// The window class's "iterate": fn(owner, arg, window) for each open window until one answers
// nonzero.
using window_fn = t_atom_long (*)(t_object *, void *, t_object *);
using iterate_fn = void *(*)(void *, window_fn, void *);

// Arguments of the patchers an open load without arguments of its own passes on.
constexpr int kLoadArgs = 10;

// One record serves the whole walk: patcher_eachdo fills it and "iterate" carries its address to
// eachdo_window for each window. The visited table is therefore shared between windows, and a stop
// set during one window's traversal also ends the work for the windows after it.
struct EachDo {
    t_patcher_eachfn fn;
    void *arg;
    t_hashtab *visited;
    t_atom_long stop;
};

// The zgetfn test comes first so that object_method is sent only to an object that has the
// message; a method that returns null counts as no answer.
bool answers(t_object *x, t_symbol *s) {
    return zgetfn(x, s) && object_method(x, s) != nullptr;
}

// Every sub-patcher of one window's patcher is walked unless it stands inside a box or has a
// parent, which the walk reaches through that parent.
t_atom_long eachdo_window(t_object *w, void *data, t_object *) {
    auto *walk = static_cast<EachDo *>(data);
    static t_symbol *const getvnewobj = gensym("getvnewobj");
    static t_symbol *const getparent = gensym("getparent");
    static t_symbol *const traverseunique = gensym("traverseunique");
    t_atom_long index = 0;
    // Once stop is set, later windows fall straight through this loop, since the function itself
    // returns 0 and so never ends "iterate".
    while (!walk->stop) {
        t_object *p = object_subpatcher(w, &index, walk->arg);
        if (!p) break;
        // The continue cannot loop for ever, because object_subpatcher has already moved index on.
        // Only the window's own patcher is skipped here; its other sub-patchers are still walked.
        if (p == w && (answers(p, getvnewobj) || answers(p, getparent))) continue;
        // The traversal gets the address of stop, not its value, so that it can end this loop from
        // inside.
        object_method(p, traverseunique, walk->fn, walk->arg, walk->visited, &walk->stop);
    }
    return 0;
}

} // namespace

void onecopy_init() {
    static t_class *made = nullptr;
    // The static pointer makes repeated calls harmless; if class_new failed, it is still null and
    // the next call tries again.
    if (made) return;
    made = class_new("onecopy", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    if (made) class_register(gensym("box"), made);
}

t_object *onecopy_fileload(char *name, short path) {
    // A file that already has a window gives back that patcher, so a second copy is loaded only
    // when none is found. Either way the patcher is then sent "vis".
    t_object *patcher = window_hooks().jwind_findbyfilename(name, path);
    if (!patcher) {
        t_atom args[kLoadArgs];
        crosshatch(args);
        short err = 0;
        patcher = fileload_extended(name, path, 0, kLoadArgs, args, &err);
    }
    if (patcher) object_method(patcher, gensym("vis"));
    return patcher;
}

t_object *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom,
                           t_atom_long) {
    t_symbol *pending = gensym("#PO");
    // A patcher bound to "#PO" is handed over once: the binding is cleared before the return, so
    // the next call makes a new patcher. The rectangle arguments are ignored in this case.
    if (t_object *bound = pending->s_thing) {
        pending->s_thing = nullptr;
        return bound;
    }
    t_atom av[6];
    atom_setfloat(&av[0], static_cast<double>(left));
    atom_setfloat(&av[1], static_cast<double>(top));
    // The corners become a position and a size: 100, 50, 500, 350 gives left 100, top 50, width
    // 400 and height 300. Converting right and bottom to double first makes the subtraction a
    // floating-point one.
    atom_setfloat(&av[2], static_cast<double>(right) - left);
    atom_setfloat(&av[3], static_cast<double>(bottom) - top);
    atom_setlong(&av[4], 1);
    atom_setlong(&av[5], 0);
    return static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), std::size(av), av));
}

t_atom_long ispatcher(t_object *x) {
    return x && object_classname(x) == gensym("jpatcher") ? 1 : 0;
}

t_atom_long isnewex(t_object *x) {
    return x && object_classname(x) == gensym("newobj") ? 1 : 0;
}

t_atom_long isbpatcher(t_object *x) {
    return x && object_classname(x) == gensym("bpatcher") ? 1 : 0;
}

t_atom_long newex_knows(t_object *box, t_symbol *selector) {
    if (!isnewex(box)) return 0;
    t_atom arg;
    t_atom result;
    atom_setsym(&arg, selector);
    // The result starts as 0, so a box that accepts the message without writing an answer counts
    // as not knowing the selector.
    atom_setlong(&result, 0);
    if (object_method_typed(box, gensym("understands"), 1, &arg, &result) != VEK_ERR_NONE) return 0;
    return atom_getlong(&result);
}

// Callers start index at 0 and call again until null comes back. The index moves on after each
// call that reaches a method, even one that returns null; without a "subpatcher" method it stays
// as it was.
t_object *object_subpatcher(t_object *x, t_atom_long *index, void *arg) {
    static t_symbol *const subpatcher = gensym("subpatcher");
    t_messlist *e = (x && index) ? class_lookup(class_of(x), subpatcher) : nullptr;
    if (!e) return nullptr;
    t_object *result = nullptr;
    // Methods of this type take the index as an atom and write their answer into rv, so arg does
    // not reach them; other methods get the index and arg directly.
    if (e->m_type[0] == ATOM_LISTRESULT) {
        t_atom av;
        t_atom rv;
        atom_setlong(&av, *index);
        atom_setobj(&rv, nullptr);
        // The type is reset so that only a method that really stores an object in rv yields a
        // result.
        rv.a_type = ATOM_NONE;
        method_as<listresult_fn>(e->m_fun)(x, subpatcher, 1, &av, &rv);
        result = rv.a_type == ATOM_OBJ ? rv.a_value.w_obj : nullptr;
    } else {
        result = method_as<native_fn>(e->m_fun)(x, *index, arg);
    }
    ++*index;
    return result;
}

void patcher_eachdo(t_patcher_eachfn fn, void *arg) {
    t_class *jwind = class_findregistered(gensym("nobox"), gensym("jwind"), false);
    t_messlist *iterate = jwind ? class_lookup(jwind, gensym("iterate")) : nullptr;
    if (!fn || !iterate) return;
    t_hashtab *visited = hashtab_new(0);
    if (!visited) return;
    hashtab_flags(visited, 0x1);
    // The walk lives on this stack frame, which is enough because "iterate" is finished with it
    // before the table is freed.
    EachDo walk{fn, arg, visited, 0};
    method_as<iterate_fn>(iterate->m_fun)(nullptr, eachdo_window, &walk);
    object_free(visited);
}
