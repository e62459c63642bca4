// single-object inspector: the class "singleinspector", one inspector window of an object's own
// (the preferences object, a project), made with the object and kept one per object. The object
// shapes the window through its optional "inspector_*" answers, receives the commands the window
// forwards, and has its font edited through the font panel. Closing the window or freeing the
// object frees the single inspector; its window's place and its class's tab and column widths
// are remembered for the run.
#include "ui/inspector/singleinspector.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "ui/dataview/jdataview.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The tabs start at y 1 and are header - 1 = 22 high, so they end exactly where the inspector box
// begins.
constexpr double kSinspHeader = 23;
constexpr int kSinspTabCount = kInspectorWindowTabs;
// A zero in the object's "inspector_rect" answer takes the value of this rectangle.
constexpr double kSinspDefaultRect[4] = {100, 100, 300, 400};
constexpr const char *kSinspCommonTab = "Color";
constexpr const char *kSinspFontAttrs[3] = {"fontname", "fontsize", "fontface"};

// Instances come from object_alloc, so sinsp_defaults fills in every field by hand after the
// object header. The window's parts are borrowed pointers that sinsp_dropwindow clears, while
// targets belongs to this struct and is deleted in sinsp_free.
struct t_singleinspector {
    t_object ob;
    t_object *inspectee;
    t_object *patcher; // the window
    t_object *view;    // the window's patcher view
    t_inspector *box;
    t_object *tabs[kSinspTabCount];
    t_object *filter;
    t_symbol *tab; // the name of the tab shown
    std::vector<t_object *> *targets;
    double header;
    // Gates the "showattrs" command. It starts at 0, so the command stays disabled until this
    // attribute is set from outside.
    char canshowattrs;
    t_symbol *fontname;
    double fontsize;
    char fontface;
};

// Null until singleinspector_initclass has finished; sinsp_new allocates from it.
t_class *g_sinsp_class = nullptr;

using SinspRect = std::array<double, 4>;

// Holds the live single inspector of each inspectee. The map is allocated once and never
// destroyed, so an object freed late in shutdown can still look itself up.
std::map<t_object *, t_singleinspector *> &sinsp_byobject() {
    static auto &table = *new std::map<t_object *, t_singleinspector *>;
    return table;
}

// Entries stay after the window closes, which is how a later window for the same object opens in
// the same place.
std::map<t_object *, SinspRect> &sinsp_rects() {
    static auto &table = *new std::map<t_object *, SinspRect>;
    return table;
}

// Keyed by class name rather than by object, so all objects of a class share their column widths.
std::map<t_symbol *, InspectorWidths> &sinsp_widths() {
    static auto &table = *new std::map<t_symbol *, InspectorWidths>;
    return table;
}

// Holds the tab's name, not its index, and sinsp_firsttab turns the name back into an index for
// the new window.
std::map<t_symbol *, t_symbol *> &sinsp_lasttabs() {
    static auto &table = *new std::map<t_symbol *, t_symbol *>;
    return table;
}

t_symbol *sinsp_sym(const char *s) {
    return gensym(s);
}

// For "attr_modified" the notification's data is the attribute itself, which is asked for its
// name. Null data gives a null name.
t_symbol *sinsp_attrname(void *data) {
    return data ? static_cast<t_symbol *>(object_method(data, sinsp_sym("getname"))) : nullptr;
}

// The inspectee's symbol answer to the message, or null when it has none.
t_symbol *sinsp_asksym(t_object *o, const char *message) {
    if (!o || !zgetfn(o, sinsp_sym(message))) return nullptr;
    t_symbol *out = nullptr;
    object_method(o, sinsp_sym(message), &out);
    return out && out->s_name ? out : nullptr;
}

void sinsp_attach(t_singleinspector *x, t_object *o) {
    if (o) object_attach_byptr_register(x, o, sinsp_sym("nobox"));
}

// Window parts can be freed before this object lets go of them, so the pointer is checked for
// validity before it is used.
void sinsp_detach(t_singleinspector *x, t_object *o) {
    if (o && object_valid(o)) object_detach_byptr(x, o);
}

// An empty answer counts as no answer, so the tab always gets some label.
t_symbol *sinsp_commontab(t_singleinspector *x) {
    t_symbol *name = sinsp_asksym(x->inspectee, "inspector_getcommontabname");
    return name && name->s_name[0] ? name : inspector_tr(kSinspCommonTab);
}

// The index order is the order of the tabs in the window and of the views that sinsp_showtab
// selects. The name at index 1 can differ from one inspectee to another.
t_symbol *sinsp_tabname(t_singleinspector *x, t_atom_long i) {
    switch (i) {
    case 0: return inspector_tr("Basic");
    case 1: return sinsp_commontab(x);
    case 2: return inspector_tr("Recent");
    default: return inspector_alltab();
    }
}

