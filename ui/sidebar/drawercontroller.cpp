// drawer controller: which pane a patcher window's drawer shows (the object explorer, the
// inspector, the reference or the console), the embedded view each pane keeps once made, and
// the program-wide drawer width with the sidebar preferences.
#include "ui/sidebar/drawercontroller.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "tools/console.h"
#include "ui/console/vekviewerbox.h"
#include "ui/explorer/explorer.h"
#include "ui/inspector/inspector.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct t_drawercontroller {
    t_object ob;
    t_object *owner;         // the patcher view whose drawer this is
    t_object *explorer;      // this drawer's own object explorer (owned)
    t_object *explorerview;  // the sidebar view of that explorer
    t_object *consoleview;   // the sidebar view of the console
    t_object *inspector;     // the inspector controller shown for this drawer
    t_object *referenceview; // the sidebar view of the reference
    t_object *activeview;    // the view the drawer shows (attached)
    t_symbol *activeviewname;
};

t_class *g_drawer_class = nullptr;
t_atom_long g_drawerwidth = kDrawerWidthDefault;
char g_newpatchershowsdrawer = 1;
char g_helppatchershowsdrawer = 1;

// The tab names in the order the drawer shows them, before translation.
constexpr const char *kDrawerTabs[] = {"Explorer", "Inspector", "Reference", "Vek"};
enum DrawerTab { kTabExplorer, kTabInspector, kTabReference, kTabConsole, kTabCount };

// The suffixes of these file types are cut from a patcher's file name for its reference name.
constexpr t_fourcc kDrawerRefTypes[] = {
    VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'), VEK_FOURCC('T', 'E', 'X', 'T'),
    VEK_FOURCC('Z', 'i', 'f', 'X'), VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};

t_symbol *dc_sym(const char *s) {
    return gensym(s);
}

t_symbol *dc_tabname(DrawerTab tab) {
    const char *text = kDrawerTabs[tab];
    t_symbol *t = translation_hooks().gensym_tr ? translation_hooks().gensym_tr(text) : nullptr;
    return t ? t : gensym(text);
}

bool dc_ispane(t_drawercontroller *x, t_object *view) {
    return view && (view == x->explorerview || view == x->consoleview || view == x->referenceview);
}

// The controller hears the "free" of every pane it keeps and of the view the drawer shows.
void dc_watch(t_drawercontroller *x, t_object *view) {
    if (view) object_attach_byptr_register(x, view, dc_sym("nobox"));
}

void dc_unwatch(t_drawercontroller *x, t_object *view) {
    if (view) object_detach_byptr(x, view);
}

void dc_setactiveview(t_drawercontroller *x, t_object *view) {
    if (view == x->activeview) return;
    if (!dc_ispane(x, x->activeview)) dc_unwatch(x, x->activeview);
    x->activeview = view;
    if (!dc_ispane(x, view)) dc_watch(x, view);
}

// A pane's new view, watched unless the drawer shows it already (then it is watched as such).
void dc_setpane(t_drawercontroller *x, t_object **pane, t_object *view) {
    if (!view) return;
    *pane = view;
    if (view != x->activeview) dc_watch(x, view);
}

void dc_closepane(t_drawercontroller *x, t_object **pane) {
    t_object *view = *pane;
    *pane = nullptr;
    if (!view || !object_valid(view)) return;
    dc_unwatch(x, view);
    object_method(view, dc_sym("close"));
}

void dc_open(t_drawercontroller *x, t_object *view) {
    object_method(x->owner, dc_sym("opendrawerwithpatcherview"), view);
}

// The view of the owner's current tab (the owner itself without tabs).
t_object *dc_currentview(t_drawercontroller *x) {
    t_object *view = nullptr;
    object_method(x->owner, dc_sym("currenttabpatcherview"), &view);
    return view ? view : x->owner;
}

// The explorer of this drawer, made with its first view; later views come from the same one.
t_object *dc_explorerview(t_drawercontroller *x) {
    const bool made = !x->explorer;
    if (made) x->explorer = static_cast<t_object *>(object_new(dc_sym("box"), dc_sym("explorer")));
    if (!x->explorer) return nullptr;
    if (!x->explorerview)
        dc_setpane(
            x, &x->explorerview,
            static_cast<t_object *>(object_method(x->explorer, dc_sym("show"), t_atom_long{1})));
    if (made) object_attr_setobj(x->explorer, dc_sym("ownerpatcherview"), x->owner);
    return x->explorerview;
}

void dc_explorer(t_drawercontroller *x, t_atom_long flag) {
    if (!flag) {
        explorer_showfloating(x->owner, 0, 0);
        return;
    }
    x->activeviewname = dc_tabname(kTabExplorer);
    t_object *view = dc_explorerview(x);
    if (!view) return;
    explorer_settargetview(x->explorer, x->owner);
    dc_open(x, view);
}

