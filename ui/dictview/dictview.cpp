// dictview: the dictionary viewer box (its dictionary by name or handed over, the component of
// each view, the changes it follows) and the object that opens a viewer window on double-click.
#include <cstdio>
#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "runtime/host/servicehooks.h"
#include "ui/dictview/dictview.h"
#include "vek_atom.h"
#include "vek_fileformat.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"
#include "storage/dialogs/dialog.h"

namespace {

// Shows a dictionary's content in a box, and in a window opened by a second object. The box either
// finds a dictionary by name, retaining it and listening to it, or borrows a pointer; the borrowed
// flag decides what dictview_letgo has to undo. A "modified" notification repeats the lookup by
// name, and "free" drops the pointer. The window object owns its dictionary, lends it to a viewer
// box in a patcher of its own and keeps that box as large as the view.
t_class *g_dictview_class = nullptr;
t_class *g_dvwindow_class = nullptr;

constexpr t_atom_long kDictviewBoxFlags = 67;
constexpr t_fourcc kDictviewJson = VEK_FOURCC('J', 'S', 'O', 'N');

// Does nothing while no component exists; dictview_newpatcherview fills a component made later.
// The dictionary passed on may be null.
void dictview_show(t_dictview *x) {
    if (DictionaryViewComponent *c = dictview_component(x)) c->rebuild(x->dictionary);
}

// Lets go of the dictionary shown: the box stops listening, and releases it unless borrowed.
void dictview_letgo(t_dictview *x) {
    if (!x->dictionary) return;
    // A borrowed dictionary was neither retained nor attached to, so there is nothing to undo.
    // Otherwise the detach comes first, since the release may be the last one.
    if (!x->borrowed) {
        object_detach_byptr(x, x->dictionary);
        dictobj_release(x->dictionary);
    }
    x->dictionary = nullptr;
}

void *dictview_dictionary(t_dictview *x, t_symbol *name);

// Runs the request again later on the main thread, where it passes the thread test.
void dictview_dictionary_deferred(t_dictview *x, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYM)
        dictview_dictionary(x, atom_getsym(argv));
}

void *dictview_dictionary(t_dictview *x, t_symbol *name) {
    if (!name) return nullptr;
    // Rebuilding touches components, which JUCE wants on its message thread, so from another
    // thread the name is queued and the call returns at once.
    if (!systhread_ismainthread()) {
        t_atom a;
        atom_setsym(&a, name);
        defer_low(x, as_method(dictview_dictionary_deferred), gensym("dictionary"), 1, &a);
        return nullptr;
    }
    // The new dictionary is retained before the old one is let go. A failed lookup therefore keeps
    // the present one on show, and looking up the same one again cannot drop its last reference in
    // between.
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) {
        object_error(&x->b.b_ob, "no dictionary named %s", name->s_name);
        return nullptr;
    }
    dictview_letgo(x);
    x->dictionary = d;
    x->borrowed = 0;
    x->name = name;
    dictview_show(x);
    // Brings "modified" and "free" to dictview_notify; dictview_letgo undoes it.
    object_attach_byptr(x, d);
    return nullptr;
}

void *dictview_bang(t_dictview *x) {
    // Without a name there is nothing to look up, and the display stays as it is.
    if (x->name && x->name->s_name[0]) dictview_dictionary(x, x->name);
    return nullptr;
}

// The box takes no reference and does not listen, so the caller must keep the dictionary alive
// until it hands over another, and must call again to show changes.
void *dictview_setdictionary(t_dictview *x, t_dictionary *d) {
    // Letting go of a borrowed dictionary only clears the pointer, so the lender may already have
    // freed the old one, as dvwindow_read does.
    dictview_letgo(x);
    x->dictionary = d;
    x->borrowed = 1;
    dictview_show(x);
    return nullptr;
}

void *dictview_newpatcherview(t_dictview *x, t_object *view) {
    DictionaryViewComponent *last = dictview_component(x);
    // A component that no view took has no parent to delete it, so it goes before its pointer is
    // replaced.
    if (last && !last->getParentComponent()) delete last;
    auto *c = new DictionaryViewComponent();
    c->setVisible(true);
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    *x->component = c;
    // Points inside the component and is good only while that component lives.
    x->root = &c->getRoot();
    // Shows a dictionary that was set before this view existed.
    if (x->dictionary) c->rebuild(x->dictionary);
    return nullptr;
}

void *dictview_nothing(t_dictview *, t_object *) {
    return nullptr;
}

