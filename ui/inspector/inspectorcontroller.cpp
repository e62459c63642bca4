// inspector window: the controller "inspectorcontroller" that owns the shared inspector window
// (a locked patcher holding the view tabs, the filter field and an inspector box), follows the
// active unlocked patcher view and its selection, remembers the window's place, the tab and the
// attribute-name column as preferences, and carries out the inspector's commands.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "patcher/jbox_quickref.h"
#include "tools/reveal.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "ui/menus/jmenu_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jmenu.h"
#include "vek_jpatcher.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Copied into each controller's header field, which the box and the layout are given.
constexpr double kInspectorHeader = 23;
constexpr int kInspectorTabCount = kInspectorWindowTabs;
// Used while g_insp_rect has no width, both for a new window and for the size of its contents.
constexpr double kInspectorDefaultRect[4] = {200, 200, 500, 400};
constexpr const char *kInspectorPrefCategory = "Inspector";

// object_alloc runs no constructors, so the vector and the widths are held by pointer, made in
// insp_new and deleted in insp_free. The tabs, the filter and the box live in the window's
// patcher: the controller only points at them and must drop the pointers when the patcher goes.
// The object header comes first, which lets a t_object pointer and a controller pointer be cast to
// each other.
struct t_inspectorcontroller {
    t_object ob;
    std::vector<t_object *> *targets;
    t_object *patcher; // the window
    t_object *view;    // the window's patcher view
    t_inspector *box;
    t_object *app;
    t_object *followed; // the patcher view whose selection is inspected
    t_object *tabs[kInspectorTabCount];
    t_object *filter;
    // Selection changes are not acted on during a drag or a transaction. The pending mark tells
    // that one came within a transaction, and forces a rebuild at its end.
    char dragging, intransaction, pending;
    t_atom_long tab;
    double header;
    t_qelem *emptied; // a selection that went empty is inspected later (a click empties it first)
    t_qelem *later;   // the selection a command changed is inspected once the command is over
    char holding;     // a command is changing the followed selection: no inspecting meanwhile
    InspectorWidths *widths; // the columns' widths the last box was left with
    t_object *holder;        // the followed view's holder: the key of a per-holder controller
    t_atom_long perholder;   // 1 for a controller of one holder, shown in its window's drawer
};

// Set once the class is registered; inspectorcontroller_initclass returns early when it is.
t_class *g_insp_controller_class = nullptr;
// Serves every request that is not for a holder of its own.
t_inspectorcontroller *g_insp_shared = nullptr;

// The per-holder controllers by holder.
std::map<t_object *, t_inspectorcontroller *> &insp_holders() {
    static std::map<t_object *, t_inspectorcontroller *> holders;
    return holders;
}

// The preferences: the window's rectangle (width 0: never placed), the tab (-1: none), the
// attribute-name column.
double g_insp_rect[4] = {0, 0, 0, 0};
t_atom_long g_insp_tabpref = -1;
t_atom_long g_insp_showattrs = 0;

// Symbols are unique per text, so the code compares messages and names by pointer.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Null until something is bound to the symbol "vek"; callers test for it.
t_object *insp_app() {
    return static_cast<t_object *>(S("vek")->s_thing);
}

void insp_attach(t_inspectorcontroller *x, t_object *o) {
    if (o) dataviewbox_attach(&x->ob, o);
}

// An object the controller followed may have gone without telling it (a view registered twice
// is told only at its last unregistration): only a live one is detached from.
void insp_detach(t_inspectorcontroller *x, t_object *o) {
    if (o && object_valid(o)) object_detach_byptr(x, o);
}

// Names are translated on each call, so insp_tabindex can compare a remembered tab with what the
// buttons show. An index past the named cases gives the All tab.
t_symbol *insp_tabname(t_atom_long i) {
    switch (i) {
    case 0: return inspector_tr("Basic");
    case 1: return inspector_tr("Layout");
    case 2: return inspector_tr("Recent");
    default: return inspector_alltab();
    }
}

// The name a target goes by: its object's help name or class name.
t_symbol *insp_targetname(t_object *target) {
    t_object *o = target;
    if (target && class_is_box(object_class(target)))
        if (t_object *held = jbox_get_object(target)) o = held;
    if (!o) return S("");
    // The target cannot be null here: o starts as the target and is replaced only by an object
    // that exists, so a null target has already returned.
    if (class_is_box(object_class(target)) && jbox_gethelpname(reinterpret_cast<t_jbox *>(target)))
        return jbox_gethelpname(reinterpret_cast<t_jbox *>(target));
    return object_classname(o);
}

// Names are compared as symbols. Two boxes both named "slider" give "slider inspector"; a slider
// and a dial give the translated "multiple objects" followed by " inspector".
std::string insp_title(const std::vector<t_object *> &targets) {
    t_symbol *name = targets.empty() ? S("") : insp_targetname(targets.front());
    for (t_object *t : targets)
        if (insp_targetname(t) != name) {
            name = inspector_tr("multiple objects");
            break;
        }
    return std::string(name->s_name) + " inspector";
}

void insp_settitle(t_inspectorcontroller *x, const std::string &title) {
    if (x->patcher) object_attr_setsym(x->patcher, S("title"), S(title.c_str()));
}

// The order counts here, unlike in insp_matchinspectees: the same objects in another order are
// other targets, since the first one gives the title's name and the reference page. A negative
// count never matches, as it turns into a huge unsigned one.
bool insp_sametargets(const std::vector<t_object *> &targets, t_atom_long argc,
                      const t_atom *argv) {
    if (static_cast<std::size_t>(argc) != targets.size()) return false;
    for (t_atom_long i = 0; i < argc; ++i)
        if (atom_getobj(argv + i) != targets[static_cast<std::size_t>(i)]) return false;
    return true;
}

void insp_viewrect(t_inspectorcontroller *x, double *w, double *h) {
    inspectorwindow_size(x->view, g_insp_rect[2] > 0 ? g_insp_rect : kInspectorDefaultRect, w, h);
}

void insp_layout(t_inspectorcontroller *x) {
    double w = 0, h = 0;
    insp_viewrect(x, &w, &h);
    inspectorwindow_layout(x->tabs, x->filter, x->box, x->header, w, h);
}

// The buttons work as a group: one has state 1, the others 0. The preference is left alone, so a
// tab chosen by the code does not replace the one the user pressed.
void insp_showtab(t_inspectorcontroller *x, t_atom_long tab) {
    x->tab = tab;
    for (int i = 0; i < kInspectorTabCount; ++i)
        if (x->tabs[i]) object_attr_setlong(x->tabs[i], S("state"), i == tab ? 1 : 0);
    if (x->box) {
        // The filter is emptied before the view is selected, so the new tab does not start with
        // the old tab's filter text.
        x->box->filter = S("");
        inspector_selectview(x->box, tab);
    }
}

// The widths the user gave the columns stay for the boxes to come.
void insp_savewidths(t_inspectorcontroller *x) {
    if (x->box) inspectorwindow_savewidths(x->box, x->widths);
}

