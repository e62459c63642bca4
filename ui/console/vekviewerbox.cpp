// console viewer box: "vekviewerbox" puts the console's one data view into each patcher view
// of its patcher, so the console's rows show in a sidebar as they do in the console window.
#include "ui/console/vekviewerbox.h"

#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "ui/console/consolewindow.h"
#include "ui/console/vekviewer.h"
#include "ui/fontpanel/fontpanel.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jpatcher.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Box flags: drawn by its content only, grows both ways, highlighted with the focus.
constexpr t_atom_long kViewerBoxFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_HILITE;
constexpr t_atom_long kViewerBoxClassFlags = 0x100000 | JBOX_CLASS_FONTATTR | JBOX_CLASS_COLOR;
// The console patcher's background.
constexpr double kViewerBoxBackground = 0.999;

// Set by vekviewerbox_initclass and used by vvb_new to allocate, so the class must be registered
// before a box is made.
t_class *g_viewerbox_class = nullptr;

// The data view belongs to the console's viewer, not to a box, so it is looked up on each call
// instead of being kept in the box. Null while there is no viewer; the callers then do nothing.
t_jdataview *vvb_dataview() {
    t_vekviewer *viewer = consolewindow_viewer();
    return viewer ? viewer->dv : nullptr;
}

// Hands the new patcher view to the shared data view, with this box as its place there. The box
// keeps no record of its own, so several boxes and views can show the same rows.
void *vvb_newpatcherview(t_jbox *x, t_object *view) {
    if (t_jdataview *dv = vvb_dataview(); dv && view) jdataview_patchervis(dv, view, &x->b_ob);
    return nullptr;
}

// Takes just this view away from the data view. The view alone identifies what to undo, so the box
// is not needed.
void *vvb_freepatcherview(t_jbox *, t_object *view) {
    if (t_jdataview *dv = vvb_dataview(); dv && view) jdataview_patcherinvis(dv, view);
    return nullptr;
}

// Answers the two visibility messages: the data view is tied to a patcher view's creation and end,
// so being shown or hidden in between needs no work.
void *vvb_nothing(t_jbox *, t_object *) {
    return nullptr;
}

// The box stays where it is and reaches the container's right and bottom edges.
t_atom_long vvb_containersizechange(t_jbox *x, double cw, double ch, double *width,
                                    double *height) {
    return jdataview_containersizechange(&x->b_ob, cw, ch, width, height, 1, 1);
}

// The order matters: jbox_new sets up the box, the dictionary's attributes are then applied to it,
// and jbox_ready comes last, when the box is complete.
void *vvb_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_jbox *>(object_alloc(g_viewerbox_class));
    if (!x) return nullptr;
    jbox_new(x, kViewerBoxFlags, argc, argv);
    x->b_firstin = &x->b_ob;
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(x);
    return x;
}

// Releases the box part alone; the console's data view and its rows outlive the box.
void vvb_free(t_jbox *x) {
    jbox_free(x);
}

// The font name as a word of the box's text: in double quotes when it holds white space.
std::string vvb_fontnametext(t_symbol *name) {
    // A null name gives empty text. Arial stays as it is, while Courier New comes back in double
    // quotes so that it is read as one word.
    std::string text = name ? name->s_name : "";
    if (text.find_first_of(" \t\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // When quoting, double quotes inside the name are dropped, since one of them would end the
    // quoted word early.
    for (char c : text)
        if (c != '"') quoted += c;
    return quoted + "\"";
}

t_object *vvb_makepatcher(const double rect[4]) {
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid "
        "vekwindow @defaultfocusbox thevekviewer",
        rect[0], rect[1], rect[2], rect[3], kViewerBoxBackground, kViewerBoxBackground,
        kViewerBoxBackground, 1.0);
    if (!d) return nullptr;
    // The title holds a space, so it is added as one symbol; in the format text above, an unquoted
    // space separates words.
    dictionary_appendsym(d, gensym("title"), gensym("Vek Runtime"));
    t_atom holder;
    atom_setobj(&holder, d);
    auto *patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &holder));
    // The dictionary still belongs to this function after the call, so it is freed whether or not
    // a patcher was made.
    object_free(d);
    return patcher;
}

} // namespace

void vekviewerbox_initclass() {
    // Concurrent callers wait here until the first has finished, so boxes can be made as soon as
    // this returns.
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("vekviewerbox", as_method(vvb_new), as_method(vvb_free),
                               sizeof(t_jbox), nullptr, ATOM_LISTARGS, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, kViewerBoxClassFlags);
        class_addmethod(c, as_method(vvb_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vvb_freepatcherview), "freepatcherview", ATOM_CCALL, 0);
        for (const char *s : {"patcherview_vis", "patcherview_invis"})
            class_addmethod(c, as_method(vvb_nothing), s, ATOM_CCALL, 0);
        class_addmethod(c, as_method(vvb_containersizechange), "containersizechange", ATOM_CCALL,
                        0);
        class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                                 "0. 0. 200. 200.");
        class_register(gensym("box"), c);
        g_viewerbox_class = c;
    });
}

t_object *vekviewerbox_newpatcher() {
    vekviewerbox_initclass();
    // The viewer must exist before the patcher gets a view: vvb_newpatcherview attaches nothing
    // when it finds no data view.
    if (!consolewindow_makeviewer()) return nullptr;
    double rect[4];
    consolewindow_getrect(rect);
    t_object *patcher = vvb_makepatcher(rect);
    if (!patcher) return nullptr;
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    t_symbol *fontname = nullptr;
    double fontsize = 0;
    consolewindow_getfont(&fontname, &fontsize);
    const std::string name = vvb_fontnametext(fontname);
    // The varname must match @defaultfocusbox in vvb_makepatcher. The box takes just the
    // rectangle's size: {100, 50, 400, 300} gives a box at 0, 0 that is 400 wide and 300 high.
    newobject_sprintf(patcher,
                      "@vekclass vekviewerbox @patching_rect 0. 0. %.6f %.6f @fontname %s "
                      "@fontsize %.2f @varname thevekviewer",
                      rect[2], rect[3], name.c_str(), fontsize);
    // The font panel shows the console's font for the console window object.
    if (t_object *console = jvekwindow_console())
        fontpanel_settargetfont(0, fontsize, fontname, console);
    return patcher;
}

t_object *vekviewerbox_newview(t_object *patcher, t_symbol *windowclass) {
    if (!patcher) return nullptr;
    t_atom args[2];
    atom_setobj(args, patcher);
    t_atom_long count = 1;
    // The patcher fills the first place, so the window class goes into args[1] and the count
    // becomes 2.
    if (windowclass) atom_setsym(args + count++, windowclass);
    auto *view = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("patcherview"), count, args));
    if (!view) return nullptr;
    // Told after the view is made, since the message goes to the patcher's views and this one must
    // be among them.
    vekviewerbox_tellimbed(patcher);
    // The console window object hears of the view's end and does the console's commands.
    if (t_object *console = jvekwindow_console())
        object_attr_setobj(view, gensym("owner"), console);
    object_attr_setlong(view, gensym("listwindow"), 0);
    return view;
}

void vekviewerbox_tellimbed(t_object *patcher) {
    auto *console = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    // The console's patcher is recognised by its pointer, so consolewindow_patcher must already
    // return it when its first view is made.
    if (!patcher || !console || console->imbedtold || patcher != consolewindow_patcher()) return;
    jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(patcher), gensym("imbed"));
    console->imbedtold = 1;
}