void *dc_objectexplorer(t_drawercontroller *x, t_atom_long flag, double, double) {
    dc_explorer(x, flag);
    return nullptr;
}

void dc_console(t_drawercontroller *x, t_atom_long flag) {
    if (!flag) {
        jvekwindow_get();
        return;
    }
    x->activeviewname = dc_tabname(kTabConsole);
    if (!x->consoleview) {
        if (t_object *patcher = vekviewerbox_newpatcher())
            dc_setpane(x, &x->consoleview, vekviewerbox_newview(patcher, dc_sym("")));
    }
    if (x->consoleview) dc_open(x, x->consoleview);
}

void *dc_vekwindow(t_drawercontroller *x, t_atom_long flag) {
    dc_console(x, flag);
    return nullptr;
}

void dc_inspect(t_drawercontroller *x, t_atom_long flag) {
    if (flag) x->activeviewname = dc_tabname(kTabInspector);
    t_object *view = dc_currentview(x);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, dc_sym("selectedboxes"), &ac, &av);
    t_object *controller = inspector_inspect(ac, av, view, flag);
    if (av) sysmem_freeptr(av);
    x->inspector = controller;
    if (controller) inspectorcontroller_showwindow(controller, 0);
}

void *dc_inspector(t_drawercontroller *x, t_atom_long flag) {
    dc_inspect(x, flag);
    return nullptr;
}

// The reference shown for the current patcher: empty with boxes selected, else its file name
// without the suffix of a patcher or project type.
t_symbol *dc_referencename(t_drawercontroller *x) {
    t_object *view = dc_currentview(x);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, dc_sym("selectedboxes"), &ac, &av);
    if (av) sysmem_freeptr(av);
    t_object *patcher = object_attr_getobj(view, dc_sym("patcher"));
    t_symbol *file = patcher ? object_attr_getsym(patcher, dc_sym("filename")) : nullptr;
    if (ac > 0 || !file) return dc_sym("");
    char name[MAX_PATH_CHARS];
    std::strncpy(name, file->s_name, sizeof name - 1);
    name[sizeof name - 1] = 0;
    t_atom_long types[std::size(kDrawerRefTypes)];
    for (size_t i = 0; i < std::size(kDrawerRefTypes); ++i)
        types[i] = static_cast<t_atom_long>(kDrawerRefTypes[i]);
    fileformat_stripsuffix_ex(narrow_clamped<short>(std::size(types)), name, types, 0);
    return gensym(name);
}

// A new reference window embedded for the owner; it hands its view back through
// "setdocwindowview", which keeps it as the reference view.
void dc_newreference(t_drawercontroller *x, t_symbol *name) {
    if (x->activeview == x->referenceview) dc_setactiveview(x, nullptr);
    dc_closepane(x, &x->referenceview);
    if (!class_findbyname(dc_sym("nobox"), dc_sym("refbarwindow"))) return;
    t_atom args[3];
    atom_setsym(args, name);
    atom_setlong(args + 1, 0);
    atom_setobj(args + 2, x->owner);
    object_new_typed(dc_sym("nobox"), dc_sym("refbarwindow"), 3, args);
}

void *dc_reference(t_drawercontroller *x, t_atom_long, double, double) {
    x->activeviewname = dc_tabname(kTabReference);
    t_symbol *name = dc_referencename(x);
    if (*name->s_name || !x->referenceview) dc_newreference(x, name);
    x->activeviewname = dc_tabname(kTabReference);
    if (x->referenceview)
        dc_open(x, x->referenceview);
    else
        object_method(x->owner, dc_sym("deactivatedrawerview"));
    return nullptr;
}

void *dc_clicked(t_drawercontroller *x, t_symbol *name) {
    if (name == dc_tabname(kTabExplorer)) dc_explorer(x, 1);
    if (name == dc_tabname(kTabInspector)) dc_inspect(x, 1);
    if (name == dc_tabname(kTabReference)) dc_reference(x, 1, 0, 0);
    if (name == dc_tabname(kTabConsole)) dc_console(x, 1);
    return nullptr;
}

// The documentation the owner shows in its drawer arrives here as the reference view.
void *dc_setdocwindowview(t_drawercontroller *x, t_object *view) {
    if (view != x->referenceview) dc_setpane(x, &x->referenceview, view);
    return nullptr;
}

// Documentation goes to the drawer while it is open.
void *dc_openreferenceindrawer(t_drawercontroller *, t_atom_long open) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(open ? 1 : 0));
}

void *dc_notify(t_drawercontroller *x, t_symbol *, t_symbol *msg, t_object *sender, void *) {
    if (msg != dc_sym("free")) return nullptr;
    if (sender == x->activeview) x->activeview = nullptr;
    for (t_object **pane : {&x->explorerview, &x->consoleview, &x->referenceview})
        if (sender == *pane) *pane = nullptr;
    return nullptr;
}