void *dictview_notify(t_dictview *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    if (sender && sender == x->dictionary && msg == gensym("modified")) {
        // The lookup by name also releases and attaches again, so the box ends with one reference,
        // as before.
        dictview_bang(x);
        return nullptr;
    }
    if (sender && sender == x->dictionary && msg == gensym("free")) {
        // Cleared before the rebuild, so the display does not read a dictionary that is going
        // away.
        x->dictionary = nullptr; // going: nothing is left to release
        dictview_show(x);
        return nullptr;
    }
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

void *dictview_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    auto *x = static_cast<t_dictview *>(object_alloc(g_dictview_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kDictviewBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->component = new juce::Component::SafePointer<DictionaryViewComponent>();
    // The empty name keeps "bang" idle until a lookup succeeds.
    x->name = gensym("");
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// Stops listening first, so no notification from the dictionary arrives while the component goes.
// A component with a parent is left alone.
void dictview_free(t_dictview *x) {
    dictview_letgo(x);
    if (DictionaryViewComponent *c = dictview_component(x))
        if (!c->getParentComponent()) delete c;
    delete x->component;
    x->component = nullptr;
    jbox_free(&x->b);
}

void dictview_makeclass() {
    t_class *c = class_new("dict.view", as_method(dictview_new), as_method(dictview_free),
                           sizeof(t_dictview), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(dictview_dictionary), "dictionary", ATOM_SYM, 0);
    class_addmethod(c, as_method(dictview_bang), "bang", 0);
    class_addmethod(c, as_method(dictview_setdictionary), "setdictionary", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dictview_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    for (const char *s : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
        class_addmethod(c, as_method(dictview_nothing), s, ATOM_CCALL, 0);
    class_addmethod(c, as_method(dictview_notify), "notify", ATOM_CCALL, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
    class_register(gensym("box"), c);
    // dvwindow_dblclick makes its viewer box under this second name.
    class_alias(c, gensym("dictionaryview"));
    g_dictview_class = c;
}

// dvwindow

void *dvwindow_new() {
    auto *x = static_cast<t_dvwindow *>(object_alloc(g_dvwindow_class));
    if (!x) return nullptr;
    // Gives the window something to show before any file is read. This object owns the dictionary
    // and frees it.
    x->dictionary = dvwindow_sample();
    return x;
}

// Detaches and clears the pointers before freeing the patcher, so its "free" message does not come
// back here. The viewer box goes with the patcher and is not freed apart.
void dvwindow_closewindow(t_dvwindow *x) {
    if (!x->patcher) return;
    t_object *p = x->patcher;
    object_detach_byptr(x, p);
    if (x->view) object_detach_byptr(x, x->view);
    x->patcher = x->view = x->viewbox = nullptr;
    object_free(p);
}

void dvwindow_free(t_dvwindow *x) {
    // The window goes first because the box in it borrows the dictionary freed next.
    dvwindow_closewindow(x);
    if (x->dictionary) object_free(x->dictionary);
    x->dictionary = nullptr;
}

t_object *dvwindow_makepatcher() {
    double *r = dvwindow_lastrect();
    // A width of 0 means that no rect has been kept yet, and the window opens at 200, 200 with 600
    // x 400; otherwise it opens where the last one was.
    const double rect[4] = {r[2] != 0 ? r[0] : 200, r[2] != 0 ? r[1] : 200, r[2] != 0 ? r[2] : 600,
                            r[2] != 0 ? r[3] : 400};
    char text[1024];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title \"%s\" @presentation 0 @toolbarid 0",
                  rect[0], rect[1], rect[2], rect[3],
                  translation_hooks().gensym_tr("Dictionary")->s_name);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The text is parsed into atoms and then into a dictionary, the form in which the patcher
    // takes its attributes. Text that cannot be parsed gives no patcher.
    if (atom_setparse(&ac, &av, text) != VEK_ERR_NONE) return nullptr;
    t_dictionary *d = dictionary_new();
    attr_args_dictionary(d, narrow_clamped<short>(ac), av);
    sysmem_freeptr(av);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *p =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &holder));
    // The dictionary only carries the attributes to the new patcher and is freed here whether or
    // not one was made.
    object_free(d);
    return p;
}

// The box fills the view.
void dvwindow_fill(t_dvwindow *x) {
    double r[4] = {0, 0, 0, 0};
    if (!x->view || !x->viewbox || object_attr_getdouble_array(x->view, gensym("rect"), 4, r) != 4)
        return;
    // Remembered for the next window that opens, whichever object opens it.
    std::copy(r, r + 4, dvwindow_lastrect());
    // The box lies in the view's own coordinates, so only the size is taken: a view at 200 200 600
    // 400 gives 0 0 600 400.
    const double box[4] = {0, 0, r[2], r[3]};
    object_attr_setdouble_array(x->viewbox, gensym("patching_rect"), 4, const_cast<double *>(box));
}

void *dvwindow_dblclick(t_dvwindow *x) {
    // While a window is open, another double-click brings it to the front instead of making a
    // second.
    if (x->patcher) {
        object_method(x->patcher, gensym("front"));
        return nullptr;
    }
    x->patcher = dvwindow_makepatcher();
    if (!x->patcher) return nullptr;
    object_attr_setlong(x->patcher, gensym("locked"), 1);
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    // Lets dvwindow_notify clear the pointers when the patcher is freed by something other than
    // this object.
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    x->viewbox =
        newobject_sprintf(x->patcher, "@vekclass dictionaryview @patching_rect 0 0 100 100");
    if (x->viewbox) object_method(x->viewbox, gensym("setdictionary"), x->dictionary);
    object_method(x->patcher, gensym("vis"));
    // Asked for after "vis"; if there is no view yet, the pointer stays null and dvwindow_fill
    // does nothing.
    x->view = object_attr_getobj(x->patcher, gensym("firstview"));
    if (x->view) object_attach_byptr_register(x, x->view, gensym("nobox"));
    // The first fit is made by hand, since changes of the rect before the attach were not heard.
    dvwindow_fill(x);
    return nullptr;
}

// A given name is searched for and reported if missing; no name opens a dialog, and leaving that
// without a file ends quietly.
void *dvwindow_read(t_dvwindow *x, t_symbol *s) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = kDictviewJson;
    if (s && s->s_name[0]) {
        std::snprintf(name, sizeof name, "%s", s->s_name);
        // The same variable serves as the one accepted type and as the place for the type found.
        if (locatefile_extended(name, &path, &type, &type, 1) != 0) {
            object_error(&x->ob, "%s: can't find file", s->s_name);
            return nullptr;
        }
    } else if (open_dialog(name, &path, &type, &type, 1) != 0) {
        return nullptr;
    }
    t_dictionary *d = nullptr;
    // The old dictionary is freed only after the new one has been read, so a bad file leaves the
    // window as it was.
    if (dictionary_read(name, path, &d) != VEK_ERR_NONE || !d) return nullptr;
    if (x->dictionary) object_free(x->dictionary);
    x->dictionary = d;
    if (x->viewbox) object_method(x->viewbox, gensym("setdictionary"), x->dictionary);
    return nullptr;
}

// Null data gives a null name, which equals no symbol, so the caller needs no test of its own.
t_symbol *dvwindow_attrname(void *data) {
    auto *attr = static_cast<t_object *>(data);
    return attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
}

void *dvwindow_notify(t_dvwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (sender && sender == x->patcher && msg == gensym("free")) {
        // The view and the box go with the patcher, so all three pointers are dropped and the next
        // double-click opens a new window.
        x->patcher = x->view = x->viewbox = nullptr;
    } else if (sender && sender == x->view && msg == gensym("free")) {
        x->view = nullptr;
    } else if (sender && sender == x->view && msg == gensym("attr_modified") &&
               dvwindow_attrname(data) == gensym("rect")) {
        // The view changed its rect, so the box follows its size.
        dvwindow_fill(x);
    }
    return nullptr;
}

void dvwindow_makeclass() {
    t_class *c = class_new("dvwindow", as_method(dvwindow_new), as_method(dvwindow_free),
                           sizeof(t_dvwindow), nullptr, 0);
    class_addmethod(c, as_method(dvwindow_dblclick), "dblclick", ATOM_CCALL, 0);
    // The name is optional; without one, dvwindow_read opens its dialog.
    class_addmethod(c, as_method(dvwindow_read), "read", ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(dvwindow_notify), "notify", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    g_dvwindow_class = c;
}

} // namespace

DictionaryViewComponent *dictview_component(t_dictview *x) {
    return x && x->component ? x->component->getComponent() : nullptr;
}

// One rect for the whole program run, shared by the dvwindow objects and zero until a view has
// been fitted.
double *dvwindow_lastrect() {
    static double rect[4] = {0, 0, 0, 0};
    return rect;
}

// The caller owns the answer. The sample mixes symbols, whole numbers, a float, a list and nested
// dictionaries; the inner ones are handed to the outer and not freed here.
t_dictionary *dvwindow_sample() {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("orphan"), gensym("annie"));
    dictionary_appendlong(d, gensym("height"), 74);
    t_dictionary *food = dictionary_new();
    dictionary_appendsym(food, gensym("breakfast"), gensym("pancakes"));
    t_atom lunch[3];
    atom_setsym(lunch, gensym("soup"));
    atom_setsym(lunch + 1, gensym("bread"));
    atom_setlong(lunch + 2, 2);
    dictionary_appendatoms(food, gensym("lunch"), 3, lunch);
    dictionary_appendfloat(food, gensym("dinner"), 12.5);
    dictionary_appenddictionary(d, gensym("food"), food);
    t_dictionary *hockey = dictionary_new();
    dictionary_appendsym(hockey, gensym("bruno"), gensym("goalie"));
    dictionary_appendlong(hockey, gensym("exciting"), 1);
    t_atom sports[2];
    // Puts a dictionary in a list beside a plain symbol, so the sample has a mixed array as well
    // as a dictionary under its own key.
    atom_setobj(sports, hockey);
    atom_setsym(sports + 1, gensym("tennis"));
    dictionary_appendatoms(d, gensym("sports"), 2, sports);
    return d;
}

void dictview_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        dictview_makeclass();
        dvwindow_makeclass();
    });
}
