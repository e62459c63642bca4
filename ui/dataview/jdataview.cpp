// The class "jdataview": its life, its views and the messages it sends its client.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "ui/dataview/jdataview_internal.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

t_class *g_class = nullptr;

DataViewPeer *make_noview(t_jdataview *, t_object *, t_object *) {
    return nullptr;
}

t_jdataview_viewmaker g_viewmaker = make_noview;

void redraw_all(t_jdataview *x) {
    jdataview_notify(x, gensym("cellschanged"), nullptr);
}

// The wantfree notice must go out first, because jdataview_notify walks x->views, which is gone
// right after. The sections are freed one by one before the vector that lists them.
void jdataview_free(t_jdataview *x) {
    if (x->inchange) jdataview_notify(x, gensym("wantfree"), nullptr);
    delete x->views;
    x->views = nullptr;
    jdataview_freecolumns(x);
    if (x->redrawqelem) qelem_free(x->redrawqelem);
    x->redrawqelem = nullptr;
    if (x->sections)
        for (t_jdataview_section *section : *x->sections)
            jdataview_freesection(section);
    delete x->sections;
    x->sections = nullptr;
    delete x->typeselectindex;
    x->typeselectindex = nullptr;
}

void showhidden(t_jdataview *x) {
    jdataview_notify(x, gensym("showallcolumns"), nullptr);
}

void notifycomponents(t_jdataview *x, t_symbol *s, void *data) {
    jdataview_notify(x, s, data);
}

void set_defaults(t_jdataview *x) {
    x->rowheight = 18;
    x->rowcolor1 = {1, 1, 1, 1};
    x->rowcolor2 = {0.95, 0.95, 0.95, 1};
    x->fontname = preferences_getsym("system_fontname");
    x->fontsize = 14;
    x->columnheaderheight = 22;
    x->drawgrid = 1;
    x->keyfocusable = 1;
    x->showhscroll = x->showvscroll = 1;
    x->usesystemfont = 1;
}

// The deferred end of a new view: listen to the patcher component and size to it.
void attach_view(t_jdataview *x, t_symbol *, short, t_atom *argv) {
    // The atom carries the patcher view, and the view is looked up again here: if
    // jdataview_patcherinvis removed it before this deferred call ran, nothing is found and
    // nothing happens.
    auto *pv = static_cast<t_object *>(atom_getobj(argv));
    if (DataViewPeer *view = jdataview_getview(x, pv)) view->attach();
}

// A lookup can also yield method_false, which counts as not understood, as does a null object.
// Callers can thus pass an unset client.
bool understands(t_object *x, t_symbol *s) {
    method m = x ? zgetfn(x, s) : nullptr;
    return m && m != as_method(method_false);
}

// Brings a new view up to the current settings by sending it the change notices directly. Going
// through jdataview_notify would repeat them to the other views and miss this one, which joins
// x->views later.
void send_newview(t_jdataview *x, DataViewPeer *view) {
    for (const char *s : {"rowheightchanged", "fontnamechanged", "fontsizechanged",
                          "canselectchanged", "update", "keyfocuschanged", "borderchanged"})
        view->handlenotification(x, gensym(s), nullptr);
}

} // namespace

void jdataview_setviewmaker(t_jdataview_viewmaker maker) {
    g_viewmaker = maker ? maker : make_noview;
}

