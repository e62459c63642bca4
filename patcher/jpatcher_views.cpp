// jpatcher views: making the patcher visible ("vis", "front"), selecting its view in the active
// window ("select"), new views, closing every view ("wclose"), the window messages kept until
// the first view ("vismessages"), the dirty flag's setters and the process-wide flag of a load
// into a box.
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_critical.h"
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
    return jpatcher_listitems<t_object>(x->p_views);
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

// The commands kept for the first view run once the patcher is shown, then go. They are taken
// off the patcher first: one that still finds no view is kept again, for the next time. The
// global critical region covers the list's hand-over: a "thispatcher" may keep a message from
// the scheduler thread while the main thread shows the patcher.
void run_pending(t_jpatcher *x) {
    critical_enter(0);
    t_object *pending = x->p_pendingviewcommands;
    x->p_pendingviewcommands = nullptr;
    critical_exit(0);
    if (!pending) return;
    object_method(pending, JSYM("execute"), x);
    object_free(pending);
}

// A named list of commands, each a message with its atoms; "execute" sends them to the object
// given in the order they were kept. A command frees the object it was given to own (a
// reference dictionary) with itself; the other objects its atoms name are not its own.
struct Command {
    t_symbol *message;
    std::vector<t_atom> atoms;
    t_object *owned;
};

struct CommandGroup {
    t_object ob;
    t_symbol *name;
    std::vector<Command> *items;
};

void *group_free(CommandGroup *g) {
    for (Command &c : *g->items)
        if (c.owned) object_free(c.owned);
    delete g->items;
    return nullptr;
}

void *group_execute(CommandGroup *g, t_object *target) {
    if (!target) return nullptr;
    for (Command &c : *g->items)
        object_method_typed(target, c.message, static_cast<t_atom_long>(c.atoms.size()),
                            c.atoms.data(), nullptr);
    return nullptr;
}

void *group_getname(CommandGroup *g) {
    return const_cast<char *>(g->name->s_name);
}

t_class *group_class() {
    static t_class *const c = [] {
        t_class *k = class_new("jpatcher_commandgroup", nullptr, fn(group_free),
                               sizeof(CommandGroup), nullptr, 0);
        class_addmethod(k, fn(group_execute), "execute", ATOM_CCALL, 0);
        class_addmethod(k, fn(group_getname), "getname", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

CommandGroup *group_new(t_symbol *name) {
    auto *g = static_cast<CommandGroup *>(object_alloc(group_class()));
    if (!g) return nullptr;
    g->name = name;
    g->items = new std::vector<Command>;
    return g;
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

// The view of the application's active window hears "select" when that window is active and
// the view is one of this patcher's.
void *select_task(t_jpatcher *x, t_symbol *, short, t_atom *) {
    t_object *app = JSYM("vek")->s_thing;
    t_object *window = app ? object_attr_getobj(app, JSYM("activewindow")) : nullptr;
    if (!window || !object_attr_getlong(window, JSYM("active"))) return nullptr;
    auto *view = static_cast<t_object *>(tell(window, JSYM("getassoc")));
    if (view && x->p_views && linklist_objptr2index(x->p_views, view) >= 0)
        object_method(view, JSYM("select"));
    return nullptr;
}

void *select_method(t_jpatcher *x) {
    defer(x, fn(select_task), nullptr, 0, nullptr);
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

void jpatcher_keepvismessage(t_jpatcher *x, t_symbol *message, t_atom_long argc, t_atom *argv,
                             t_object *owned) {
    critical_enter(0);
    t_object *pending = x ? x->p_pendingviewcommands : nullptr;
    CommandGroup *group = nullptr;
    if (x && !pending && (group = group_new(JSYM("vismessages"))))
        x->p_pendingviewcommands = &group->ob;
    else if (pending && object_class(pending) == group_class())
        group = reinterpret_cast<CommandGroup *>(pending);
    if (group && message)
        group->items->push_back(
            {message, std::vector<t_atom>(argv, argv + (argv ? argc : 0)), owned});
    critical_exit(0);
    if ((!group || !message) && owned) object_free(owned);
}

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

t_atom_long jpatcher_undoserial(t_jpatcher *x) {
    t_object *c = x ? x->p_controller : nullptr;
    if (!c || !zgetfn(c, JSYM("topserialnumber"))) return 0;
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(c, JSYM("topserialnumber"))));
}

t_atom_long jpatcher_isdirty(t_jpatcher *x) {
    if (!x || !x->p_cansave || x->p_collective) return 0;
    if (jpatcher_undoserial(x) != x->p_dirtyreference) return 1;
    for (t_jpatcher *sub : jpatcher_subpatchers(x))
        if (!sub->p_path && jpatcher_isdirty(sub)) return 1;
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
    class_addmethod(c, fn(select_method), "select", 0);
}