void *dc_free(t_drawercontroller *x) {
    dc_setactiveview(x, nullptr);
    dc_closepane(x, &x->explorerview);
    dc_closepane(x, &x->consoleview);
    dc_closepane(x, &x->referenceview);
    // The explorer made for this drawer goes with it (the floating one is never made here).
    if (x->explorer) object_free(x->explorer);
    return nullptr;
}

void *dc_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *owner = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJ
                      ? static_cast<t_object *>(atom_getobj(argv))
                      : nullptr;
    if (!owner) return nullptr; // a controller serves one patcher view
    auto *x = static_cast<t_drawercontroller *>(object_alloc(g_drawer_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->activeviewname = dc_sym("");
    return x;
}

t_errcode dc_get_tabs(t_drawercontroller *, t_object *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    if (!*av || *ac < kTabCount) {
        if (*av) sysmem_freeptr(*av);
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * kTabCount));
        if (!*av) return VEK_ERR_OUT_OF_MEM;
    }
    *ac = kTabCount;
    for (int i = 0; i < kTabCount; ++i)
        atom_setsym(*av + i, dc_tabname(static_cast<DrawerTab>(i)));
    return VEK_ERR_NONE;
}

t_errcode dc_get_width(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    if (!*av || *ac < 1) {
        if (*av) sysmem_freeptr(*av);
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av) return VEK_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    atom_setlong(*av, g_drawerwidth);
    return VEK_ERR_NONE;
}

// Widths below 0 are taken as 0; a drawer is never narrower than nothing.
t_errcode dc_set_width(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return VEK_ERR_GENERIC;
    const t_atom_long w = atom_getlong(av);
    g_drawerwidth = w < 0 ? 0 : w;
    return VEK_ERR_NONE;
}

t_errcode dc_set_activeview(t_drawercontroller *x, t_object *, t_atom_long ac, t_atom *av) {
    t_object *view = ac > 0 && av && atom_gettype(av) == ATOM_OBJ
                         ? static_cast<t_object *>(atom_getobj(av))
                         : nullptr;
    dc_setactiveview(x, view);
    return VEK_ERR_NONE;
}

void dc_addattrs(t_class *c) {
    class_addattr(c, attr_offset_new("activeview", dc_sym("object"), 0, nullptr,
                                     as_method(dc_set_activeview),
                                     offsetof(t_drawercontroller, activeview)));
    class_addattr(c, attr_offset_new("activeviewname", dc_sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_drawercontroller, activeviewname)));
    class_addattr(c, attribute_new("tabs", dc_sym("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                   as_method(dc_get_tabs), nullptr));
    class_addattr(c, attribute_new("drawerwidth", dc_sym("long"), 0, as_method(dc_get_width),
                                   as_method(dc_set_width)));
}

void dc_defineprefs() {
    preferences_defineoption("newpatchershowsdrawer", "New Patcher Shows Sidebar", "Interface",
                             &g_newpatchershowsdrawer, nullptr, 0);
    preferences_defineoption("helppatchershowsdrawer", "Help Patcher Shows Sidebar", "Interface",
                             &g_helppatchershowsdrawer, nullptr, 0);
    preferences_define("drawerwidth", "long", "Patcher Drawer Width", nullptr, "Drawer", 0,
                       as_method(dc_get_width), as_method(dc_set_width),
                       PREFERENCES_FLAGS_INVISIBLE);
}

} // namespace

void drawercontroller_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("drawercontroller", as_method(dc_new), as_method(dc_free),
                               sizeof(t_drawercontroller), nullptr, ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(dc_objectexplorer), "objectexplorer", ATOM_LONG_OPT,
                        ATOM_FLOAT_OPT, ATOM_FLOAT_OPT, 0);
        class_addmethod(c, as_method(dc_reference), "reference", ATOM_LONG_OPT, ATOM_FLOAT_OPT,
                        ATOM_FLOAT_OPT, 0);
        class_addmethod(c, as_method(dc_vekwindow), "vekwindow", ATOM_CCALL, 0);
        class_addmethod(c, as_method(dc_inspector), "inspector", ATOM_CCALL, 0);
        class_addmethod(c, as_method(dc_clicked), "clicked", ATOM_CCALL, 0);
        class_addmethod(c, as_method(dc_setdocwindowview), "setdocwindowview", ATOM_CCALL, 0);
        class_addmethod(c, as_method(dc_openreferenceindrawer), "openreferenceindrawer", ATOM_CCALL,
                        0);
        class_addmethod(c, as_method(dc_notify), "notify", ATOM_CCALL, 0);
        dc_addattrs(c);
        class_register(dc_sym("nobox"), c);
        g_drawer_class = c;
        dc_defineprefs();
    });
}

t_object *drawercontroller_new(t_object *view) {
    drawercontroller_initclass();
    t_atom a;
    atom_setobj(&a, view);
    return static_cast<t_object *>(
        object_new_typed(dc_sym("nobox"), dc_sym("drawercontroller"), 1, &a));
}