// The widths are read while the box still exists. The controller then detaches and drops its
// pointer before the patcher deletes the box, so the deletion does not come back through
// insp_notify as the loss of the current box.
void insp_freebox(t_inspectorcontroller *x) {
    if (!x->box) return;
    insp_savewidths(x);
    t_object *box = &x->box->d.b.b_ob;
    insp_detach(x, box);
    x->box = nullptr;
    if (x->patcher) object_method(x->patcher, S("deleteobj"), box);
}

// On failure the patcher stays null and no header is made; callers test x->patcher before they go
// on. On success x->tabs and x->filter are filled in.
void insp_makewindow(t_inspectorcontroller *x) {
    const double *r = g_insp_rect[2] > 0 ? g_insp_rect : kInspectorDefaultRect;
    x->patcher = inspectorwindow_new(&x->ob, r, inspector_tr("inspector"), "inspectorwindow");
    if (!x->patcher) return;
    t_symbol *names[kInspectorTabCount];
    for (int i = 0; i < kInspectorTabCount; ++i)
        names[i] = insp_tabname(i);
    inspectorwindow_makeheader(x->patcher, &x->ob, names, x->tabs, &x->filter);
}

// Needs the window's patcher and the targets in place. The box returned is not yet in x->box:
// insp_retarget stores it and then chooses its tab.
t_inspector *insp_makebox(t_inspectorcontroller *x) {
    double w = 0, h = 0;
    insp_viewrect(x, &w, &h);
    t_inspector *box = inspectorwindow_makebox(x->patcher, &x->ob, *x->targets, x->header, w, h, 1,
                                               static_cast<long>(g_insp_showattrs));
    if (!box) return nullptr;
    t_object *made = &box->d.b.b_ob;
    // savelasttab must be set before insp_choosetab, which looks for a remembered tab only when
    // the box has it.
    for (const char *name : {"objtype", "showsaveable", "savelasttab"})
        object_attr_setlong(made, S(name), 1);
    object_attr_setsym(made, S("varname"), S("insp"));
    // Widths saved from the last box are given to the new one, so the columns stay put although
    // each selection makes a new box.
    inspectorwindow_applywidths(box, *x->widths);
    return box;
}

// A result of -1 means the name is no tab, which insp_choosetab takes for a category.
t_atom_long insp_tabindex(t_symbol *tab) {
    for (t_atom_long i = 0; i < kInspectorTabCount; ++i)
        if (tab == insp_tabname(i)) return i;
    // Common is a view with no name in insp_tabname, so it is looked for apart from the buttons.
    return tab == inspector_tr("Common") ? INSPECTOR_VIEW_COMMON : -1;
}

// The first tab: the one remembered for the targets (a category shows under All), else the
// preference. With no tab ever chosen, All, so that every attribute can be reached.
void insp_choosetab(t_inspectorcontroller *x) {
    // If "Color" was remembered and is no tab, the All tab is shown and then asked for the
    // category Color. With nothing remembered, a preference of 1 gives Layout and one of -1 gives
    // All.
    t_symbol *remembered = x->box->savelasttab ? inspector_rememberedtab(*x->targets) : nullptr;
    t_atom_long index = remembered ? insp_tabindex(remembered) : -1;
    if (remembered && index < 0) {
        insp_showtab(x, INSPECTOR_VIEW_ALL);
        object_method_sym(&x->box->d.b.b_ob, S("selectcategory"), remembered, nullptr);
        return;
    }
    // The preference is stored without a check, so its range is tested here before it is used as
    // an index.
    if (index < 0 && g_insp_tabpref >= 0 && g_insp_tabpref < kInspectorTabCount)
        index = g_insp_tabpref;
    insp_showtab(x, index < 0 ? INSPECTOR_VIEW_ALL : index);
}

juce::Point<int> insp_mouse() {
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().toInt();
}

// Pressing the All tab lists the categories to open one of.
void insp_categorypopup(t_inspectorcontroller *x) {
    if (!x->box || !x->view) return;
    t_object *wind = nullptr;
    object_method(x->view, S("getwind"), &wind);
    // A null window would tell inspector_categorypopup to end its pause rather than show a menu,
    // so it is not passed on.
    if (!wind) return;
    juce::Point<int> at = insp_mouse();
    inspector_categorypopup(&x->box->d.b.b_ob, wind, at.x, at.y);
}

// The commands of the row clicked with the popup button, in a menu at the mouse.
void *insp_rowmenu(t_inspectorcontroller *x) {
    t_jmenu *menu = jmenu_lookup(S("inspectorcontext"));
    if (!menu || !x->view || !x->box) return nullptr;
    // The items ask their state of this window's commands before the menu shows.
    t_object *wind = nullptr;
    object_method(x->view, S("getwind"), &wind);
    JmenuTables &tables = jmenu_tables();
    // The command object is shared by all menus: it is replaced only for the update and put back
    // at once, or later menus would ask this window for their commands' state.
    t_object *saved = tables.commandobject;
    tables.commandobject = wind ? wind : x->view;
    jmenu_update(menu, x->view);
    tables.commandobject = saved;
    juce::Point<int> at = insp_mouse();
    object_method(x->view, S("popupmenu"), menu, static_cast<t_ptr_int>(at.x),
                  static_cast<t_ptr_int>(at.y));
    return nullptr;
}

// The application object may come after the classes: the controller listens to it once it is.
void insp_ensureapp(t_inspectorcontroller *x) {
    // Called when the controller is made and again at each retarget, until the application object
    // is found; after that it does nothing, so the controller attaches only once.
    if (x->app || !insp_app()) return;
    x->app = insp_app();
    insp_attach(x, x->app);
}

// Every change of the inspected objects ends here. The old box goes first, while its targets are
// still listed, then the list is refilled and a new box is made for it. The window is made when
// missing even for no targets, which inspectorcontroller_showwindow relies on to get an empty
// window.
void insp_retarget(t_inspectorcontroller *x, t_atom_long argc, t_atom *argv) {
    insp_ensureapp(x);
    insp_freebox(x);
    if (!x->patcher) insp_makewindow(x);
    x->targets->clear();
    // Null objects are skipped, and a null argv counts as no targets.
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (auto *o = static_cast<t_object *>(atom_getobj(argv + i))) x->targets->push_back(o);
    // With nothing to inspect the window stays open without a box, under its plain title.
    if (x->targets->empty()) {
        insp_settitle(x, inspector_tr("inspector")->s_name);
        return;
    }
    if (!x->patcher) return;
    x->box = insp_makebox(x);
    if (x->box) insp_choosetab(x);
    insp_settitle(x, insp_title(*x->targets));
    // The layout comes last, so that it places the new box along with the tabs and the filter.
    insp_layout(x);
}

// Changes only whom the controller listens to; the targets stay until the caller updates or
// retargets. A null view means following nothing.
void insp_follow(t_inspectorcontroller *x, t_object *view) {
    if (view == x->followed) return;
    insp_detach(x, x->followed);
    x->followed = view;
    insp_attach(x, view);
}

