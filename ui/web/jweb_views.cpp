// jweb views: a web box's component in each patcher view, its placement, the notifications of
// the views, the placeholder drawn while unlocked, drops, and the box's attributes.
#include <algorithm>
#include <cstdio>
#include <string>

#include "patcher/jdrag.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "storage/dialogs/dialog.h"
#include "ui/web/jweb_internal.h"
#include "ui/web/mywebcomponent.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_patcherview.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Ties the box to the patcher views that show it. A new view gets its own component, which the
// view owns while the box keeps a safe pointer to it; when the view closes, the box drops that
// pointer. The lock of the top view decides what is seen: the live page when locked, a painted
// placeholder when unlocked. Changes of lock or visible area arrive through jweb_views_notify and
// lead to jweb_place, which resizes an autosizing box and then places the component. Files from
// the dialog, a drop or a drag pass through jweb_views_readfile, which makes a URL and hands it to
// jweb_seturl.
constexpr t_atom_long kJwebViewsPendingDelay = 500;
// The smallest size autosizing gives the box, however little room the view leaves.
constexpr double kJwebViewsMinWidth = 80;
constexpr double kJwebViewsMinHeight = 60;
constexpr double kJwebViewsGrey = 221 / 255.0;
constexpr t_atom_long kJwebViewsJustification = 36;
constexpr t_atom_long kJwebViewsLayoutFlags = 3;

// A patcher shown inside another one takes its lock from the outermost view. The view itself is
// returned when it has no top view, and null for a null view.
t_object *jweb_views_top(t_object *view) {
    t_object *top = view ? patcherview_get_topview(view) : nullptr;
    return top ? top : view;
}

bool jweb_views_locked(t_object *view) {
    t_object *top = jweb_views_top(view);
    return top && patcherview_get_locked(top);
}

// The view is asked for the method first; without a view or the method the rectangle stays all
// zero.
t_rect jweb_views_canvas(t_object *view) {
    t_rect r = {0, 0, 0, 0};
    if (view && zgetfn(view, gensym("getvisiblecanvasrect")))
        object_method(view, gensym("getvisiblecanvasrect"), &r);
    return r;
}

void jweb_views_placeall(t_jweb *x) {
    for (MyWebComponent *c : jweb_live(x))
        jweb_place(x, c);
}

// The delayed half of jweb_views_vis: the address comes back as the first atom and is loaded as if
// it had just been set.
void *jweb_views_pending(t_jweb *x, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYM) jweb_seturl(x, atom_getsym(argv));
    return nullptr;
}

// The view's component shows again as its top view's lock says.
void *jweb_views_vis(t_jweb *x, t_object *view) {
    if (MyWebComponent *c = jweb_component(x, view)) jweb_place(x, c);
    // The pending address is cleared before the load is scheduled, so a second view that becomes
    // visible meanwhile does not load it again.
    if (x->pendingurl) {
        t_atom a;
        atom_setsym(&a, x->pendingurl);
        x->pendingurl = nullptr;
        schedule_defer(x, as_method(jweb_views_pending), kJwebViewsPendingDelay, nullptr, 1, &a);
    }
    // With several views, the one that became visible last is the find view, since each call
    // replaces the one before. jweb_views_free clears the pointer when that view goes.
    if (x->enablefind && view) {
        object_attr_setobj(view, gensym("findmaster"), &x->b.b_ob);
        x->findview = view;
    }
    return nullptr;
}

void *jweb_views_invis(t_jweb *x, t_object *view) {
    // The component is asked of the view, not looked up in the box's list. It is hidden but not
    // deleted, so the page is still there when jweb_views_vis places it again.
    juce::Component *contained = nullptr;
    if (view && zgetfn(view, gensym("getcontainedcomponent")))
        object_method(view, gensym("getcontainedcomponent"), x, &contained);
    if (contained) contained->setVisible(false);
    return nullptr;
}

void *jweb_views_new(t_jweb *x, t_object *view) {
    auto *c = new MyWebComponent(x, view);
    // The safe pointer becomes null when the view deletes the component, so the box does not hold
    // a dangling one.
    x->components->emplace_back(c);
    // From here on the component belongs to the view, and nothing in the box may delete it.
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    c->setVisible(jweb_views_locked(view));
    jweb_place(x, c);
    // A new view goes through the same steps as one that becomes visible again, which also starts
    // a pending load and sets the find view.
    return jweb_views_vis(x, view);
}