// Compares symbols by pointer, which works because gensym gives one symbol per text. Gives -1 when
// no tab has the name, for instance when a remembered common tab has since been renamed.
t_atom_long sinsp_tabindex(t_singleinspector *x, t_symbol *name) {
    for (t_atom_long i = 0; i < kSinspTabCount; ++i)
        if (sinsp_tabname(x, i) == name) return i;
    return -1;
}

// The window's rectangle: the one kept for the object, else its answer with zeros defaulted.
SinspRect sinsp_firstrect(t_object *inspectee) {
    auto kept = sinsp_rects().find(inspectee);
    if (kept != sinsp_rects().end()) return kept->second;
    SinspRect r = {0, 0, 0, 0};
    if (zgetfn(inspectee, sinsp_sym("inspector_rect")))
        object_method(inspectee, sinsp_sym("inspector_rect"), &r[0], &r[1], &r[2], &r[3]);
    // Each zero is replaced on its own: an answer of {0, 50, 640, 0} becomes {100, 50, 640, 400}.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i] == 0) r[i] = kSinspDefaultRect[i];
    return r;
}

// A toolbar id the window text takes as one word; anything else is no toolbar.
std::string sinsp_toolbarid(t_object *inspectee) {
    t_symbol *id = sinsp_asksym(inspectee, "inspector_toolbarid");
    std::string text = id ? id->s_name : "";
    // The id is pasted into the window's description text, where a space or a quote would split it
    // or end it early. "main-bar.2" passes, while "my bar" gives a quoted empty string.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return "\"\"";
    return text.empty() ? "\"\"" : text;
}

void sinsp_viewsize(t_singleinspector *x, double *w, double *h) {
    // The rectangle returned by sinsp_firstrect is a temporary that lives until the end of this
    // full expression, so its data pointer is good for the call but must not be kept.
    inspectorwindow_size(x->view, sinsp_firstrect(x->inspectee).data(), w, h);
}

void sinsp_layout(t_singleinspector *x) {
    double w = 0, h = 0;
    sinsp_viewsize(x, &w, &h);
    inspectorwindow_layout(x->tabs, x->filter, x->box, x->header, w, h);
}

// Shows the tab: its view, or for the common tab the category of its name ("Color": the
// colour rows), and remembers it for the inspectee's class.
void sinsp_showtab(t_singleinspector *x, t_atom_long index) {
    // An index outside the tabs, including the -1 that sinsp_tabindex gives for an unknown name,
    // shows the first tab.
    if (index < 0 || index >= kSinspTabCount) index = 0;
    x->tab = sinsp_tabname(x, index);
    // Recorded before the box is looked at, so the choice is remembered even when there is no box
    // to switch.
    sinsp_lasttabs()[object_classname(x->inspectee)] = x->tab;
    for (t_atom_long i = 0; i < kSinspTabCount; ++i)
        if (x->tabs[i]) object_attr_setlong(x->tabs[i], sinsp_sym("state"), i == index ? 1 : 0);
    if (!x->box) return;
    if (index == INSPECTOR_VIEW_COMMON)
        inspector_selectcategory(x->box, x->tab);
    else
        inspector_selectview(x->box, index);
}

// Falls back to the first tab both when the class has no remembered tab and when the remembered
// name matches none of this inspectee's tabs.
t_atom_long sinsp_firsttab(t_singleinspector *x) {
    auto kept = sinsp_lasttabs().find(object_classname(x->inspectee));
    t_atom_long index = kept == sinsp_lasttabs().end() ? -1 : sinsp_tabindex(x, kept->second);
    return index < 0 ? 0 : index;
}

// The inspector box of the inspectee, which the inspectee may set up and give its clue class.
t_inspector *sinsp_makebox(t_singleinspector *x) {
    double w = 0, h = 0;
    sinsp_viewsize(x, &w, &h);
    t_inspector *box =
        inspectorwindow_makebox(x->patcher, &x->ob, *x->targets, x->header, w, h, 0, 0);
    if (!box) return nullptr;
    t_object *made = &box->d.b.b_ob;
    object_attr_setlong(made, sinsp_sym("objtype"), 0);
    // The inspectee gets the box after the defaults above are set, so it can override them. Its
    // clue class is asked for afterwards and is therefore applied last.
    if (zgetfn(x->inspectee, sinsp_sym("inspector_editor")))
        object_method(x->inspectee, sinsp_sym("inspector_editor"), made);
    if (t_symbol *clue = sinsp_asksym(x->inspectee, "inspector_clueclass")) {
        object_attr_setsym(made, sinsp_sym("clueclass"), clue);
        object_attr_setlong(made, sinsp_sym("cluelookupattr"), 1);
    }
    return box;
}