// A followed view that is gone is forgotten before it is asked for its selection. The atoms are
// copied so that the attribute's array can be freed here, and those that hold no object are left
// out.
std::vector<t_atom> insp_selection(t_inspectorcontroller *x) {
    std::vector<t_atom> out;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (x->followed && !object_valid(x->followed)) x->followed = nullptr;
    if (x->followed) object_attr_getvalueof(x->followed, S("selectedboxes"), &ac, &av);
    for (t_atom_long i = 0; av && i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ) out.push_back(av[i]);
    if (av) sysmem_freeptr(av);
    return out;
}

// Decides whether a selection change needs a new box. When the user clicks from A to B, the
// selection first goes empty and sets the emptied qelem; B's arrival then unsets it and retargets
// once, so no empty inspector shows in between.
void insp_update(t_inspectorcontroller *x, bool force) {
    // The command that holds the selection may still be using a row of the box, so the update
    // waits for the qelem.
    if (x->holding) return qelem_set(x->later);
    // A drawer that is closed or not yet made is not kept up to date.
    if (x->perholder && (!x->view || !object_attr_getlong(x->view, S("visible")))) return;
    std::vector<t_atom> sel = insp_selection(x);
    if (sel.empty()) {
        if (!x->targets->empty()) qelem_set(x->emptied);
        return;
    }
    qelem_unset(x->emptied);
    auto n = static_cast<t_atom_long>(sel.size());
    // The same targets in the same order keep their box, with its tab and any edit in it, unless
    // the caller forces a rebuild.
    if (!force && insp_sametargets(*x->targets, n, sel.data())) return;
    insp_retarget(x, n, sel.data());
}

// Not forced: if the command left the selection as it was, the box stays.
void insp_updatelater(t_inspectorcontroller *x) {
    insp_update(x, false);
}

// The selection is read again, since it may have been refilled after the qelem was set; only one
// that is still empty clears the inspector.
void insp_emptied(t_inspectorcontroller *x) {
    if (insp_selection(x).empty() && !x->targets->empty()) insp_retarget(x, 0, nullptr);
}

// Views that have no getholder method give null, which inspector_inspect answers with the shared
// controller.
t_object *insp_holderof(t_object *view) {
    t_object *holder = nullptr;
    if (view && zgetfn(view, S("getholder"))) object_method(view, S("getholder"), &holder);
    return holder;
}

void insp_activewindow(t_inspectorcontroller *x) {
    t_object *app = insp_app();
    t_object *window = app ? object_attr_getobj(app, S("activewindow")) : nullptr;
    auto *view = window && zgetfn(window, S("getassoc"))
                     ? static_cast<t_object *>(object_method(window, S("getassoc")))
                     : nullptr;
    // An edit still open in the box is ended first, and this notification does nothing more.
    if (x->box && x->box->editing) return inspector_endchange(x->box, nullptr);
    // Dropped before the comparison below, so that a new view at the old one's address is not
    // taken for it.
    if (x->followed && !object_valid(x->followed)) x->followed = nullptr;
    if (!view || view == x->view || view == x->followed) return;
    // A per-holder controller ignores the views of other holders.
    if (x->perholder && insp_holderof(view) != x->holder) return;
    bool modal = x->box && x->box->modal;
    // A window that shows no patcher empties the inspector, unless the box is modal. A locked
    // patcher, by contrast, leaves the view followed so far and its targets as they are.
    if (object_classname(view) != S("patcherview")) {
        if (modal) return;
        insp_follow(x, nullptr);
        if (!x->targets->empty()) insp_retarget(x, 0, nullptr);
        return;
    }
    if (object_attr_getlong(view, S("locked")) || modal) return;
    insp_follow(x, view);
    insp_update(x, false);
}

// The data of an attr_modified message is the attribute itself; without data there is no name to
// match.
t_symbol *insp_attrname(void *data) {
    return data ? static_cast<t_symbol *>(object_method(data, S("getname"))) : nullptr;
}

// Has the signature defer_low calls; everything but the controller is unused.
void *insp_freelater(t_inspectorcontroller *x, t_symbol *, short, t_atom *) {
    object_free(x);
    return nullptr;
}

// A per-holder controller goes with its holder's view: out of the table now, freed once the
// notification that told it is over.
void insp_releaseholder(t_inspectorcontroller *x) {
    // A controller already out of the table, or whose holder now has another, is left alone. This
    // keeps the free from being scheduled twice, since insp_closedrawer calls this after
    // insp_windowfreed already has.
    auto found = insp_holders().find(x->holder);
    if (found == insp_holders().end() || found->second != x) return;
    insp_holders().erase(found);
    defer_low(x, as_method(insp_freelater), nullptr, 0, nullptr);
}

// The window's view may outlive the controller (a drawer keeps it a moment): it must not ask
// the controller anything, nor the controller stay attached to it.
void insp_letgoview(t_inspectorcontroller *x) {
    t_object *view = x->view;
    // Cleared before the view is touched, so that a notification from it on the way finds no view
    // to match.
    x->view = nullptr;
    if (!view || !object_valid(view)) return;
    // The owner is cleared only while it is this controller, as the view may have been given
    // another.
    if (object_attr_getobj(view, S("owner")) == &x->ob)
        object_attr_setobj(view, S("owner"), nullptr);
    object_detach_byptr(x, view);
}

