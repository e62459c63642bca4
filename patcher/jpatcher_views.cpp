// jpatcher views: making the patcher visible ("vis", "front"), new views, closing every view
// ("wclose"), the dirty flag's setters and the process-wide flag of a load into a box.
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

char g_loadingintobox = 0; // set around the load of a patcher into a box

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// The views are copied first: a view may leave the list while it is told.
std::vector<t_object *> views_of(t_jpatcher *x) {
    std::vector<t_object *> views;
    for (t_atom_long i = 0; x->p_views && i < linklist_getsize(x->p_views); ++i)
        views.push_back(static_cast<t_object *>(linklist_getindex(x->p_views, i)));
    return views;
}

t_object *first_view(t_jpatcher *x) {
    return x->p_views && linklist_getsize(x->p_views) > 0
               ? static_cast<t_object *>(linklist_getindex(x->p_views, 0))
               : nullptr;
}

// Sends the selector to the view when its class answers it; the answer, or null.
void *tell(t_object *view, t_symbol *selector) {
    return zgetfn(view, selector) ? object_method(view, selector) : nullptr;
}

bool has_window(t_jpatcher *x) {
    for (t_object *view : views_of(x))
        if (tell(view, JSYM("viewownswindow"))) return true;
    return false;
}

// The commands kept for the first view run once the patcher is shown, then go.
void run_pending(t_jpatcher *x) {
    auto *pending = reinterpret_cast<t_linklist *>(x->p_pendingviewcommands);
    if (!pending) return;
    x->p_pendingviewcommands = nullptr;
    for (t_atom_long i = 0; i < linklist_getsize(pending); ++i)
        object_method(static_cast<t_object *>(linklist_getindex(pending, i)), JSYM("execute"), x);
    object_free(pending);
}

t_object *show(t_jpatcher *x, bool movecheck) {
    if (!has_window(x)) jpatcher_makeview(x, nullptr);
    run_pending(x);
    if (movecheck)
        for (t_object *view : views_of(x))
            tell(view, JSYM("moveifoffdisplay"));
    jpatcher_patchernotify(x, JSYM("vis"));
    return first_view(x);
}

void *vis_method(t_jpatcher *x) {
    return jpatcher_vis(x);
}

void *front_task(t_jpatcher *x, t_symbol *, short, t_atom *) {
    show(x, true);
    return nullptr;
}

void *frontnocheck_task(t_jpatcher *x, t_symbol *, short, t_atom *) {
    show(x, false);
    return nullptr;
}

void *front_method(t_jpatcher *x) {
    defer(x, fn(front_task), nullptr, 0, nullptr);
    return nullptr;
}

void *frontnocheck_method(t_jpatcher *x) {
    defer(x, fn(frontnocheck_task), nullptr, 0, nullptr);
    return nullptr;
}

void *makeview_method(t_jpatcher *x, t_object *owner) {
    return jpatcher_makeview(x, owner);
}

void *ownervis_method(t_jpatcher *x, t_object *owner) {
    if (t_object *view = first_view(x))
        object_attr_setobj(view, JSYM("owner"), owner);
    else
        jpatcher_makeview(x, owner);
    return jpatcher_vis(x);
}

void *wclose_method(t_jpatcher *x) {
    for (t_object *view : views_of(x))
        tell(view, JSYM("wclose"));
    return nullptr;
}

// A box whose class edits the patcher its own way is asked to; otherwise the patcher shows.
void *editobject_method(t_jpatcher *x) {
    t_object *box = x->p_box ? &x->p_box->b_ob : nullptr;
    if (box && zgetfn(box, JSYM("editobject")))
        object_method(box, JSYM("editobject"));
    else
        jpatcher_vis(x);
    return nullptr;
}

void *dirty_method(t_jpatcher *x) {
    jpatcher_set_dirty(x, 1);
    return nullptr;
}

void *clean_method(t_jpatcher *x) {
    jpatcher_set_dirty(x, 0);
    return nullptr;
}

} // namespace

t_object *jpatcher_vis(t_jpatcher *x) {
    return x ? show(x, true) : nullptr;
}

t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner) {
    if (!x || !class_findbyname(JSYM("nobox"), JSYM("patcherview"))) return nullptr;
    t_atom av[2];
    atom_setobj(av, &x->p_ob);
    atom_setobj(av + 1, owner);
    return static_cast<t_object *>(
        object_new_typed(JSYM("nobox"), JSYM("patcherview"), owner ? 2 : 1, av));
}

t_errcode jpatcher_set_dirty(t_jpatcher *x, char dirty) {
    return x ? object_attr_setchar(&x->p_ob, JSYM("dirty"), dirty) : VEK_ERR_INVALID_PTR;
}

t_atom_long jpatcher_isdirty(t_jpatcher *x) {
    if (!x || !x->p_cansave || x->p_collective) return 0;
    if (x->p_controller &&
        object_attr_getlong(x->p_controller, JSYM("topserialnumber")) != x->p_dirtyreference)
        return 1;
    for (t_jbox *b : jpatcher_boxes(x)) {
        t_object *o = b->b_firstin ? b->b_firstin : &b->b_ob;
        t_atom_long index = 0;
        while (t_object *sub = object_subpatcher(o, &index, nullptr))
            if (jpatcher_is(sub) && sub != &x->p_ob &&
                !reinterpret_cast<t_jpatcher *>(sub)->p_path &&
                jpatcher_isdirty(reinterpret_cast<t_jpatcher *>(sub)))
                return 1;
    }
    return 0;
}

char jpatcher_getloadingintobox() {
    return g_loadingintobox;
}

void jpatcher_setloadingintobox(char loading) {
    g_loadingintobox = loading;
}

void jpatcher_addviewmethods(t_class *c) {
    class_addmethod(c, fn(makeview_method), "makeview", ATOM_CCALL, 0);
    for (const char *sel : {"vis", "dblclick", "mousedoubleclick"})
        class_addmethod(c, fn(vis_method), sel, 0);
    class_addmethod(c, fn(ownervis_method), "ownervis", ATOM_CCALL, 0);
    class_addmethod(c, fn(wclose_method), "wclose", 0);
    class_addmethod(c, fn(editobject_method), "editobject", 0);
    class_addmethod(c, fn(dirty_method), "dirty", 0);
    class_addmethod(c, fn(clean_method), "clean", 0);
    class_addmethod(c, fn(front_method), "front", 0);
    class_addmethod(c, fn(frontnocheck_method), "frontnocheck", 0);
}
