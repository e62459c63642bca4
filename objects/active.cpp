// active: 1 out of its outlet when the window of its patcher becomes active, 0 when it becomes
// inactive. The window layer reports activations to active_windowactivated.
#include "objects/active.h"

#include <algorithm>
#include <vector>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_symbol.h"

namespace {

struct t_active {
    t_object a_ob;
    t_outlet *a_out;
    t_object *a_patcher; // bound to "#P" at creation, or null
};

t_oldclass g_active = nullptr;
std::vector<t_active *> g_objects; // main thread only

void *active_int(t_active *x, t_atom_long n) {
    outlet_int(x->a_out, n ? 1 : 0);
    return nullptr;
}

void *active_assist(t_active *, void *, t_atom_long, t_atom_long, char *dst) {
    oldclass_assist(dst, " 1 When Window Active, O When Window Inactive");
    return nullptr;
}

void active_free(t_active *x) {
    g_objects.erase(std::remove(g_objects.begin(), g_objects.end(), x), g_objects.end());
}

void active_methods() {
    addint(as_method(active_int));
    addmess(as_method(active_assist), "assist", ATOM_CCALL, 0);
}

// The patcher itself or one it lies in, as a subpatcher shows in its top patcher's window.
bool within(t_object *patcher, t_object *shown) {
    for (int depth = 0; patcher && object_valid(patcher) && depth < 256; ++depth) {
        if (patcher == shown) return true;
        patcher = object_attr_getobj(patcher, gensym("parentpatcher"));
    }
    return false;
}

} // namespace

void *active_new(t_symbol *, t_ptr_int, t_atom *) {
    const OldClassDef def{"active",
                          as_method(active_new),
                          ATOM_LISTARGS,
                          0,
                          as_method(active_free),
                          narrow_clamped<short>(sizeof(t_active)),
                          active_methods};
    auto *x = reinterpret_cast<t_active *>(oldclass_new(&g_active, def));
    if (!x) return nullptr;
    x->a_patcher = gensym("#P")->s_thing;
    x->a_out = outlet_new(x, "int");
    g_objects.push_back(x);
    return x;
}

void active_windowactivated(t_object *owner, t_atom_long active) {
    t_object *shown = owner ? object_attr_getobj(owner, gensym("patcher")) : nullptr;
    if (!shown) return;
    std::vector<t_active *> hearing;
    for (t_active *x : g_objects)
        if (within(x->a_patcher, shown)) hearing.push_back(x);
    for (t_active *x : hearing)
        if (std::find(g_objects.begin(), g_objects.end(), x) != g_objects.end())
            active_int(x, active);
}