// The view deletes its component itself; the box only forgets it.
void *jweb_views_free(t_jweb *x, t_object *view) {
    // The null test has to come first, because getView cannot be called on a component that is
    // gone. Entries left null by other views are removed in the same pass.
    std::erase_if(*x->components, [view](const juce::Component::SafePointer<MyWebComponent> &c) {
        return c == nullptr || c->getView() == view;
    });
    if (x->findview == view) x->findview = nullptr;
    return nullptr;
}

t_symbol *jweb_views_attrname(void *data) {
    auto *attr = static_cast<t_object *>(data);
    return attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
}

void *jweb_views_notify(t_jweb *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    // Changes of the box's own attributes are left out; for this message data is the changed
    // attribute and sender the object it belongs to.
    if (msg == gensym("attr_modified") && sender != x) {
        t_symbol *name = jweb_views_attrname(data);
        auto *view = static_cast<t_object *>(sender);
        // Only a top view's own lock counts, as an inner view follows it. The redraw makes the
        // placeholder appear or disappear with the change.
        if (name == gensym("locked") && jweb_views_top(view) == view) {
            jweb_views_placeall(x);
            jbox_redraw(&x->b);
        } else if (name == gensym("visiblecanvasrect") && jweb_views_locked(view)) {
            jweb_views_placeall(x);
        }
    }
    // The box's standard handling gets every notification, including those already acted on above.
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

void jweb_views_text(t_jgraphics *g, t_jfont *font, const char *text, double y, double width,
                     double height) {
    t_jtextlayout *layout = jtextlayout_create();
    if (!layout) return;
    jtextlayout_set(layout, text, font, 0, y, width, height, kJwebViewsJustification,
                    kJwebViewsLayoutFlags);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
}

// The grey placeholder with the address and the title, while the patcher is unlocked.
void *jweb_views_paint(t_jweb *x, t_object *view) {
    // While locked the component covers the box, so nothing is painted under it.
    if (jweb_views_locked(view)) return nullptr;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r = {0, 0, 0, 0};
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0) return nullptr;
    const t_jrgba grey = {kJwebViewsGrey, kJwebViewsGrey, kJwebViewsGrey, 1};
    jgraphics_set_source_jrgba(g, &grey);
    // Coordinates are relative to the box: starting at 1 and taking 2 off each dimension leaves a
    // margin of one unit on all sides. Only the size of r is used.
    jgraphics_rectangle(g, 1, 1, r.width - 2, r.height - 2);
    jgraphics_fill(g);
    // The size follows the global font scale, so the text keeps its proportion to other text in
    // the patcher.
    t_jfont *font = jfont_create(jfont_getsystemfontname(), 0, 0, 10 * jgraphics_getfontscale());
    // Without an address the placeholder shows the class name, so an empty box can still be
    // recognised.
    const char *url = x->url && x->url->s_name[0] ? x->url->s_name : "jweb";
    jweb_views_text(g, font, url, 10, r.width, 20);
    jweb_views_text(g, font, x->title ? x->title->s_name : "", 20, r.width, 30);
    if (font) jfont_destroy(font);
    return nullptr;
}

void *jweb_views_getdrawparams(t_jweb *, t_object *, t_boxdrawparams *p) {
    if (!p) return nullptr;
    p->d_inletheight = p->d_outletheight = 3.0f;
    p->d_inletvoffset = p->d_outletvoffset = 0;
    p->d_cornersize = p->d_borderthickness = 0;
    // Full transparency hides the standard border and fill, leaving the look of the box to the
    // placeholder or the page.
    p->d_bordercolor.alpha = p->d_fillcolor.alpha = 0;
    return nullptr;
}

void *jweb_views_readfile(t_jweb *x, t_symbol *s) {
    char name[MAX_PATH_CHARS] = "";
    // Without a name the user picks a file. The dialog returns a folder and a bare name, which are
    // joined to a full path so that both branches leave one string in name.
    if (!s || !s->s_name[0]) {
        t_pathid path = 0;
        t_fourcc type = 0;
        if (open_dialog(name, &path, &type, nullptr, 0) != 0) return nullptr;
        char full[MAX_PATH_CHARS];
        if (path_topathname(path, name, full) != 0) return nullptr;
        std::snprintf(name, sizeof name, "%s", full);
    } else {
        std::snprintf(name, sizeof name, "%s", s->s_name);
    }
    char url[MAX_PATH_CHARS];
    // A name that cannot be turned into a URL ends here, and the page shown stays.
    if (locatefile_tourl(name, url) != 0) return nullptr;
    jweb_seturl(x, gensym(url));
    return nullptr;
}

t_atom_long jweb_views_candropfiles(t_jweb *) {
    return 1;
}