// Forgets a window that is going: its tabs, filter and box go with the patcher, so their pointers
// are only dropped, not freed. Following ends too, so the selection is not inspected again until a
// view is followed anew.
void insp_windowfreed(t_inspectorcontroller *x) {
    // Only the shared window's place is a preference; a drawer's size belongs to its holder's
    // window. A rectangle without width or height is not kept, so the last good one stays.
    if (x->view && !x->perholder) {
        double r[4] = {0, 0, 0, 0};
        if (object_attr_getdouble_array(x->view, S("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
            std::copy(r, r + 4, g_insp_rect);
    }
    // Must come before x->box is cleared, as the widths are read from the box.
    insp_savewidths(x);
    insp_letgoview(x);
    insp_detach(x, x->patcher);
    for (t_object *&tab : x->tabs)
        tab = nullptr;
    x->filter = nullptr;
    x->box = nullptr;
    x->patcher = nullptr;
    insp_follow(x, nullptr);
    x->targets->clear();
    if (x->perholder) insp_releaseholder(x);
}

// The drawer's view borrows its holder's window: it goes while that window is still there.
void insp_closedrawer(t_inspectorcontroller *x) {
    // Read first, because insp_windowfreed clears x->patcher. By the time the patcher is freed the
    // controller has detached from it, so the free does not notify it again.
    t_object *patcher = x->patcher;
    insp_windowfreed(x);
    insp_releaseholder(x);
    if (patcher) object_free(patcher);
}

void insp_fromfollowed(t_inspectorcontroller *x, t_symbol *msg, void *data) {
    if (msg == S("free") || msg == S("willfree")) {
        if (x->perholder) {
            // Still in memory while it tells of its end, though no longer counted live.
            object_detach_byptr(x, x->followed);
            x->followed = nullptr;
            return insp_closedrawer(x);
        }
        // The view is on its way out, so the pointer is dropped without detaching before the
        // inspector is emptied.
        x->followed = nullptr;
        insp_retarget(x, 0, nullptr);
    } else if (msg == S("attr_modified") && insp_attrname(data) == S("selectedboxes")) {
        // Dropped without a mark, since enddrag reads the selection anyway.
        if (x->dragging) return;
        if (x->intransaction)
            x->pending = 1;
        else
            insp_update(x, false);
    } else if (msg == S("startdrag")) {
        x->dragging = 1;
    } else if (msg == S("enddrag")) {
        x->dragging = 0;
        insp_update(x, false);
    } else if (msg == S("begintransaction")) {
        x->intransaction = 1;
    } else if (msg == S("endtransaction")) {
        x->intransaction = 0;
        // If a transaction takes the selection from A to B and back to A, the targets look
        // unchanged, but the pending mark still forces a new box.
        bool force = x->pending != 0;
        x->pending = 0;
        insp_update(x, force);
    }
}

// A per-holder controller out of the holder table waits only to be freed.
bool insp_released(t_inspectorcontroller *x) {
    // Such a controller has let go of its window, so insp_notify ignores whatever still reaches it
    // before the deferred free.
    if (!x->perholder) return false;
    auto found = insp_holders().find(x->holder);
    return found == insp_holders().end() || found->second != x;
}

// Sorts each notification by its sender, then by its message. The branches compare the sender with
// the controller's current pointers, so a sender whose pointer was dropped falls through and does
// nothing.
void *insp_notify(t_inspectorcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    auto *from = static_cast<t_object *>(sender);
    if (!from || insp_released(x)) return nullptr;
    if (from == x->patcher && msg == S("free")) {
        insp_windowfreed(x);
    } else if (x->box && from == &x->box->d.b.b_ob) {
        if (msg == S("free")) {
            // The box went without insp_freebox, so its widths are saved here.
            insp_savewidths(x);
            x->box = nullptr;
        }
    } else if (from == x->followed) {
        insp_fromfollowed(x, msg, data);
    } else if (from == x->view) {
        if (msg == S("free")) x->view = nullptr;
        if (msg == S("attr_modified") && insp_attrname(data) == S("rect") && x->box) insp_layout(x);
    } else if (from == x->filter && msg == S("searchtext") && x->box) {
        // No data means the filter field was emptied.
        inspector_setfilter(&x->box->d.b.b_ob, data ? static_cast<t_symbol *>(data) : S(""));
    } else if (from == x->app && msg == S("attr_modified") &&
               insp_attrname(data) == S("activewindow")) {
        insp_activewindow(x);
    } else {
        for (t_atom_long i = 0; i < kInspectorTabCount; ++i)
            if (from == x->tabs[i] && msg == S("mouseup")) {
                insp_showtab(x, i);
                // Only a press on a tab sets the preference; tabs chosen by insp_choosetab leave
                // it alone.
                g_insp_tabpref = i;
                // Comes after the All tab is shown, so the category picked in the popup opens in
                // that view.
                if (i == INSPECTOR_VIEW_ALL) insp_categorypopup(x);
            }
    }
    return nullptr;
}

// Forced, so the box is rebuilt even for the same targets.
void *insp_inspectagain(t_inspectorcontroller *x) {
    insp_update(x, true);
    return nullptr;
}

void *insp_getcommontabname(t_inspectorcontroller *) {
    return inspector_tr("Layout");
}

void *insp_getfontview(t_inspectorcontroller *x) {
    return x->followed;
}

// The method is both written to out and returned, so a caller may take it either way.
void *insp_getcommontabfiltermethod(t_inspectorcontroller *, method *out) {
    method m = as_method(inspector_commontabfilter);
    if (out) *out = m;
    return reinterpret_cast<void *>(m);
}

// 1 when the inspected objects are exactly these, in any order.
void *insp_matchinspectees(t_inspectorcontroller *x, t_atom_long argc, t_atom *argv) {
    if (argc < 0 || static_cast<std::size_t>(argc) != x->targets->size() || (argc && !argv))
        return nullptr;
    std::vector<t_object *> asked;
    for (t_atom_long i = 0; i < argc; ++i)
        asked.push_back(static_cast<t_object *>(atom_getobj(argv + i)));
    // Sorted as a copy, because the order of the targets matters elsewhere. B and A match A and B,
    // while A twice does not. No objects match an inspector that has no targets.
    std::vector<t_object *> have = *x->targets;
    std::sort(asked.begin(), asked.end());
    std::sort(have.begin(), have.end());
    // Messages return a pointer, so the answer travels as an integer inside one.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(asked == have ? 1 : 0));
}

// The tabs and the filter take the application's system font.
void *insp_updatelookandfeel(t_inspectorcontroller *x) {
    inspectorwindow_usesystemfont(x->tabs, x->filter);
    return nullptr;
}

// The widths are saved when the view is hidden, while the box is still there to give them.
void *insp_patcherview_invis(t_inspectorcontroller *x) {
    insp_savewidths(x);
    return nullptr;
}

// Commands.

t_attreditor *insp_selectedrow(t_inspectorcontroller *x) {
    // Null without a box or a selected row. The pointer is good only while the box lives, so it
    // must not be kept over a retarget.
    if (!x->box) return nullptr;
    t_object *row = nullptr;
    object_method(&x->box->d.b.b_ob, S("getselected"), &row);
    return reinterpret_cast<t_attreditor *>(row);
}

bool insp_canset(const t_attreditor *r) {
    t_object *o = attreditor_object(r);
    return o && object_attr_usercanset(o, r->name);
}

// One frozen object is enough. The values are not needed, but the getter allocates them, so they
// are freed on each pass.
bool insp_frozen(const t_attreditor *r) {
    for (t_object *o : *r->list) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        bool frozen = object_attr_getfrozenvalueof(o, r->name, 1, &ac, &av) == VEK_ERR_NONE;
        if (av) sysmem_freeptr(av);
        if (frozen) return true;
    }
    return false;
}

// Begins, applies and ends a change of the row, then redraws its value.
void insp_apply(t_inspectorcontroller *x, t_attreditor *r, t_atom_long argc, t_atom *argv) {
    // The values written by revert, setdefault, setnameddefault and setfrozen all pass through
    // here. The beginning and the end of the change must stay paired around the setting, and the
    // box must exist.
    inspector_beginchange(x->box, r);
    inspector_setvalue(x->box, r, argc, argv);
    inspector_endchange(x->box, r);
    jdataview_redrawcell(x->box->d.dv, S("value"), reinterpret_cast<t_rowid>(r));
}

// One entry of the command table. The row is null for a command that needs none and has no
// selection. An action runs only after its enabler has passed, so it may use what the enabler
// tested. ticked is null for commands without a check mark.
struct InspCommand {
    const char *name;
    bool (*enabled)(t_inspectorcontroller *x, t_attreditor *r);
    void (*action)(t_inspectorcontroller *x, t_attreditor *r);
    bool (*ticked)(t_inspectorcontroller *x);
};

// Freezes or unfreezes the attribute on every object of the row, then redraws the whole row rather
// than its value alone.
void insp_freeze(t_inspectorcontroller *x, t_attreditor *r, t_atom_long on) {
    for (t_object *o : *r->list)
        object_attr_freeze(o, r->name, on);
    jdataview_redrawrow(x->box->d.dv, reinterpret_cast<t_rowid>(r));
}

// Undo and redo belong to the patcher being inspected, so they are handed to the followed view,
// whose state insp_forwardable asks too.
void insp_forward(t_inspectorcontroller *x, const char *command) {
    if (x->followed) object_handlecommand(x->followed, S(command), nullptr, nullptr, nullptr);
}

bool insp_forwardable(t_inspectorcontroller *x, const char *command) {
    return x->followed && object_commandenabled(x->followed, S(command));
}

// The row's value from the class prototype, or none.
std::vector<t_atom> insp_classdefault(const t_attreditor *r) {
    // Empty when the prototype hook, the object, its dictionary or the entry is missing. The atoms
    // are copied and, unlike those of the attribute getters, not freed here.
    std::vector<t_atom> out;
    auto proto = prototype_hooks().dictionary_prototypefromclass;
    t_object *o = attreditor_object(r);
    t_dictionary *d = proto && o ? proto(object_class(o)) : nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (d && dictionary_getatoms(d, r->name, &ac, &av) == VEK_ERR_NONE && av)
        out.assign(av, av + ac);
    return out;
}

// The stored object default of the first object of the row that has a non-empty one.
std::vector<t_atom> insp_nameddefault(const t_attreditor *r) {
    std::vector<t_atom> out;
    auto get = defaults_hooks().defaults_getattratoms;
    for (t_object *o : *r->list) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (get && o && get(o, r->name, &ac, &av) == VEK_ERR_NONE && av && ac > 0)
            out.assign(av, av + ac);
        // Freed on each pass, also when the atoms were not taken.
        if (av) sysmem_freeptr(av);
        if (!out.empty()) break;
    }
    return out;
}

bool insp_hasnameddefault(const t_attreditor *r) {
    auto isdefault = defaults_hooks().defaults_attr_isdefault;
    // An object whose value already is its default does not count, so the command is off when it
    // would change nothing. Without the hook, any object with a default name counts.
    for (t_object *o : *r->list)
        if (o && inspector_attrattrsym(o, r->name, "defaultname") &&
            !(isdefault && isdefault(o, r->name)))
            return true;
    return false;
}

// Returns a copy, so callers have nothing to free; an attribute that cannot be read gives an empty
// list.
std::vector<t_atom> insp_values(t_object *o, t_symbol *name) {
    std::vector<t_atom> out;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(o, name, &ac, &av) == VEK_ERR_NONE && av) out.assign(av, av + ac);
    if (av) sysmem_freeptr(av);
    return out;
}