void jdataview_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        indexmap_initclass();
        t_class *column = class_new("jcolumn", nullptr, nullptr,
                                    static_cast<t_atom_long>(sizeof(t_jcolumn)), nullptr, 0, 0);
        class_register(gensym("nobox"), column);
        t_class *c = class_new("jdataview", nullptr, as_method(jdataview_free),
                               static_cast<t_atom_long>(sizeof(t_jdataview)), nullptr, 0, 0);
        class_addmethod(c, as_method(showhidden), "showhidden", ATOM_CCALL, 0);
        class_addmethod(c, as_method(notifycomponents), "notifycomponents", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_jdataview *jdataview_new() {
    jdataview_initclass();
    auto *x = static_cast<t_jdataview *>(object_alloc(g_class));
    if (!x) return nullptr;
    set_defaults(x);
    x->views = new std::vector<DataViewPeer *>();
    x->columns = new std::vector<t_jcolumn *>();
    x->sections = new std::vector<t_jdataview_section *>();
    x->redrawqelem = qelem_new(x, as_method(redraw_all));
    // Needs the sections vector in place and keeps the rule that it is never empty. On failure
    // object_free runs jdataview_free, which releases what was allocated above.
    if (jdataview_addsection(x, "default", nullptr, 0)) return x;
    object_free(x);
    return nullptr;
}

void jdataview_setclient(t_jdataview *x, t_object *client) {
    x->client = client;
}

t_object *jdataview_getclient(t_jdataview *x) {
    return x->client;
}

void jdataview_notify(t_jdataview *x, t_symbol *s, void *arg) {
    // A handler may add or remove views: walk a copy.
    std::vector<DataViewPeer *> views = *x->views;
    for (DataViewPeer *view : views) {
        view->handlenotification(x, s, arg);
        object_notify(x, s, arg);
    }
}

DataViewPeer *jdataview_getview(t_jdataview *x, t_object *pv) {
    for (DataViewPeer *view : *x->views)
        if (!pv || view->patcherview() == pv) return view;
    return nullptr;
}

void jdataview_patchervis(t_jdataview *x, t_object *pv, t_object *box) {
    DataViewPeer *view = g_viewmaker(x, pv, box);
    if (!view) return;
    // Sent before buildtable so that the view knows of the setting when it builds its table.
    if (x->usecharheightfont) view->handlenotification(x, gensym("usecharheight"), nullptr);
    view->buildtable(pv);
    if (understands(pv, gensym("setcontainedcomponent")))
        object_method(pv, gensym("setcontainedcomponent"), box, view->component());
    send_newview(x, view);
    x->views->push_back(view);
    if (x->scrollset) view->setscrollvisible(x->showvscroll, x->showhscroll);
    // A sort column waiting for a view goes to the first one made after it was set, and is cleared
    // so that later views don't receive it.
    if (x->pendingsortcolumn) {
        view->handlenotification(x, gensym("sortcolumn"), x->pendingsortcolumn);
        x->pendingsortcolumn = nullptr;
    }
    t_atom a;
    atom_setobj(&a, pv);
    defer_low(x, as_method(attach_view), nullptr, 1, &a);
}

void jdataview_patcherinvis(t_jdataview *x, t_object *pv) {
    DataViewPeer *view = jdataview_getview(x, pv);
    if (!view) return;
    view->detach();
    x->views->erase(std::find(x->views->begin(), x->views->end(), view));
}

t_atom_long jdataview_containersizechange(t_object *box, double cw, double ch, double *width,
                                          double *height, int asr, int asb) {
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, gensym("patching_rect"), 4, rect);
    // A side that follows the container stretches from the box's offset to the container's edge:
    // cw 500 with a left of 20 gives w 480. Otherwise the current size stays. Both sides go to
    // patching_size, but width and height are written just for the sides that follow.
    double w = asr ? cw - rect[0] : rect[2];
    double h = asb ? ch - rect[1] : rect[3];
    if (asr && width) *width = w;
    if (asb && height) *height = h;
    double size[2] = {w, h};
    object_attr_setdouble_array(box, gensym("patching_size"), 2, size);
    return 1;
}

// Null when the client is unset or doesn't understand s, so the cell functions below use it as
// their test before sending.
method jdataview_clientmethod(t_jdataview *x, t_symbol *s) {
    return s && understands(x->client, s) ? zgetfn(x->client, s) : nullptr;
}

std::string jdataview_celltext(t_jdataview *x, t_symbol *colname, t_rowid id, t_atom_long size) {
    if (!colname || !id || !jdataview_clientmethod(x, gensym("getcelltext"))) return {};
    // The extra byte leaves a terminator even if the client fills all size bytes. strnlen then
    // cuts at the first zero: with size 8 the buffer has 9 bytes, and a text of abc leaves a
    // string of 3.
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    object_method(x->client, gensym("getcelltext"), colname, id, buffer.data(), size);
    buffer.resize(strnlen(buffer.data(), static_cast<size_t>(size)));
    return buffer;
}

double jdataview_cellvalue(t_jdataview *x, t_symbol *colname, t_rowid id) {
    if (!colname || !id || !jdataview_clientmethod(x, gensym("getcellvalue"))) return 0;
    // count goes in as 1, the room in value, and the client may change it. The preset 0 is the
    // result when the client writes nothing, and a count of 0 or less also gives 0.
    t_atom_long count = 1;
    t_atom value;
    atom_setlong(&value, 0);
    object_method(x->client, gensym("getcellvalue"), colname, id, &count, &value);
    return count > 0 ? atom_getfloat(&value) : 0;
}

// Sends a cell message whose answer isn't needed; a return value is dropped. A null column, a row
// id of 0 or a client lacking the message makes it do nothing.
void jdataview_clientcell(t_jdataview *x, t_symbol *s, t_symbol *colname, t_rowid id) {
    if (!colname || !id || !jdataview_clientmethod(x, s)) return;
    object_method(x->client, s, colname, id);
}