t_atom_long jweb_views_dropfiles(t_jweb *x, t_atom_long argc, t_atom *argv) {
    // A drop of several files is refused as a whole instead of loading one of them. The 1 below
    // means that the drop was taken, even if the file is then not found.
    if (argc != 1 || !argv || atom_gettype(argv) != ATOM_SYM) return 0;
    jweb_views_readfile(x, atom_getsym(argv));
    return 1;
}

t_atom_long jweb_views_acceptsdrag(t_jweb *x, t_jdrag *drag, t_object *) {
    if (!drag) return 0;
    // Items in these roles are refused before an action is added, so the box offers nothing for
    // them.
    for (const char *role : {"patcher", "helpfile", "object", "prototype", "clipping"})
        if (jdrag_matchdragrole(drag, gensym(role), 1)) return 0;
    const std::string label =
        jdrag_label("Load %s in web browser", {jdrag_getitemstring(drag, 0, false, false)});
    // The action names the method drag_drag, so choosing it calls jweb_views_dragdrag, which does
    // the loading.
    jdrag_add(drag, &x->b.b_ob, gensym("drag_drag"), label.c_str(), nullptr);
    return 1;
}

void *jweb_views_dragdrag(t_jweb *x, t_jdrag *drag, t_atom_long index) {
    if (!drag) return nullptr;
    std::string name = jdrag_getitemstring(drag, index, false, false);
    t_symbol *role = jdrag_itemrole(drag, index);
    // Tutorials and vignettes are dragged by bare name, so the ending of their file is added: a
    // tutorial item called basics becomes basics.vektut.xml. Other roles keep the name as it is.
    if (role == gensym("tutorial")) name += ".vektut.xml";
    if (role == gensym("vignette")) name += ".vekvig.xml";
    jweb_views_readfile(x, gensym(name.c_str()));
    return nullptr;
}

// Each view's margins to the right and bottom of the box, kept while autosizing.
t_errcode jweb_views_setautosize(t_jweb *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_NONE;
    x->autosize = atom_getlong(argv) ? 1 : 0;
    // Turning autosize off leaves the box at its present size and keeps the old margins; turning
    // it on again measures them anew.
    if (!x->autosize) return VEK_ERR_NONE;
    for (MyWebComponent *c : jweb_live(x)) {
        const t_rect canvas = jweb_views_canvas(c->getView());
        t_rect r = {0, 0, 0, 0};
        jbox_get_rect_for_view(&x->b.b_ob, c->getView(), &r);
        // With a canvas 800 wide starting at 0 and a box at x 100 that is 320 wide, the right
        // margin is 800 - 420 = 380. The box has one pair of margins, so with several views the
        // last one measured stays.
        x->marginright = canvas.width - (r.x + r.width);
        x->marginbottom = canvas.height - (r.y + r.height);
    }
    return VEK_ERR_NONE;
}

t_errcode jweb_views_seturl(t_jweb *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) return VEK_ERR_NONE;
    t_symbol *url = atom_getsym(argv);
    // An empty symbol is ignored, so a patcher saved without an address loads nothing. The setter
    // does not write the field itself but leaves storing and loading to jweb_seturl.
    if (url->s_name[0]) jweb_seturl(x, url);
    return VEK_ERR_NONE;
}

t_errcode jweb_views_setscrollbars(t_jweb *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_NONE;
    // The value is reduced to 0 or 1 and kept in the box as well as passed to the components that
    // exist now.
    x->scrollbars = atom_getlong(argv) ? 1 : 0;
    for (MyWebComponent *c : jweb_live(x))
        c->setScrollbars(x->scrollbars != 0);
    return VEK_ERR_NONE;
}

// Looks the attribute up by name, so class_addattr must have added it before. An attribute without
// a label is marked invisible, but its value is still saved with the patcher.
void jweb_views_attrattrs(t_class *c, const char *name, const char *label, bool basic, bool onoff) {
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    if (label) {
        class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    } else {
        class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1");
    }
    if (basic) class_attr_addattr_parse(c, name, "basic", gensym("long"), 0, "1");
    if (onoff)
        class_attr_addattr_format(c, name, "style", gensym("symbol"), 0, "s", gensym("onoff"));
}

void jweb_views_category(t_class *c, const char *name) {
    // The category name is translated, so it has to match the translated heading other boxes use.
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s",
                              translation_hooks().gensym_tr("Appearance"));
}

} // namespace