// Whether the attribute is frozen on the object, and its frozen value.
bool insp_frozenon(t_object *o, t_symbol *name, std::vector<t_atom> *value) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The value is filled only when the attribute is frozen; otherwise the caller's list is left
    // as it came.
    bool frozen = o && object_attr_getfrozenvalueof(o, name, 1, &ac, &av) == VEK_ERR_NONE;
    if (frozen && av) value->assign(av, av + ac);
    if (av) sysmem_freeptr(av);
    return frozen;
}

// The types must match too: the long 1 and the float 1.0 differ. Symbols and objects are compared
// by pointer.
bool insp_sameatom(const t_atom &a, const t_atom &b) {
    if (atom_gettype(&a) != atom_gettype(&b)) return false;
    switch (atom_gettype(&a)) {
    case ATOM_SYM: return atom_getsym(&a) == atom_getsym(&b);
    case ATOM_FLOAT: return atom_getfloat(&a) == atom_getfloat(&b);
    case ATOM_LONG: return atom_getlong(&a) == atom_getlong(&b);
    default: return atom_getobj(&a) == atom_getobj(&b);
    }
}

bool insp_sameatoms(const std::vector<t_atom> &a, const std::vector<t_atom> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!insp_sameatom(a[i], b[i])) return false;
    return true;
}

// Some object of the row is frozen with a value other than its own.
bool insp_frozendiffers(const t_attreditor *r) {
    // An object frozen at 3 that now stands at 5 enables the command; if all frozen objects stand
    // at their frozen values, there is nothing to set.
    for (t_object *o : *r->list) {
        std::vector<t_atom> frozen;
        if (insp_frozenon(o, r->name, &frozen) && !insp_sameatoms(frozen, insp_values(o, r->name)))
            return true;
    }
    return false;
}

// Sets the row to the frozen value of its first frozen object.
void insp_setfrozen(t_inspectorcontroller *x, t_attreditor *r) {
    for (t_object *o : *r->list) {
        std::vector<t_atom> frozen;
        // The first frozen object in the row's order decides, and its value goes to the whole row;
        // later ones are not looked at.
        if (insp_frozenon(o, r->name, &frozen))
            return insp_apply(x, r, static_cast<t_atom_long>(frozen.size()), frozen.data());
    }
}

// With a stored value of 10 the command is on while the attribute reads 12 and off once it reads
// 10 again. Only the row's representative object is compared, not each one of its list.
bool insp_revertable(const t_attreditor *r) {
    if (!r->revert || !insp_canset(r)) return false;
    std::vector<t_atom> revert(r->revert, r->revert + r->revertcount);
    return !insp_sameatoms(revert, insp_values(attreditor_object(r), r->name));
}

// "%s Attribute" with the command's label, on every item of the command.
void insp_attributelabel(const char *command) {
    t_jcommand *cmd = jcommand_lookup(S(command));
    if (!cmd || !cmd->label) return;
    // For the label "Copy", the untranslated pattern gives "Copy Attribute". A translation without
    // the mark is used as it is.
    std::string text = inspector_tr("%s Attribute")->s_name;
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, cmd->label->s_name);
    jmenu_command_settext(S(command), text.c_str());
}

void insp_applyvalues(t_inspectorcontroller *x, t_attreditor *r, std::vector<t_atom> v) {
    insp_apply(x, r, static_cast<t_atom_long>(v.size()), v.data());
}

// The reference page of the first target's help name, at the attribute.
void insp_showreference(t_inspectorcontroller *x, t_attreditor *r) {
    t_object *app = insp_app();
    t_object *first = x->targets->empty() ? nullptr : x->targets->front();
    if (!app || !first) return;
    // A box named "slider" leads to "slider.vekref.xml"; an object that is no box goes by its
    // class name.
    t_symbol *help = class_is_box(object_class(first))
                         ? jbox_gethelpname(reinterpret_cast<t_jbox *>(first))
                         : object_classname(first);
    std::string page = std::string(help ? help->s_name : "") + ".vekref.xml";
    t_atom av[3];
    atom_setsym(av, S(page.c_str()));
    atom_setsym(av + 1, S("reference"));
    atom_setsym(av + 2, r->name);
    object_method_typed(app, S("showdoc"), 3, av, nullptr);
}

