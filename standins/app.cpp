// application core stand-ins: the object defaults' factory values, the tools' "workspace" and
// "singleinspector" classes, and the steps of fonts and object defaults.
#include "standins/app.h"

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/vekapp.h"
#include "standins/app_shell.h"
#include "app/vekobject_internal.h"
#include "app/app_init.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "tools/tools_init.h"
#include "storage/collectives/xpcoll.h"
#include "storage/loader/nametab_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_attr.h"

t_object *defaults_getobject() {
    return nullptr;
}

t_errcode defaults_getattrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

namespace {

std::mutex g_madelock;
t_class *g_workspace = nullptr;
t_class *g_inspector = nullptr;

void *workspace_new() {
    return object_alloc(g_workspace);
}

// "revealinfinder" folder name: a desktop's file browser would show the folder.
void *workspace_reveal(t_object *, t_ptr_int folder, const char *name) {
    workspace_revealed(folder, name);
    return nullptr;
}

// An inspector is a window that owns itself: here the ones made stay for the whole process.
void *singleinspector_new(t_object *) {
    singleinspector_made();
    void *x = object_alloc(g_inspector);
    static auto *made = new std::vector<void *>;
    std::lock_guard<std::mutex> guard(g_madelock);
    made->push_back(x);
    return x;
}

} // namespace

void workspace_initclass() {
    if (g_workspace) return; // once: start-up may run again in one process
    t_class *w =
        class_new("workspace", as_method(workspace_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(w, as_method(workspace_reveal), "revealinfinder", ATOM_CCALL, 0);
    class_register(gensym("nobox"), w);
    g_workspace = w;
    t_class *i = class_new("singleinspector", as_method(singleinspector_new), nullptr,
                           sizeof(t_object), nullptr, ATOM_CCALL, 0);
    class_register(gensym("nobox"), i);
    g_inspector = i;
}

void defaults_startup() {}

void defaults_save() {}

// The object defaults hold nothing of their own yet: the default of an attribute is its
// factory value, the class attribute's "defaultname" text.
t_errcode defaults_getattratoms(t_object *x, t_symbol *attrname, t_atom_long *argc, t_atom **argv) {
    t_class *c = x ? object_class(x) : nullptr;
    if (!c || !argc || !argv) return VEK_ERR_GENERIC;
    *argc = 0;
    *argv = nullptr;
    if (class_attr_attr_getvalueof(c, attrname, gensym("defaultname"), argc, argv) !=
            VEK_ERR_NONE ||
        *argc == 0) {
        if (*argv) sysmem_freeptr(*argv);
        *argv = nullptr;
        *argc = 0;
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

namespace {

// Whether the object's value of the attribute is these atoms, atom by atom.
bool holds_value(t_object *x, t_symbol *attrname, t_atom_long count, const t_atom *atoms) {
    t_atom_long vc = 0;
    t_atom *vv = nullptr;
    bool same = object_attr_getvalueof(x, attrname, &vc, &vv) == VEK_ERR_NONE && vc == count;
    for (t_atom_long i = 0; same && i < count; ++i)
        same = atom_equal(atoms + i, vv + i) != 0;
    if (vv) sysmem_freeptr(vv);
    return same;
}

} // namespace

t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname) {
    t_atom_long dc = 0;
    t_atom *dv = nullptr;
    if (defaults_getattratoms(x, attrname, &dc, &dv) != VEK_ERR_NONE) return 0;
    bool same = holds_value(x, attrname, dc, dv);
    sysmem_freeptr(dv);
    return same ? 1 : 0;
}

void defaults_replaceifunchanged(t_object *x, t_defaults_change *change) {
    if (!x || !change || !change->attrname || change->oldcount < 0 || change->newcount < 0 ||
        (change->oldcount > 0 && !change->oldatoms) || (change->newcount > 0 && !change->newatoms))
        return;
    if (holds_value(x, change->attrname, change->oldcount, change->oldatoms))
        object_attr_setvalueof(x, change->attrname, change->newcount, change->newatoms);
}