void sinsp_applywidths(t_singleinspector *x) {
    auto saved = sinsp_widths().find(object_classname(x->inspectee));
    if (saved != sinsp_widths().end()) inspectorwindow_applywidths(x->box, saved->second);
}

// Does nothing without a box, so a window that has already lost its box does not create an empty
// entry for the class.
void sinsp_savewidths(t_singleinspector *x) {
    if (x->box) inspectorwindow_savewidths(x->box, &sinsp_widths()[object_classname(x->inspectee)]);
}

void sinsp_saverect(t_singleinspector *x) {
    if (!x->view || !object_valid(x->view)) return;
    double r[4] = {0, 0, 0, 0};
    // All four numbers must be read and the size must be positive. Otherwise a view that is not
    // yet laid out would replace a good remembered place.
    if (object_attr_getdouble_array(x->view, sinsp_sym("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
        sinsp_rects()[x->inspectee] = {r[0], r[1], r[2], r[3]};
}

// The inspectee's font attributes' names: its "inspector_fontattr" answer, else the usual ones.
std::array<t_symbol *, 3> sinsp_fontattrs(t_object *inspectee) {
    std::array<t_symbol *, 3> names = {sinsp_sym(kSinspFontAttrs[0]), sinsp_sym(kSinspFontAttrs[1]),
                                       sinsp_sym(kSinspFontAttrs[2])};
    if (!zgetfn(inspectee, sinsp_sym("inspector_fontattr"))) return names;
    // The answers start as null, so an inspectee may fill in just some of them: naming only the
    // size attribute leaves "fontname" and "fontface" for the other two.
    std::array<t_symbol *, 3> asked = {nullptr, nullptr, nullptr};
    object_method(inspectee, sinsp_sym("inspector_fontattr"), &asked[0], &asked[1], &asked[2]);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (asked[i] && asked[i]->s_name[0]) names[i] = asked[i];
    return names;
}

// The inspectee's font becomes the single inspector's, which the font panel shows.
void sinsp_takefont(t_singleinspector *x) {
    std::array<t_symbol *, 3> names = sinsp_fontattrs(x->inspectee);
    // An inspectee with neither a name nor a size attribute has no font to edit, and the font
    // panel is left as it is. A face attribute alone is not enough.
    if (!object_attr_get(x->inspectee, names[0]) && !object_attr_get(x->inspectee, names[1]))
        return;
    t_symbol *name = object_attr_getsym(x->inspectee, names[0]);
    if (!name) name = gensym("");
    double size = object_attr_getfloat(x->inspectee, names[1]);
    t_atom_long face = object_attr_getlong(x->inspectee, names[2]);
    fontpanel_settargetfont(face, size, name, &x->ob);
}

// The usual names count as well as the inspectee's own, so a change to "fontsize" is noticed even
// when the inspectee names another attribute for its size.
bool sinsp_isfontattr(t_singleinspector *x, t_symbol *name) {
    if (!name) return false;
    for (t_symbol *s : sinsp_fontattrs(x->inspectee))
        if (s == name) return true;
    for (const char *s : kSinspFontAttrs)
        if (name == sinsp_sym(s)) return true;
    return false;
}

// Updates the font panel's copy first, then redraws the attribute's row. The row may be missing or
// filtered out of the list, and then there is nothing to redraw.
void sinsp_fontchanged(t_singleinspector *x, t_symbol *name) {
    sinsp_takefont(x);
    t_attreditor *row = x->box ? inspector_row(&x->box->d.b.b_ob, name) : nullptr;
    if (row && row->shown) jdataview_redrawrow(x->box->d.dv, reinterpret_cast<t_rowid>(row));
}

// Erases the entry only if it still points at x. That makes repeated calls harmless: several paths
// call this before object_free, and sinsp_free calls it again.
void sinsp_forget(t_singleinspector *x) {
    auto found = sinsp_byobject().find(x->inspectee);
    if (found != sinsp_byobject().end() && found->second == x) sinsp_byobject().erase(found);
}

// Lets go of the window's parts; the window itself is freed by whoever frees it.
void sinsp_dropwindow(t_singleinspector *x) {
    // The place and the widths are read from the view and the box, so they must be saved before
    // the pointers below are cleared.
    sinsp_saverect(x);
    sinsp_savewidths(x);
    for (t_object *&tab : x->tabs) {
        sinsp_detach(x, tab);
        tab = nullptr;
    }
    sinsp_detach(x, x->filter);
    sinsp_detach(x, x->box ? &x->box->d.b.b_ob : nullptr);
    // The view outlives the single inspector when the window goes: it must not ask it anything.
    if (x->view && object_valid(x->view) &&
        object_attr_getobj(x->view, sinsp_sym("owner")) == &x->ob)
        object_attr_setobj(x->view, sinsp_sym("owner"), nullptr);
    sinsp_detach(x, x->view);
    sinsp_detach(x, x->patcher);
    x->filter = x->view = x->patcher = nullptr;
    x->box = nullptr;
}

void sinsp_fromwindow(t_singleinspector *x, t_object *from, t_symbol *msg, void *data) {
    // The window is already being freed. sinsp_dropwindow sets x->patcher to null, so the
    // sinsp_free that object_free runs finds no window and does not free it a second time. x must
    // not be touched after this.
    if (from == x->patcher && msg == sinsp_sym("free")) {
        sinsp_dropwindow(x);
        sinsp_forget(x);
        object_free(x);
    } else if (from == x->view) {
        // The view can go before its window. With the pointer cleared, sizes come from the
        // remembered or default rectangle until sinsp_vis finds a view again.
        if (msg == sinsp_sym("free")) x->view = nullptr;
        // Moving or resizing the window arrives as a change of the view's "rect", so one
        // notification both remembers the place and lays the parts out again.
        if (msg == sinsp_sym("attr_modified") && sinsp_attrname(data) == sinsp_sym("rect")) {
            sinsp_saverect(x);
            sinsp_layout(x);
        }
    } else if (x->box && from == &x->box->d.b.b_ob && msg == sinsp_sym("free")) {
        // The widths come from the box, so they are taken before its pointer is dropped.
        sinsp_savewidths(x);
        x->box = nullptr;
    } else if (from == x->filter && msg == sinsp_sym("searchtext") && x->box) {
        // Null data means the search text is empty, and it is passed on as the empty symbol.
        inspector_setfilter(&x->box->d.b.b_ob, data ? static_cast<t_symbol *>(data) : gensym(""));
    } else {
        // A tab switches on mouse release. Indexes here match those of sinsp_tabname because both
        // follow the order in which the tabs were made.
        for (t_atom_long i = 0; i < kSinspTabCount; ++i)
            if (from == x->tabs[i] && msg == sinsp_sym("mouseup")) sinsp_showtab(x, i);
    }
}

// Receives notifications from two sides: the inspectee, to which x is attached, and the window's
// parts, which sinsp_fromwindow handles.
void *sinsp_notify(t_singleinspector *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    auto *from = static_cast<t_object *>(sender);
    if (!from) return nullptr;
    if (from != x->inspectee) {
        sinsp_fromwindow(x, from, msg, data);
        return nullptr;
    }
    // The inspectee is going, so the inspector and its window go too. Either message may come
    // first; x is freed on that one, and nothing after this branch reads x.
    if (msg == sinsp_sym("free") || msg == sinsp_sym("willfree")) {
        sinsp_forget(x);
        object_free(x);
    } else if (msg == sinsp_sym("attr_modified") && sinsp_isfontattr(x, sinsp_attrname(data))) {
        sinsp_fontchanged(x, sinsp_attrname(data));
    }
    return nullptr;
}

// Saves the widths while there may still be a view to read them from, since the header's current
// widths are preferred over those stored in the columns.
void *sinsp_patcherview_invis(t_singleinspector *x) {
    sinsp_savewidths(x);
    return nullptr;
}

void *sinsp_getcommontabname(t_singleinspector *x) {
    return sinsp_commontab(x);
}

// Gives the inspectee's filter method both through out and as the result, and null through both
// when the inspectee has none.
void *sinsp_getcommontabfiltermethod(t_singleinspector *x, method *out) {
    method m = nullptr;
    if (zgetfn(x->inspectee, sinsp_sym("inspector_getcommontabfiltermethod")))
        object_method(x->inspectee, sinsp_sym("inspector_getcommontabfiltermethod"), &m);
    if (out) *out = m;
    return reinterpret_cast<void *>(m);
}

// The font chosen in the font panel goes to the inspectee: the name when given, the size when
// not 0, and the face.
void *sinsp_fontinfochanged(t_singleinspector *x) {
    t_symbol *name = nullptr;
    double size = 0;
    t_atom_long face = 0;
    fontpanel_gettargetfont(&x->ob, &name, &size, &face);
    std::array<t_symbol *, 3> names = sinsp_fontattrs(x->inspectee);
    // A panel giving an empty name, size 14 and face 0 changes the size and face and leaves the
    // name alone. The face has no "not given" value, so 0 is written too, which is how a style
    // gets switched off.
    if (name && name->s_name[0]) object_attr_setsym(x->inspectee, names[0], name);
    if (size != 0) object_attr_setdouble_array(x->inspectee, names[1], 1, &size);
    object_attr_setlong(x->inspectee, names[2], face);
    return nullptr;
}

// Names this object as the font's holder, in the atom when one is passed and as the result.
void *sinsp_getfontview(t_singleinspector *x, t_atom *out) {
    if (out) atom_setobj(out, x);
    return x;
}

void *sinsp_updatelookandfeel(t_singleinspector *x) {
    inspectorwindow_usesystemfont(x->tabs, x->filter);
    return nullptr;
}

// The rows again, when a row's set changes (a parameter switched on or off).
void *sinsp_inspectagain(t_singleinspector *x) {
    if (!x->box) return nullptr;
    t_atom a;
    atom_setobj(&a, x->inspectee);
    // Setting the same single inspectee again makes the box take its rows afresh. The tab is then
    // shown again by name, and if that name no longer exists the first tab is shown.
    object_attr_setvalueof(&x->box->d.b.b_ob, sinsp_sym("inspectees"), 1, &a);
    sinsp_showtab(x, sinsp_tabindex(x, x->tab));
    return nullptr;
}

// Runs at creation and again whenever an existing inspector is asked for, so it must bear
// repeating. The window is shown before its first view is asked for, and the attachment moves only
// when that view differs from the one held.
void *sinsp_vis(t_singleinspector *x) {
    if (!x->patcher) return nullptr;
    object_method(x->patcher, sinsp_sym("vis"));
    t_object *view = object_attr_getobj(x->patcher, sinsp_sym("firstview"));
    if (view != x->view) {
        sinsp_detach(x, x->view);
        x->view = view;
        sinsp_attach(x, view);
    }
    if (!x->view) return nullptr;
    // Makes this object the view's owner. sinsp_dropwindow undoes it, but only if the owner is
    // still this object.
    object_attr_setobj(x->view, sinsp_sym("owner"), &x->ob);
    object_attr_setlong(x->view, sinsp_sym("statusbarvisible"), 1);
    return nullptr;
}

// Commands.

t_attreditor *sinsp_selectedrow(t_singleinspector *x) {
    if (!x->box) return nullptr;
    t_object *row = nullptr;
    object_method(&x->box->d.b.b_ob, sinsp_sym("getselected"), &row);
    return reinterpret_cast<t_attreditor *>(row);
}

t_symbol *sinsp_selectedname(t_singleinspector *x) {
    t_attreditor *r = sinsp_selectedrow(x);
    return r ? r->name : nullptr;
}

// An object without the method counts as answering no, so commands that depend on such an answer
// stay disabled.
bool sinsp_asks(t_object *o, const char *message, t_symbol *a, t_symbol *b) {
    if (!o || !zgetfn(o, sinsp_sym(message))) return false;
    return object_method(o, sinsp_sym(message), a, b) != nullptr;
}

// The inspectee's answer to a command. A method that gives a result is called with the result
// atom holding the selected attribute's name (or the empty symbol), which a typed call would
// clear; any other method is sent the command as a typed message.
t_atom sinsp_perform(t_singleinspector *x, t_symbol *command, t_atom_long argc, t_atom *argv) {
    using ResultMethod = void *(*)(void *, t_symbol *, t_ptr_int, t_atom *, t_atom *);
    t_atom rv;
    t_symbol *selected = sinsp_selectedname(x);
    // The result atom carries input as well as output: a method called directly below finds the
    // selected attribute's name in it.
    atom_setsym(&rv, selected ? selected : gensym(""));
    t_messlist *m = class_mess(object_class(x->inspectee), command);
    // The first argument type decides the route. Only ATOM_LISTRESULT methods match the
    // ResultMethod signature, so calling any other kind this way would pass the wrong arguments.
    if (m && m->m_fun && m->m_type[0] == ATOM_LISTRESULT)
        method_as<ResultMethod>(m->m_fun)(x->inspectee, command, argc, argv, &rv);
    else
        object_method_typed(x->inspectee, command, argc, argv, &rv);
    return rv;
}

void sinsp_addattr(t_singleinspector *x, t_atom_long argc, t_atom *argv) {
    t_atom rv = sinsp_perform(x, sinsp_sym("addattr"), argc, argv);
    // The inspectee names the new attribute in its result. The box is told only when that is a
    // non-empty symbol.
    if (x->box && atom_gettype(&rv) == ATOM_SYM && atom_getsym(&rv)->s_name[0])
        object_method(&x->box->d.b.b_ob, sinsp_sym("attr_added"), atom_getsym(&rv));
}

void sinsp_removeattr(t_singleinspector *x) {
    t_symbol *name = sinsp_selectedname(x);
    if (!name) return;
    t_atom a;
    atom_setsym(&a, name);
    t_atom rv;
    // Starts at 0 so that an inspectee giving no result counts as not having removed anything, and
    // the box keeps its row. A non-zero integer result is what tells the box to drop the row.
    atom_setlong(&rv, 0);
    object_method_typed(x->inspectee, sinsp_sym("removeattr"), 1, &a, &rv);
    if (x->box && atom_gettype(&rv) == ATOM_LONG && atom_getlong(&rv))
        object_method(&x->box->d.b.b_ob, sinsp_sym("attr_deleted"), name);
}

// The view of a patcher inspected: undo and redo go to it.
t_object *sinsp_patcherview(t_singleinspector *x) {
    if (object_classname(x->inspectee) != sinsp_sym("jpatcher")) return nullptr;
    return object_attr_getobj(x->inspectee, sinsp_sym("firstview"));
}

void sinsp_revert(t_singleinspector *x, t_attreditor *r) {
    // A copy is passed, so the row's stored revert value cannot be the very memory
    // inspector_setvalue is working on. Needs a box and a row with a revert value, which
    // sinsp_enabled has checked for the command.
    std::vector<t_atom> v(r->revert, r->revert + r->revertcount);
    inspector_beginchange(x->box, r);
    inspector_setvalue(x->box, r, r->revertcount, v.data());
    inspector_endchange(x->box, r);
    jdataview_redrawcell(x->box->d.dv, sinsp_sym("value"), reinterpret_cast<t_rowid>(r));
}

// Flips the box's setting and, where the application has an attribute for it, stores the new value
// there too.
void sinsp_showattrs(t_singleinspector *x) {
    if (!x->box) return;
    t_atom_long on = x->box->attrvisible ? 0 : 1;
    object_attr_setlong(&x->box->d.b.b_ob, sinsp_sym("attrvisible"), on);
    t_object *app = sinsp_sym("vek")->s_thing;
    if (app && object_attr_get(app, sinsp_sym("inspector_showattrs")))
        object_attr_setlong(app, sinsp_sym("inspector_showattrs"), on);
}

// These commands belong to the inspectee: it decides through "command_enable" whether they are
// available, and sinsp_perform sends them to it.
bool sinsp_forwarded(t_symbol *s) {
    for (const char *name :
         {"loadskin", "saveskin", "listpaths", "defaultdefaults", "showprefsfolder"})
        if (s == sinsp_sym(name)) return true;
    return false;
}

// The one place that decides whether a command can run; the enabler, the menu state and
// sinsp_docommand all ask it. A command not named here is disabled.
bool sinsp_enabled(t_singleinspector *x, t_symbol *s) {
    t_attreditor *r = sinsp_selectedrow(x);
    if (sinsp_forwarded(s))
        return sinsp_asks(x->inspectee, "command_enable", s, r ? r->name : nullptr);
    if (s == sinsp_sym("addattr_single"))
        return sinsp_asks(x->inspectee, "addattr_enable", nullptr, nullptr);
    if (s == sinsp_sym("removeattr_single"))
        return r && sinsp_asks(x->inspectee, "removeattr_enable", r->name, nullptr);
    if (s == sinsp_sym("revert")) {
        t_object *o = r ? attreditor_object(r) : nullptr;
        // Needs a live row object, a stored value to go back to, and an attribute the user is
        // allowed to set.
        return o && r->revert && object_attr_usercanset(o, r->name);
    }
    if (s == sinsp_sym("undo") || s == sinsp_sym("redo")) {
        t_object *view = sinsp_patcherview(x);
        return view && object_commandenabled(view, s);
    }
    if (s == sinsp_sym("showattrs")) return x->canshowattrs && x->box;
    if (s == sinsp_sym("copyattribute")) return r && r->revert;
    return false;
}

// A command's enabler is called with the command alone.
void *sinsp_enabler(t_singleinspector *x, t_symbol *s) {
    return sinsp_enabled(x, s) ? x : nullptr;
}

void *sinsp_docommand(t_singleinspector *x, t_symbol *s, t_atom_long argc, t_atom *argv,
                      t_atom *rv) {
    if (rv) atom_setlong(rv, 1);
    // Checked again because the state may have changed since a menu was drawn. The branches below
    // rely on it: it ensures the row for revert, the patcher view for undo and redo, and the box
    // for showattrs.
    if (!sinsp_enabled(x, s)) return nullptr;
    if (sinsp_forwarded(s))
        sinsp_perform(x, s, argc, argv);
    else if (s == sinsp_sym("addattr_single"))
        sinsp_addattr(x, argc, argv);
    else if (s == sinsp_sym("removeattr_single"))
        sinsp_removeattr(x);
    else if (s == sinsp_sym("revert"))
        sinsp_revert(x, sinsp_selectedrow(x));
    else if (s == sinsp_sym("undo") || s == sinsp_sym("redo"))
        object_handlecommand(sinsp_patcherview(x), s, nullptr, nullptr, nullptr);
    else if (s == sinsp_sym("showattrs"))
        sinsp_showattrs(x);
    else if (s == sinsp_sym("copyattribute"))
        inspector_copyrow(x->box, sinsp_selectedrow(x));
    return nullptr;
}

// Used both to register the commands and to recognise them in sinsp_updatecommand. A new command
// needs a name here, a rule in sinsp_enabled and a branch in sinsp_docommand.
constexpr const char *kSinspCommands[] = {
    "addattr_single",  "removeattr_single", "loadskin", "saveskin", "listpaths",
    "defaultdefaults", "showprefsfolder",   "revert",   "undo",     "redo",
    "showattrs",       "copyattribute"};

// The command's state for the menus: 1 enabled, 2 ticked.
void *sinsp_updatecommand(t_singleinspector *x, t_symbol *s, t_atom_long *out) {
    bool known = false;
    for (const char *name : kSinspCommands)
        known = known || s == sinsp_sym(name);
    if (!known) return nullptr;
    bool on = sinsp_enabled(x, s);
    bool ticked = s == sinsp_sym("showattrs") && x->box && x->box->attrvisible;
    // An enabled "showattrs" whose attributes are visible gives 1 | 2 = 3. If it is ticked but not
    // allowed it gives 2 and the result is null. For an unknown command *out is left unwritten.
    if (out) *out = (on ? 1 : 0) | (ticked ? 2 : 0);
    return on ? x : nullptr;
}

// Creation.

// What the object goes by: a box's help name (its object's), else the class name.
t_symbol *sinsp_name(t_object *inspectee) {
    t_symbol *help = class_is_box(object_class(inspectee))
                         ? jbox_gethelpname(reinterpret_cast<t_jbox *>(inspectee))
                         : nullptr;
    return help && help->s_name[0] ? help : object_classname(inspectee);
}

// The box and header are made while no view is known, so the box is first sized from the starting
// rectangle. sinsp_vis then finds the view, after which widths and layout can use it, and the tab
// comes last because it needs the box and tabs. Only a missing window is a failure; without a box
// the window still opens.
bool sinsp_makewindow(t_singleinspector *x) {
    SinspRect r = sinsp_firstrect(x->inspectee);
    t_symbol *title = sinsp_asksym(x->inspectee, "inspector_title");
    // An inspectee without a title of its own gets one built from its name, such as "jpatcher
    // inspector".
    if (!title)
        title = gensym((std::string(sinsp_name(x->inspectee)->s_name) + " inspector").c_str());
    std::string toolbar = sinsp_toolbarid(x->inspectee);
    x->patcher = inspectorwindow_new(&x->ob, r.data(), title, toolbar.c_str());
    if (!x->patcher) return false;
    x->box = sinsp_makebox(x);
    t_symbol *names[kSinspTabCount];
    for (int i = 0; i < kSinspTabCount; ++i)
        names[i] = sinsp_tabname(x, i);
    inspectorwindow_makeheader(x->patcher, &x->ob, names, x->tabs, &x->filter);
    sinsp_vis(x);
    sinsp_applywidths(x);
    sinsp_layout(x);
    sinsp_showtab(x, sinsp_firsttab(x));
    return true;
}

// Must run before anything that can fail, because sinsp_free reads these fields even when the
// window was never made.
void sinsp_defaults(t_singleinspector *x, t_object *inspectee) {
    x->inspectee = inspectee;
    x->patcher = x->view = x->filter = nullptr;
    x->box = nullptr;
    for (t_object *&tab : x->tabs)
        tab = nullptr;
    x->tab = nullptr;
    x->targets = new std::vector<t_object *>{inspectee};
    x->header = kSinspHeader;
    x->canshowattrs = 0;
    x->fontname = nullptr;
    x->fontsize = 0;
    x->fontface = 0;
}

void *sinsp_new(t_object *inspectee) {
    if (!inspectee || !object_valid(inspectee)) return nullptr;
    auto found = sinsp_byobject().find(inspectee);
    // Keeps to one inspector per object: asking again shows the existing window and returns the
    // same pointer, so a caller must not assume it got a new object.
    if (found != sinsp_byobject().end()) {
        sinsp_vis(found->second);
        return found->second;
    }
    auto *x = static_cast<t_singleinspector *>(object_alloc(g_sinsp_class));
    if (!x) return nullptr;
    sinsp_defaults(x, inspectee);
    // The two objects are attached both ways, and sinsp_free undoes both.
    sinsp_attach(x, inspectee);
    object_register(sinsp_sym("nobox"), symbol_unique(), x);
    object_attach_byptr(inspectee, x);
    // Entered before the window is made, so singleinspector_for already finds this inspector while
    // the inspectee answers the window's questions.
    sinsp_byobject()[inspectee] = x;
    if (!sinsp_makewindow(x)) {
        // Runs sinsp_free, which also takes the entry back out of the table.
        object_free(x);
        return nullptr;
    }
    sinsp_takefont(x);
    return x;
}

void sinsp_free(t_singleinspector *x) {
    sinsp_forget(x);
    // Kept in a local because sinsp_dropwindow clears the field. Dropping the parts first also
    // detaches from the window, so freeing it below does not send its "free" back to an object
    // half taken apart. When the window itself started this, the field is already null.
    t_object *patcher = x->patcher;
    sinsp_dropwindow(x);
    if (patcher && object_valid(patcher)) object_free(patcher);
    sinsp_detach(x, x->inspectee);
    if (x->inspectee && object_valid(x->inspectee)) object_detach_byptr(x->inspectee, x);
    delete x->targets;
}

} // namespace

// Later calls return at once, so the class is registered a single time.
void singleinspector_initclass() {
    if (g_sinsp_class) return;
    t_class *c = class_new("singleinspector", as_method(sinsp_new), as_method(sinsp_free),
                           sizeof(t_singleinspector), nullptr, ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("inspectee", gensym("object"), ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(t_singleinspector, inspectee)));
    class_addattr(c, attr_offset_new("inspector_patcher", gensym("object"),
                                     ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE, nullptr, nullptr,
                                     offsetof(t_singleinspector, patcher)));
    class_addattr(c, attr_offset_new("canshowattrs", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, canshowattrs)));
    class_addattr(c, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, fontname)));
    class_addattr(c, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, fontsize)));
    class_addattr(c, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, fontface)));
    fontpanel_addclientattributes(c);
    // Messages the window, the font panel and the inspector box can send by name; each function
    // takes the object first and then the untyped arguments its signature shows.
    const struct {
        method fn;
        const char *name;
    } messages[] = {
        {as_method(sinsp_notify), "notify"},
        {as_method(sinsp_patcherview_invis), "patcherview_invis"},
        {as_method(sinsp_getcommontabname), "getcommontabname"},
        {as_method(sinsp_getcommontabfiltermethod), "getcommontabfiltermethod"},
        {as_method(sinsp_fontinfochanged), "fontinfochanged"},
        {as_method(sinsp_getfontview), "getfontview"},
        {as_method(sinsp_updatelookandfeel), "updatelookandfeel"},
        {as_method(sinsp_inspectagain), "inspectagain"},
    };
    for (const auto &m : messages)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    class_addmethod(c, as_method(sinsp_vis), "vis", 0);
    class_addmethod(c, as_method(sinsp_updatecommand), "updatecommand", ATOM_CCALL, 0);
    // All commands share one handler and one enabler, which tell them apart by the command symbol
    // they are given.
    for (const char *name : kSinspCommands)
        class_addcommand(c, as_method(sinsp_docommand), as_method(sinsp_enabler), nullptr, name);
    class_register(gensym("nobox"), c);
    // Set last, so a non-null value means the class is complete and registered.
    g_sinsp_class = c;
}