// Brings forward the view of the first target and highlights every target there.
void insp_reveal(t_inspectorcontroller *x, t_attreditor *) {
    // Copied, because bringing a view forward can change the active window, and with it the
    // targets, before they are highlighted.
    std::vector<t_object *> targets(*x->targets);
    if (t_object *view = targets.empty() ? nullptr : object_reveal(targets.front(), 1))
        patcherview_tingeobjects(view, static_cast<t_atom_long>(targets.size()), targets.data(),
                                 nullptr);
}

// A box setting the row's attribute, connected to the first target, which the followed view
// then selects again. The box is made without a view, so that no text of it is opened for
// typing, which selecting the target would end. The inspector box, which the new box's selection
// would replace under the command, is rebuilt for the selection once the command is over.
void insp_makeattrbox(t_inspectorcontroller *x, t_attreditor *r) {
    t_object *first = x->targets->empty() ? nullptr : x->targets->front();
    t_object *view = x->followed;
    if (!first || !view) return;
    // While this is set insp_update only schedules itself. Otherwise the selection changes below
    // could free the box, and with it the row whose name is being read.
    x->holding = 1;
    jbox_quickref_makebox(first, nullptr, 0, r->name);
    // The new box takes over the selection, so it is set back to the target it was made for.
    t_atom a;
    atom_setobj(&a, first);
    object_attr_setvalueof(view, S("selectedboxes"), 1, &a);
    x->holding = 0;
}

// Asking for the state also renames the menu item: with no cell text selected it reads as copying
// the attribute, since that is what the command then does.
bool insp_copyenabled(t_inspectorcontroller *x, t_attreditor *r) {
    if (!r) return false;
    if (!inspector_celltextselected(x->box, false)) insp_attributelabel("copy");
    return true;
}

// Enabled by what can be pasted, not by the cell. As with copy, the item is renamed when the paste
// would go to the attribute rather than into a text being edited.
bool insp_pasteenabled(t_inspectorcontroller *x, t_attreditor *r) {
    if (!r) return false;
    bool dictionary = inspector_canpaste(x->box);
    if (dictionary && !inspector_celltextselected(x->box, true)) insp_attributelabel("paste");
    return dictionary;
}

// Each entry is registered as a command of the class and found again by name. A new command that
// works without a selected row must also be named in insp_enabled, or it stays off whenever no row
// is selected.
const InspCommand kInspCommands[] = {
    {"addattr", [](t_inspectorcontroller *x, t_attreditor *) { return !x->targets->empty(); },
     [](t_inspectorcontroller *x, t_attreditor *) {
         object_method(&x->box->d.b.b_ob, S("addattr"));
     },
     nullptr},
    {"removeattr",
     [](t_inspectorcontroller *, t_attreditor *r) {
         // Only attributes added to this one object can be removed, not those of its class.
         return r && inspector_attrattrlong(attreditor_object(r), r->name, "instanceattr") != 0;
     },
     [](t_inspectorcontroller *x, t_attreditor *r) {
         object_method(&x->box->d.b.b_ob, S("removeattr"), r->name);
     },
     nullptr},
    {"freeze",
     [](t_inspectorcontroller *, t_attreditor *r) {
         // Off when any object of the row is already frozen, since unfreeze is then the one
         // offered, and for attributes marked nofreeze.
         return r && insp_canset(r) && !insp_frozen(r) &&
                !inspector_attrattrlong(attreditor_object(r), r->name, "nofreeze");
     },
     [](t_inspectorcontroller *x, t_attreditor *r) { insp_freeze(x, r, 1); }, nullptr},
    {"unfreeze", [](t_inspectorcontroller *, t_attreditor *r) { return r && insp_frozen(r); },
     [](t_inspectorcontroller *x, t_attreditor *r) { insp_freeze(x, r, 0); }, nullptr},
    {"revert", [](t_inspectorcontroller *, t_attreditor *r) { return r && insp_revertable(r); },
     [](t_inspectorcontroller *x, t_attreditor *r) {
         // Copied first, so the change does not read from the row's own revert array while the row
         // is being set.
         std::vector<t_atom> v(r->revert, r->revert + r->revertcount);
         insp_apply(x, r, r->revertcount, v.data());
     },
     nullptr},
    {"setdefault",
     [](t_inspectorcontroller *, t_attreditor *r) {
         return r && r->hasclassdefault && insp_canset(r);
     },
     [](t_inspectorcontroller *x, t_attreditor *r) {
         insp_applyvalues(x, r, insp_classdefault(r));
     },
     nullptr},
    {"setnameddefault",
     [](t_inspectorcontroller *, t_attreditor *r) {
         return r && insp_canset(r) && insp_hasnameddefault(r);
     },
     [](t_inspectorcontroller *x, t_attreditor *r) {
         // The enabler checked only that a default is named, so the stored value may still be
         // missing; the row then keeps its value.
         std::vector<t_atom> v = insp_nameddefault(r);
         if (!v.empty()) insp_applyvalues(x, r, v);
     },
     nullptr},
    {"setfrozen",
     [](t_inspectorcontroller *, t_attreditor *r) {
         return r && insp_canset(r) && insp_frozendiffers(r);
     },
     insp_setfrozen, nullptr},
    {"copy", insp_copyenabled,
     [](t_inspectorcontroller *x, t_attreditor *r) { inspector_copyrow(x->box, r); }, nullptr},
    {"copyattribute", [](t_inspectorcontroller *, t_attreditor *r) { return r != nullptr; },
     [](t_inspectorcontroller *x, t_attreditor *r) { inspector_copyrow(x->box, r); }, nullptr},
    {"cut",
     [](t_inspectorcontroller *x, t_attreditor *r) {
         return r && inspector_celltextselected(x->box, false);
     },
     [](t_inspectorcontroller *x, t_attreditor *) { object_method(&x->box->d.b.b_ob, S("cut")); },
     nullptr},
    {"paste", insp_pasteenabled,
     [](t_inspectorcontroller *x, t_attreditor *r) { inspector_pasterow(x->box, r); }, nullptr},
    {"attr_ref", [](t_inspectorcontroller *, t_attreditor *r) { return r != nullptr; },
     insp_showreference, nullptr},
    {"attr_reveal", [](t_inspectorcontroller *x, t_attreditor *) { return !x->targets->empty(); },
     insp_reveal, nullptr},
    {"makeselectedattr", [](t_inspectorcontroller *, t_attreditor *r) { return r != nullptr; },
     insp_makeattrbox, nullptr},
    {"showattrs", [](t_inspectorcontroller *, t_attreditor *) { return true; },
     [](t_inspectorcontroller *x, t_attreditor *) {
         // The preference changes even without a box; insp_makebox gives it to the boxes made
         // later.
         g_insp_showattrs = g_insp_showattrs ? 0 : 1;
         if (x->box) object_attr_setlong(&x->box->d.b.b_ob, S("attrvisible"), g_insp_showattrs);
     },
     [](t_inspectorcontroller *) { return g_insp_showattrs != 0; }},
    {"undo", [](t_inspectorcontroller *x, t_attreditor *) { return insp_forwardable(x, "undo"); },
     [](t_inspectorcontroller *x, t_attreditor *) { insp_forward(x, "undo"); }, nullptr},
    {"redo", [](t_inspectorcontroller *x, t_attreditor *) { return insp_forwardable(x, "redo"); },
     [](t_inspectorcontroller *x, t_attreditor *) { insp_forward(x, "redo"); }, nullptr},
};

