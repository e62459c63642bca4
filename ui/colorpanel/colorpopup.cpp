// colour popup: "colorpopup" edits the colour attribute of boxes or patch cords from the colour
// panel, each gesture one undoable step through the view's patcher controller, and goes away
// when the panel lets it go, its view's selection changes or another window becomes active.
#include <mutex>

#include "patcher/elementlabels.h"
#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "ui/colorpanel/colorpanel.h"
#include "ui/dataview/dataviewbox.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Ties a set of boxes or patch cords to the colour panel for as long as one popup object lives.
// Colours flow from the panel through the link into linked(), and from there through apply() to
// the patcher controller, which changes all targets at once. Changes made elsewhere flow back
// through popup_notify() and target_changed() to the panel. Two flags keep these paths from
// feeding each other: one covers the popup's own changes, the other its destruction. The popup
// ends itself, either directly from a notification or by a deferred call when the panel drops the
// link.
struct t_colorpopup {
    // Has to stay the first member, because linked() receives a pointer to it and casts that back
    // to the whole popup.
    t_object ob;
    t_symbol *attrname;
    t_atomarray *targets;
    // May be null when the view has no patcher; then no colour is applied and no transaction is
    // opened.
    t_object *controller;
    t_object *link;
    // Set at the start of popup_free, so that notifications and link calls caused by the teardown
    // do not free the popup a second time.
    char freeing;
    // Nonzero while the controller sets the attribute, which marks the resulting notifications as
    // the popup's own.
    char applying;
    t_object *view;
    t_object *app;
};

t_class *g_class = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

t_symbol *attr_name(void *data) {
    return data ? static_cast<t_symbol *>(object_method(data, S("getname"))) : nullptr;
}

// Skips atoms without an object and does nothing without a target list. The callback is a plain
// function pointer, so lambdas passed here cannot capture anything.
void each_target(t_colorpopup *x, void (*fn)(t_colorpopup *, t_object *)) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (!x->targets || atomarray_getatoms(x->targets, &argc, &argv) != 0) return;
    for (t_atom_long i = 0; i < argc; ++i)
        if (auto *t = static_cast<t_object *>(atom_getobj(argv + i))) fn(x, t);
}

void set_editactive(t_object *t, t_atom_long on) {
    object_attr_setlong(t, S("editactive"), on);
}

// Hands all targets to the controller in one call with four floats in the order red, green, blue,
// alpha.
void apply(t_colorpopup *x, const t_jrgba *c) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (!x->controller || atomarray_getatoms(x->targets, &argc, &argv) != 0) return;
    t_atom values[4];
    atom_setfloat(values, c->red);
    atom_setfloat(values + 1, c->green);
    atom_setfloat(values + 2, c->blue);
    atom_setfloat(values + 3, c->alpha);
    x->applying = 1;
    jpatchercontroller_setattr_objects(4, x->controller, argc, argv, x->attrname, values);
    x->applying = 0;
}

// Runs from the low-priority queue after the panel's call has returned, since popup_free also
// frees the link that made that call.
void *free_deferred(t_colorpopup *x, t_symbol *, short, t_atom *) {
    if (!x->freeing) object_free(x);
    return nullptr;
}

// A gesture with phases 1, 2, 2, 3 opens one transaction, applies three colours and closes it. The
// opening comes before apply() at the end, so the first colour belongs to the same undo step.
void linked(t_object *owner, t_atom_long phase, const t_jrgba *c) {
    auto *x = reinterpret_cast<t_colorpopup *>(owner);
    if (phase == COLORPROXY_FIRST) {
        each_target(x, [](t_colorpopup *, t_object *t) { set_editactive(t, 1); });
        const char *label = "";
        elementlabel_lookup(S("transactions"), S("colorchange"), &label);
        if (x->controller) jpatchercontroller_begintransaction(x->controller, label ? label : "");
    } else if (phase == COLORPROXY_ENDED) {
        each_target(x, [](t_colorpopup *, t_object *t) { set_editactive(t, 0); });
        if (x->controller) jpatchercontroller_endtransaction(x->controller);
    } else if (phase == COLORPROXY_DETACHED && !x->freeing) {
        defer_low(x, as_method(free_deferred), nullptr, 0, nullptr); // not inside the link's call
    }
    if (c) apply(x, c);
}

// The active window is another one than the view's or the panel's own.
bool left_for_another_window(t_colorpopup *x) {
    t_object *window = object_attr_getobj(x->app, S("activewindow"));
    // Without an active window, or with one that has no "getassoc", the result is null, which
    // differs from the view and so counts as having left it.
    t_object *assoc = window && zgetfn(window, S("getassoc"))
                          ? static_cast<t_object *>(object_method(window, S("getassoc")))
                          : nullptr;
    t_object *panel = colorpanel_patcher();
    // The panel's own view is let through because using the panel can activate its window, and
    // that must not end the popup.
    return assoc != x->view && (!panel || assoc != object_attr_getobj(panel, S("firstview")));
}