// Only looks up and never creates: null means the object has no single inspector open at present.
t_object *singleinspector_for(t_object *inspectee) {
    auto found = sinsp_byobject().find(inspectee);
    return found == sinsp_byobject().end() ? nullptr : &found->second->ob;
}

// Like the accessors below it takes null and gives null, but any other pointer is cast unchecked,
// so it must be a single inspector.
t_object *singleinspector_window(t_object *x) {
    return x ? reinterpret_cast<t_singleinspector *>(x)->patcher : nullptr;
}

t_object *singleinspector_view(t_object *x) {
    return x ? reinterpret_cast<t_singleinspector *>(x)->view : nullptr;
}

// Null also when the box could not be made or has been freed while the window remains.
t_object *singleinspector_inspectorbox(t_object *x) {
    auto *s = reinterpret_cast<t_singleinspector *>(x);
    return s && s->box ? &s->box->d.b.b_ob : nullptr;
}

t_symbol *singleinspector_tab(t_object *x) {
    return x ? reinterpret_cast<t_singleinspector *>(x)->tab : nullptr;
}

// An index out of range selects the first tab, so 7 acts like 0. The choice is remembered for the
// inspectee's class, just as a click is.
void singleinspector_selecttab(t_object *x, t_atom_long index) {
    if (x) sinsp_showtab(reinterpret_cast<t_singleinspector *>(x), index);
}