const InspCommand *insp_command(t_symbol *s) {
    for (const InspCommand &c : kInspCommands)
        if (s == S(c.name)) return &c;
    return nullptr;
}

// Names are compared as text because the table holds plain C strings. Without a box only showattrs
// is left, since the other actions may use x->box without testing it.
bool insp_enabled(t_inspectorcontroller *x, const InspCommand &c) {
    bool rowless = c.name == std::string("addattr") || c.name == std::string("showattrs") ||
                   c.name == std::string("undo") || c.name == std::string("redo") ||
                   c.name == std::string("attr_reveal");
    t_attreditor *r = insp_selectedrow(x);
    if (!x->box && c.name != std::string("showattrs")) return false;
    return (rowless || r) && c.enabled(x, r);
}

// A command's enabler is called with the command alone: non-null when it is enabled.
void *insp_enabler(t_inspectorcontroller *x, t_symbol *s) {
    // The pointer returned is only a yes or no; the controller itself serves as the non-null
    // value.
    const InspCommand *c = insp_command(s);
    return c && insp_enabled(x, *c) ? x : nullptr;
}

void *insp_docommand(t_inspectorcontroller *x, t_symbol *s, t_atom_long, t_atom *, t_atom *rv) {
    const InspCommand *c = insp_command(s);
    if (!c) return nullptr;
    // Tested again at the moment of running, since the selection may have changed after the menu
    // asked. The return value is set to 1 for each command of the table, whether or not it ran.
    if (insp_enabled(x, *c)) c->action(x, insp_selectedrow(x));
    if (rv) atom_setlong(rv, 1);
    return nullptr;
}

// The command's state for the menus: 1 enabled, 2 ticked.
void *insp_updatecommand(t_inspectorcontroller *x, t_symbol *s, t_atom_long *out) {
    const InspCommand *c = insp_command(s);
    if (!c) return nullptr;
    bool on = insp_enabled(x, *c);
    // showattrs gives 3 while the names are shown and 1 while they are hidden. A command can be
    // ticked while disabled, which would give 2.
    if (out) *out = (on ? 1 : 0) | (c->ticked && c->ticked(x) ? 2 : 0);
    return on ? x : nullptr;
}

// The preferences' accessors.

t_errcode insp_getrect(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    char alloc = 0;
    // Makes room for the four atoms in the caller's array and count.
    if (atom_alloc_array(4, ac, av, &alloc) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, g_insp_rect[i]);
    *ac = 4;
    return VEK_ERR_NONE;
}

t_errcode insp_setrect(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Fewer than four values are refused as a whole, so a stored rectangle is never half replaced;
    // any beyond the fourth are ignored.
    if (ac < 4 || !av) return VEK_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        g_insp_rect[i] = atom_getfloat(av + i);
    return VEK_ERR_NONE;
}

// The variable is a template argument, so each preference gets a plain function of its own, which
// the preferences' tables need, without a copy of the code.
template <t_atom_long *Value>
t_errcode insp_getlong(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    atom_setlong(*av, *Value);
    *ac = 1;
    return VEK_ERR_NONE;
}

// Any number is taken as it is; those who read the value check its range.
template <t_atom_long *Value>
t_errcode insp_setlong(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return VEK_ERR_GENERIC;
    *Value = atom_getlong(av);
    return VEK_ERR_NONE;
}

void insp_defineprefs() {
    preferences_define("inspectorwindow_rect", "atom", "Inspector Location", "rect",
                       kInspectorPrefCategory, 0, as_method(insp_getrect), as_method(insp_setrect),
                       0);
    // This holds a button's index, unlike the symbol that the inspector keeps on objects under the
    // same word.
    preferences_define("inspector_tab", "long", "Inspector Tab", "", kInspectorPrefCategory, 0,
                       as_method(insp_getlong<&g_insp_tabpref>),
                       as_method(insp_setlong<&g_insp_tabpref>), 0);
    preferences_define("inspector_showattrs", "long", "Inspector Show Attribute Names", "",
                       kInspectorPrefCategory, 0, as_method(insp_getlong<&g_insp_showattrs>),
                       as_method(insp_setlong<&g_insp_showattrs>), 0);
}

// Memory from object_alloc holds no constructed members, so each field is set by hand; a new field
// needs its line here. The holder fields start empty and are filled by insp_forholder.
void *insp_new() {
    auto *x = static_cast<t_inspectorcontroller *>(object_alloc(g_insp_controller_class));
    if (!x) return nullptr;
    x->targets = new std::vector<t_object *>;
    x->patcher = x->view = x->followed = x->filter = nullptr;
    x->box = nullptr;
    for (t_object *&tab : x->tabs)
        tab = nullptr;
    x->dragging = x->intransaction = x->pending = 0;
    x->tab = INSPECTOR_VIEW_ALL;
    x->header = kInspectorHeader;
    // Both qelems carry the controller as their argument, so insp_free must free them before it
    // goes.
    x->emptied = qelem_new(x, as_method(insp_emptied));
    x->later = qelem_new(x, as_method(insp_updatelater));
    x->holding = 0;
    x->widths = new InspectorWidths;
    x->app = nullptr;
    x->holder = nullptr;
    x->perholder = 0;
    insp_ensureapp(x);
    return x;
}

// The controller of the holder, made when missing.
t_inspectorcontroller *insp_forholder(t_object *holder) {
    auto found = insp_holders().find(holder);
    if (found != insp_holders().end()) return found->second;
    auto *x =
        static_cast<t_inspectorcontroller *>(object_new(S("nobox"), S("inspectorcontroller")));
    if (!x) return nullptr;
    x->holder = holder;
    x->perholder = 1;
    // The entry must be there before the controller is used: insp_released takes a per-holder
    // controller that is not in the table for one waiting to be freed, and insp_notify would then
    // ignore everything sent to it.
    insp_holders()[holder] = x;
    return x;
}