void jweb_place(t_jweb *x, MyWebComponent *c) {
    t_object *view = c ? c->getView() : nullptr;
    t_object *top = jweb_views_top(view);
    if (!x || !c) return;
    // The box is resized only in a view whose top view is visible, as the canvas of a hidden one
    // says nothing about the room there is.
    if (x->autosize && view && top && patcherview_get_visible(top)) {
        const t_rect canvas = jweb_views_canvas(view);
        t_rect r = {0, 0, 0, 0};
        jbox_get_rect_for_view(&x->b.b_ob, view, &r);
        // With the right margin 380 and the box at x 100, a canvas 1000 wide gives 1000 - 100 -
        // 380 = 520. A canvas 500 wide would give 20, which is raised to the minimum of 80.
        r.width = std::max(kJwebViewsMinWidth, canvas.width - (r.x - canvas.x) - x->marginright);
        r.height =
            std::max(kJwebViewsMinHeight, canvas.height - (r.y - canvas.y) - x->marginbottom);
        jbox_set_rect_for_view(&x->b.b_ob, view, &r);
    }
    // This runs with or without autosize, and after the box has its new rectangle, so the
    // component is placed by the current one.
    c->place();
}

void jweb_addmethods_views(t_class *c) {
    // These are called from C with plain pointer arguments, so nothing checks their types: each
    // function must have the parameters its message passes. Both acceptsdrag messages share one
    // function, so a drag is judged alike in a locked and an unlocked patcher.
    for (auto [name, fn] : {std::pair{"newpatcherview", as_method(jweb_views_new)},
                            std::pair{"freepatcherview", as_method(jweb_views_free)},
                            std::pair{"patcherview_vis", as_method(jweb_views_vis)},
                            std::pair{"patcherview_invis", as_method(jweb_views_invis)},
                            std::pair{"paint", as_method(jweb_views_paint)},
                            std::pair{"getdrawparams", as_method(jweb_views_getdrawparams)},
                            std::pair{"notify", as_method(jweb_views_notify)},
                            std::pair{"candropfiles", as_method(jweb_views_candropfiles)},
                            std::pair{"dropfiles", as_method(jweb_views_dropfiles)},
                            std::pair{"acceptsdrag_locked", as_method(jweb_views_acceptsdrag)},
                            std::pair{"acceptsdrag_unlocked", as_method(jweb_views_acceptsdrag)},
                            std::pair{"drag_drag", as_method(jweb_views_dragdrag)}})
        class_addmethod(c, fn, name, ATOM_CCALL, 0);
    // Unlike the calls above, readfile can be sent as a message with an optional name; without one
    // it opens the file dialog.
    class_addmethod(c, as_method(jweb_views_readfile), "readfile", ATOM_SYM_OPT, 0);
}

void jweb_addattributes(t_class *c) {
    struct Flag {
        const char *name;
        t_ptr_int offset;
        method set;
        const char *label;
        bool basic;
        bool appearance;
    };
    // The table suits fields of type char, since the loop below adds them all with that type. A
    // null setter means that the value is written straight to the field at the offset.
    const Flag flags[] = {
        {"autosize", offsetof(t_jweb, autosize), as_method(jweb_views_setautosize),
         "Autosize to Containing View", true, true},
        {"scrollbars", offsetof(t_jweb, scrollbars), as_method(jweb_views_setscrollbars),
         "Enable Scrollbars", true, true},
        {"patcher_title", offsetof(t_jweb, patcher_title), nullptr, nullptr, false, true},
        {"res_report", offsetof(t_jweb, res_report), nullptr, "Report Resource Loading", false,
         false},
        {"enablefind", offsetof(t_jweb, enablefind), nullptr, nullptr, false, false}};
    for (const Flag &f : flags) {
        class_addattr(c, attr_offset_new(f.name, gensym("char"), 0, nullptr, f.set, f.offset));
        // An attribute with a label also gets the on/off style; the others are invisible and need
        // none.
        jweb_views_attrattrs(c, f.name, f.label, f.basic, f.label != nullptr);
        if (f.appearance) jweb_views_category(c, f.name);
    }
    class_addattr(c, attr_offset_new("patcher_title_prefix", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_jweb, patcher_title_prefix)));
    jweb_views_attrattrs(c, "patcher_title_prefix", nullptr, false, false);
    jweb_views_category(c, "patcher_title_prefix");
    // The setter sends a change through jweb_seturl, so that setting the attribute loads the page
    // and does not just change the field.
    class_addattr(c, attr_offset_new("url", gensym("symbol"), 0, nullptr,
                                     as_method(jweb_views_seturl), offsetof(t_jweb, url)));
    jweb_views_attrattrs(c, "url", "Current URL", true, false);
    // These two attributes are not added here but only adjusted, so the box's basic set-up has to
    // come before this call. A new box measures 320 by 240.
    class_attr_addattr_parse(c, "ignoreclick", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 320. 240.");
}