void target_changed(t_colorpopup *x, t_object *target) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The attribute call allocates the value array, so it is freed below even when it has fewer
    // than four values.
    if (object_attr_getvalueof(target, x->attrname, &argc, &argv) == 0 && argc >= 4) {
        const t_jrgba c = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                           atom_getfloat(argv + 3)};
        colorpanel_updatecolor(&c, x->link);
    }
    if (argv) sysmem_freeptr(argv);
}

// Sorts messages by sender. After object_free the popup is gone, so every branch that frees it
// goes straight to the return without touching x.
void *popup_notify(t_colorpopup *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (x->freeing) return nullptr;
    auto *from = static_cast<t_object *>(sender);
    if (msg == S("free")) {
        object_free(x);
    } else if (msg != S("attr_modified")) {
        return nullptr;
    } else if (from == x->view) {
        if (attr_name(data) == S("selectedboxes")) object_free(x);
    } else if (from == x->app) {
        // The test above drops changes made by apply(); without it each colour from the panel
        // would be sent back to the panel.
        if (attr_name(data) == S("activewindow") && left_for_another_window(x)) object_free(x);
    } else if (attr_name(data) == x->attrname && !x->applying) {
        target_changed(x, from);
    }
    return nullptr;
}

// Cords are registered under "nobox" and boxes under "box"; an object that cannot be attached as a
// box goes through dataviewbox_attach instead.
void attach_to(t_colorpopup *x, t_object *o) {
    if (!o) return;
    if (object_classname(o) == S("jpatchline")) {
        object_attach_byptr_register(x, o, S("nobox"));
        return;
    }
    if (object_attach_byptr_register(x, o, S("box")) != VEK_ERR_NONE) dataviewbox_attach(&x->ob, o);
}

void detach_from(t_colorpopup *x, t_object *o) {
    if (o) object_detach_byptr(x, o);
}

void *popup_new(t_object *view, t_atom_long argc, t_atom *argv) {
    if (!view || argc < 1 || !argv || !atom_getobj(argv)) return nullptr;
    auto *x = static_cast<t_colorpopup *>(object_alloc(g_class));
    if (!x) return nullptr;
    auto *first = static_cast<t_object *>(atom_getobj(argv));
    t_symbol *name = object_attr_getsym(first, S("colorattrname"));
    // A missing or empty name falls back to "color". The first target decides the name for all of
    // them.
    x->attrname = name && name->s_name[0] ? name : S("color");
    x->targets = atomarray_new(argc, argv);
    t_object *patcher = object_attr_getobj(view, S("patcher"));
    x->controller = patcher ? object_attr_getobj(patcher, S("controller")) : nullptr;
    x->view = view;
    x->app = static_cast<t_object *>(S("vek")->s_thing);
    x->link = colorproxy_new(linked, &x->ob);
    each_target(x, attach_to);
    dataviewbox_attach(&x->ob, view);
    if (x->app) dataviewbox_attach(&x->ob, x->app);
    // Opaque black is what the panel shows when the first target has no colour of four values.
    t_jrgba start = {0, 0, 0, 1};
    t_atom_long n = 0;
    t_atom *values = nullptr;
    if (object_attr_getvalueof(first, x->attrname, &n, &values) == 0 && n >= 4)
        start = {atom_getfloat(values), atom_getfloat(values + 1), atom_getfloat(values + 2),
                 atom_getfloat(values + 3)};
    if (values) sysmem_freeptr(values);
    // Enabled last, because from here on the panel can call linked(), which uses the name, targets
    // and controller set above.
    colorproxy_enable(x->link, &start);
    return x;
}

void popup_free(t_colorpopup *x) {
    // Comes before the link is switched off, as that can bring a detached call which would
    // otherwise queue another free.
    x->freeing = 1;
    colorproxy_enable(x->link, nullptr);
    each_target(x, detach_from);
    detach_from(x, x->view);
    detach_from(x, x->app);
    if (x->link) object_free(x->link);
    // Released after the detaching loop, which still reads the targets from it.
    if (x->targets) object_free(&x->targets->ob);
}

} // namespace

void colorpopup_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("colorpopup", as_method(popup_new), as_method(popup_free),
                               sizeof(t_colorpopup), nullptr, ATOM_CCALL, 0);
        class_addmethod(c, as_method(popup_notify), "notify", ATOM_CCALL, 0);
        class_register(S("nobox"), c);
        g_class = c;
    });
}

// Registers the class itself if needed, so it may be called before the panel's own initialisation.
t_object *colorpopup_new(t_object *view, t_atom_long argc, t_atom *argv) {
    colorpopup_initclass();
    return static_cast<t_object *>(object_new(S("nobox"), S("colorpopup"), view, argc, argv));
}
