// jpatcher loadbang: the three loadbang passes over a patcher's boxes (presets, then every other
// object, then the load notifiers), held to once per idle pass, and "closebang".
#include <vector>

#include "patcher/jpatcher.h"
#include "runtime/host/object.h"
#include "patcher/jpatcher_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Advanced by every idle pass of the main loop. It starts above a new patcher's stamp, so a
// patcher's first loadbang always runs, also before the first idle pass.
t_atom_long g_idlepasses = 1;

// Every pass takes the boxes whose object's class it selects.
enum class Pass { Presets, Objects, Notifiers };

t_object *inner_of(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

bool is_notifier(t_symbol *name) {
    return name == JSYM("loadbang") || name == JSYM("loadmess") || name == JSYM("patcherargs");
}

bool selected(Pass pass, t_symbol *name) {
    switch (pass) {
    case Pass::Presets: return name == JSYM("preset");
    case Pass::Objects: return name != JSYM("preset") && !is_notifier(name);
    case Pass::Notifiers: return is_notifier(name);
    }
    return false;
}

// The boxes are taken in one walk of the list: an object's answer may free later boxes (they are
// passed over) or add new ones (they wait for the next loadbang).
void run_pass(t_jpatcher *x, Pass pass) {
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (!object_valid(&b->b_ob) || b->b_patcher != x) continue;
        t_object *o = inner_of(b);
        if (!selected(pass, object_classname(o))) continue;
        if (zgetfn(&b->b_ob, JSYM("loadbang")))
            object_method(&b->b_ob, JSYM("loadbang"), b);
        else if (zgetfn(o, JSYM("loadbang")))
            object_method(o, JSYM("loadbang"), o);
    }
}

void *loadbang_method(t_jpatcher *x) {
    if (x->p_loadbangserial == g_idlepasses) return nullptr;
    x->p_loadbangserial = g_idlepasses;
    for (const char *stage : {"loadbang_start", "loadbang_parameter", "loadbang_pattr"})
        object_notify(x, gensym(stage), nullptr);
    run_pass(x, Pass::Presets);
    object_notify(x, JSYM("loadbang_internal"), nullptr);
    run_pass(x, Pass::Objects);
    object_notify(x, JSYM("loadbang_loadbang"), nullptr);
    run_pass(x, Pass::Notifiers);
    object_notify(x, JSYM("loadbang_end"), nullptr);
    return nullptr;
}

void *closebang_method(t_jpatcher *x) {
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (!object_valid(&b->b_ob) || b->b_patcher != x) continue;
        t_object *o = inner_of(b);
        if (zgetfn(o, JSYM("closebang"))) object_method(o, JSYM("closebang"), JSYM("bang"));
    }
    return nullptr;
}

} // namespace

void jpatcher_idlepassed() {
    // Wraps past 0, which is the stamp of a patcher never loadbanged.
    auto next = static_cast<t_atom_ulong>(g_idlepasses) + 1;
    g_idlepasses = static_cast<t_atom_long>(next ? next : 1);
}

void jpatcher_addloadbangmethods(t_class *c) {
    class_addmethod(c, reinterpret_cast<method>(loadbang_method), "loadbang", 0);
    class_addmethod(c, reinterpret_cast<method>(closebang_method), "closebang", 0);
}
