// jpatcher notifications: "patchernotify", "boxnotify" and "linenotify" to the views (deferred
// to the main thread when raised elsewhere), the name table kept on "boxnotify", and the moves of
// boxes within the patcher's stacking order.
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Views are copied first: a view may leave the list while it is told.
void tell_views(t_jpatcher *x, t_symbol *selector, t_symbol *what, t_object *about) {
    if (!x->p_views) return;
    std::vector<t_object *> views;
    for (t_atom_long i = 0; i < linklist_getsize(x->p_views); ++i)
        views.push_back(static_cast<t_object *>(linklist_getindex(x->p_views, i)));
    t_atom av[2];
    atom_setsym(av, what);
    atom_setobj(av + 1, about);
    for (t_object *view : views)
        object_method_typed(view, selector, 2, av, nullptr);
}

void *deferred_patchernotify(t_jpatcher *x, t_symbol *what, short, t_atom *) {
    tell_views(x, JSYM("patchernotify"), what, &x->p_ob);
    return nullptr;
}

void *deferred_linenotify(t_jpatcher *x, t_symbol *what, short argc, t_atom *argv) {
    if (argc >= 2)
        tell_views(x, JSYM("linenotify"), what, static_cast<t_object *>(atom_getobj(argv + 1)));
    return nullptr;
}

void name_unset(t_jpatcher *x, t_jbox *box) {
    t_symbol *name = box->b_varname;
    if (!name || name == JSYM("")) return;
    object_notify(x, JSYM("varname_unset"), name);
    t_object *held = nullptr;
    if (x->p_nametable && hashtab_lookup(x->p_nametable, name, &held) == VEK_ERR_NONE &&
        held == &box->b_ob)
        hashtab_chuckkey(x->p_nametable, name);
}

void name_set(t_jpatcher *x, t_jbox *box) {
    t_symbol *name = box->b_varname;
    if (!name || name == JSYM("") || !x->p_nametable) return;
    hashtab_store_safe(x->p_nametable, name, &box->b_ob);
    object_notify(x, JSYM("varname_set"), name);
}

void free_cords_of(t_jpatcher *x, t_jbox *box) {
    if (!x->p_lines) return;
    std::vector<t_object *> doomed;
    for (t_atom_long i = 0; i < linklist_getsize(x->p_lines); ++i) {
        auto *line = static_cast<t_object *>(linklist_getindex(x->p_lines, i));
        if (object_attr_getobj(line, JSYM("box1")) == &box->b_ob ||
            object_attr_getobj(line, JSYM("box2")) == &box->b_ob)
            doomed.push_back(line);
    }
    for (t_object *line : doomed) // a cord leaves the list as it is freed
        if (linklist_objptr2index(x->p_lines, line) >= 0) object_free(line);
}

void handle_boxnotify(t_jpatcher *x, t_jbox *box, t_symbol *what) {
    bool freeing = what == JSYM("free");
    if (freeing && x->p_newobjects) linklist_chuckobject(x->p_newobjects, box);
    if (what == JSYM("varname_unset") || freeing)
        name_unset(x, box);
    else if (what == JSYM("varname_set"))
        name_set(x, box);
    tell_views(x, JSYM("boxnotify"), what, &box->b_ob);
    if (freeing && !x->p_freeingboxes) free_cords_of(x, box);
}

void *deferred_boxnotify(t_jpatcher *x, t_symbol *what, short argc, t_atom *argv) {
    if (argc < 2) return nullptr;
    auto *box = static_cast<t_jbox *>(atom_getobj(argv + 1));
    if (box) handle_boxnotify(x, box, what);
    return nullptr;
}

void defer_two(t_jpatcher *x, method fn, t_symbol *what, t_object *about) {
    t_atom av[2];
    atom_setsym(av, what);
    atom_setobj(av + 1, about);
    defer_low(x, fn, what, 2, av);
}

} // namespace

void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what) {
    if (!x || !what) return;
    if (systhread_ismainthread())
        tell_views(x, JSYM("patchernotify"), what, &x->p_ob);
    else
        defer_two(x, reinterpret_cast<method>(deferred_patchernotify), what, &x->p_ob);
    if (what == JSYM("title") && x->p_tabentry) {
        auto *host = static_cast<t_object *>(object_method(x->p_tabentry, JSYM("gethost")));
        if (jpatcher_is(host))
            jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(host), JSYM("tabschanged"));
    }
}

void jpatcher_boxnotify(t_jbox *box, t_symbol *what, t_jpatcher *x) {
    if (!box || !what || !x) return;
    if (systhread_ismainthread())
        handle_boxnotify(x, box, what);
    else
        defer_two(x, reinterpret_cast<method>(deferred_boxnotify), what, &box->b_ob);
}

void jpatcher_linenotify(t_object *line, t_symbol *what, t_jpatcher *x) {
    if (!line || !what || !x) return;
    if (systhread_ismainthread())
        tell_views(x, JSYM("linenotify"), what, line);
    else
        defer_two(x, reinterpret_cast<method>(deferred_linenotify), what, line);
}

void jpatcher_removebox(t_jpatcher *x, t_jbox *b) {
    if (x && x->p_boxes) linklist_chuckobject(x->p_boxes, b);
}

void jbox_bringtofront(t_jbox *b) {
    t_jpatcher *x = b ? b->b_patcher : nullptr;
    if (!x || !x->p_boxes || linklist_objptr2index(x->p_boxes, b) < 0) return;
    linklist_chuckobject(x->p_boxes, b);
    if (b->b_background)
        linklist_insertindex(x->p_boxes, b, jpatcher_bgcount(x));
    else
        linklist_append(x->p_boxes, b);
    jpatcher_boxnotify(b, JSYM("zorder"), x);
}

void jbox_orderbefore(t_jbox *b, t_jbox *other) {
    t_jpatcher *x = b ? b->b_patcher : nullptr;
    if (!other) {
        jbox_bringtofront(b);
        return;
    }
    if (!x || other->b_patcher != x || other == b) return;
    linklist_chuckobject(x->p_boxes, b);
    t_atom_long at = linklist_objptr2index(x->p_boxes, other);
    linklist_insertindex(x->p_boxes, b, at < 0 ? 0 : at);
    jpatcher_boxnotify(b, JSYM("zorder"), x);
}