// A per-holder controller's window shows in a drawer of its holder's window: a view of its own
// that the followed view's root view opens there.
t_object *insp_drawerview(t_inspectorcontroller *x) {
    if (!x->view) {
        t_atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, S(""));
        // The view is made for the patcher and then fetched from it as its first view, which also
        // shows whether the making worked.
        object_new_typed(S("nobox"), S("patcherview"), 2, args);
        x->view = jpatcher_get_firstview(x->patcher);
        if (!x->view) return nullptr;
        // The owner is who the view asks; insp_letgoview takes it back when the controller goes.
        object_attr_setobj(x->view, S("owner"), &x->ob);
        object_attr_setlong(x->view, S("statusbarvisible"), 1);
        insp_attach(x, x->view);
    }
    // The drawer belongs to the outermost view, so a followed subpatcher asks for its root.
    // Without a followed view nothing is opened, but the view is still returned.
    t_object *root = nullptr;
    if (x->followed) object_method(x->followed, S("rootpatcherview"), &root);
    if (root) object_method(root, S("opendrawerwithpatcherview"), x->view);
    return x->view;
}

void insp_free(t_inspectorcontroller *x) {
    if (x->perholder) {
        // The entry is removed only if it is still this controller's, as the holder may have a new
        // one by now.
        auto found = insp_holders().find(x->holder);
        if (found != insp_holders().end() && found->second == x) insp_holders().erase(found);
    }
    // Freed first, so that no waiting update can run on a controller that is half gone.
    if (x->emptied) qelem_free(x->emptied);
    if (x->later) qelem_free(x->later);
    insp_follow(x, nullptr);
    insp_detach(x, x->app);
    insp_letgoview(x);
    t_object *patcher = x->patcher;
    if (patcher) {
        // Detached, and the pointers cleared, before the patcher is freed: its end must not call
        // insp_windowfreed on a controller already being taken apart.
        insp_detach(x, patcher);
        x->patcher = nullptr;
        x->box = nullptr;
        object_free(patcher);
    }
    delete x->targets;
    delete x->widths;
}

} // namespace

void inspectorcontroller_initclass() {
    if (g_insp_controller_class) return;
    t_class *c = class_new("inspectorcontroller", as_method(insp_new), as_method(insp_free),
                           sizeof(t_inspectorcontroller), nullptr, 0);
    class_addmethod(c, as_method(insp_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_inspectagain), "inspectagain", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_getcommontabname), "getcommontabname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_getfontview), "getfontview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_getcommontabfiltermethod), "getcommontabfiltermethod",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_matchinspectees), "matchinspectees", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_updatelookandfeel), "updatelookandfeel", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_patcherview_invis), "patcherview_invis", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_rowmenu), "rowmenu", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insp_updatecommand), "updatecommand", ATOM_CCALL, 0);
    // All commands share one action and one enabler, which find the entry again by the command's
    // name.
    for (const InspCommand &cmd : kInspCommands)
        class_addcommand(c, as_method(insp_docommand), as_method(insp_enabler), nullptr, cmd.name);
    // The class must be registered before the shared controller is made, because object_new finds
    // it by name.
    class_register(S("nobox"), c);
    g_insp_controller_class = c;
    insp_defineprefs();
    g_insp_shared =
        static_cast<t_inspectorcontroller *>(object_new(S("nobox"), S("inspectorcontroller")));
}

// Null before the class is set up or when the controller could not be made.
t_object *inspectorcontroller_shared() {
    return g_insp_shared ? &g_insp_shared->ob : nullptr;
}

t_object *inspectorcontroller_inspectorbox(t_object *controller) {
    auto *x = reinterpret_cast<t_inspectorcontroller *>(controller);
    return x && x->box ? &x->box->d.b.b_ob : nullptr;
}

t_object *inspectorcontroller_window(t_object *controller) {
    auto *x = reinterpret_cast<t_inspectorcontroller *>(controller);
    return x ? x->patcher : nullptr;
}

// A request for a per-holder controller falls back to the shared one when the view has no holder.
// A null view leaves the followed one as it is.
t_object *inspector_inspect(t_atom_long argc, t_atom *argv, t_object *view, t_atom_long perholder) {
    t_object *holder = insp_holderof(view);
    t_inspectorcontroller *x = perholder && holder ? insp_forholder(holder) : g_insp_shared;
    if (!x) return nullptr;
    if (view) insp_follow(x, view);
    // The same targets in the same order keep the box they have. Without a window the check is
    // skipped, so that the retarget makes one.
    if (x->patcher && insp_sametargets(*x->targets, argc, argv)) return &x->ob;
    insp_retarget(x, argc, argv);
    return &x->ob;
}

t_object *inspectorcontroller_showwindow(t_object *controller, t_atom_long flag) {
    auto *x = reinterpret_cast<t_inspectorcontroller *>(controller);
    if (!x) return nullptr;
    // A retarget to nothing makes the window with its header but no box.
    if (!x->patcher) insp_retarget(x, 0, nullptr);
    if (!x->patcher) return nullptr;
    if (x->perholder) {
        insp_drawerview(x);
        insp_layout(x);
        return x->view;
    }
    // The window is shown before its first view is asked for, as the view belongs to the shown
    // window.
    object_method(x->patcher, S("vis"));
    t_object *view = object_attr_getobj(x->patcher, S("firstview"));
    // Showing the window again may give the same view; only another one is attached, so the
    // controller does not attach twice.
    if (view != x->view) {
        insp_detach(x, x->view);
        x->view = view;
        if (view) {
            object_attr_setobj(view, S("owner"), &x->ob);
            insp_attach(x, view);
        }
    }
    insp_layout(x);
    if (flag) {
        // The All tab comes first, so that the varname row is in the view before its editing is
        // asked for.
        insp_showtab(x, INSPECTOR_VIEW_ALL);
        if (x->box) object_method(&x->box->d.b.b_ob, S("editattr"), S("varname"));
    }
    return x->view;
}

// Only looks the controller up; insp_forholder is the one that makes it.
t_object *inspectorcontroller_forholder(t_object *holder) {
    auto found = insp_holders().find(holder);
    return found == insp_holders().end() ? nullptr : &found->second->ob;
}

t_object *inspectorcontroller_openfor(t_object *view, t_object *box) {
    t_object *x = inspectorcontroller_shared();
    if (!x || !view || !box) return nullptr;
    t_atom a;
    atom_setobj(&a, box);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
    bool selected = false;
    for (t_atom_long i = 0; av && i < ac; ++i)
        selected = selected || atom_getobj(av + i) == box;
    if (av) sysmem_freeptr(av);
    // A selection that already holds the box is kept, so opening the inspector on one of several
    // selected boxes does not deselect the others.
    if (!selected) object_attr_setvalueof(view, S("selectedboxes"), 1, &a);
    auto *c = reinterpret_cast<t_inspectorcontroller *>(x);
    // Skipped when the view is already followed and the box was selected, since the selection has
    // not changed then.
    if (c->followed != view || !selected) {
        insp_follow(c, view);
        insp_update(c, false);
    }
    // Narrows the targets to this box: with A and B selected and B asked for, both stay selected
    // but only B is inspected. If B alone is inspected already, its box is kept.
    inspector_inspect(1, &a, view, 0);
    return inspectorcontroller_showwindow(x, 0);
}
