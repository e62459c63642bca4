// The attributes of "jwind": the window's style and state, its rectangle, and the owner's
// attributes it passes on.
#include "ui/window/jwind_internal.h"

#include "runtime/host/nativecall.h"
#include "ui/placement/windowplacement.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using Flags = juce::ComponentPeer::StyleFlags;

// The accessors answer a void pointer, so the error code travels in the pointer's value. Going
// through t_ptr_int first turns the code into an integer of pointer width before the cast.
void *err(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

t_symbol *attr_name(void *attr) {
    return static_cast<t_attribute *>(attr)->a_name;
}

// Readies n atoms for a getter's answer and gives back the first one. On failure it answers null
// and leaves the n unwritten, so a getter must test the result before it fills anything in.
t_atom *out_atoms(t_atom_long *ac, t_atom **av, t_atom_long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    *ac = n;
    return *av;
}

// One char-valued state of the window: how it is read and written.
struct CharAttr {
    const char *name;
    // Called only after the accessors have checked that the window exists, hence the reference.
    t_atom_long (*get)(VekTopLevelWindow &w);
    // Null marks a state that can only be read. The window object comes along because
    // "hastitlebar" and "fullscreen" need it, while the other setters work on the toolkit window
    // alone.
    void (*set)(t_jwind *x, VekTopLevelWindow &w, bool on);
};

// Setting a state to the value it already has leaves the window alone. The field is stored before
// recreate() so that the new value is in place when it runs.
void recreate_if(VekTopLevelWindow &w, bool &field, bool value) {
    if (field == value) return;
    field = value;
    w.recreate();
}

const CharAttr kCharAttrs[] = {
    {"hasgrow", [](VekTopLevelWindow &w) -> t_atom_long { return w.isResizable(); },
     [](t_jwind *, VekTopLevelWindow &w, bool on) { w.setResizable(on, false); }},
    {"hastitlebar", [](VekTopLevelWindow &w) -> t_atom_long { return !w.hasNoTitleBar; },
     [](t_jwind *x, VekTopLevelWindow &w, bool on) {
         // The field holds the opposite of the attribute: "hastitlebar" 1 stores false in
         // hasNoTitleBar.
         recreate_if(w, w.hasNoTitleBar, !on);
         t_object *app = jwind_app();
         t_object *active = app ? object_attr_getobj(app, gensym("activewindow")) : nullptr;
         // When another program window is the application's active one, it is brought to the front
         // again after this window was touched. The jwind_is test keeps the message from an active
         // object that is not a window object.
         if (active && active != &x->ob && jwind_is(active))
             object_method(active, gensym("bringtofront"));
     }},
    {"haszoom", [](VekTopLevelWindow &w) -> t_atom_long { return w.wantsZoomButton; },
     [](t_jwind *, VekTopLevelWindow &w, bool on) {
         // Unlike recreate_if, this does not compare first: setting the same value again recreates
         // the window too.
         w.wantsZoomButton = on;
         w.recreate();
     }},
    {"hasminimize", [](VekTopLevelWindow &w) -> t_atom_long { return w.wantsMinimiseButton; },
     [](t_jwind *, VekTopLevelWindow &w, bool on) {
         w.wantsMinimiseButton = on;
         w.recreate();
     }},
    {"hasclose", [](VekTopLevelWindow &w) -> t_atom_long { return w.wantsCloseButton; },
     [](t_jwind *, VekTopLevelWindow &w, bool on) {
         w.wantsCloseButton = on;
         w.recreate();
     }},
    {"floating", [](VekTopLevelWindow &w) -> t_atom_long { return w.isFloating; },
     [](t_jwind *, VekTopLevelWindow &w, bool on) { recreate_if(w, w.isFloating, on); }},
    {"fullscreen", [](VekTopLevelWindow &w) -> t_atom_long { return w.isKioskMode(); },
     [](t_jwind *x, VekTopLevelWindow &, bool on) {
         // Goes as a message to the window object instead of a direct toolkit call. The toolkit's
         // kiosk mode is what "fullscreen" reads; its isFullScreen, a maximised window, belongs to
         // "zoomed" below.
         object_method(x, gensym("fullscreen"), static_cast<t_atom_long>(on));
     }},
    {"zoomed", [](VekTopLevelWindow &w) -> t_atom_long { return w.isFullScreen(); },
     [](t_jwind *, VekTopLevelWindow &w, bool on) { w.setFullScreen(on); }},
    {"minimized", [](VekTopLevelWindow &w) -> t_atom_long { return w.isMinimised(); },
     [](t_jwind *, VekTopLevelWindow &w, bool on) { w.setMinimised(on); }},
    {"reallyhasmenu", [](VekTopLevelWindow &w) -> t_atom_long { return w.hasNativeMenuBar; },
     nullptr},
    {"ishud", [](VekTopLevelWindow &w) -> t_atom_long { return w.isHud; },
     [](t_jwind *, VekTopLevelWindow &w, bool on) {
         w.isHud = on;
         w.recreate();
     }},
};

// Finds the row by symbol. gensym answers the same pointer for the same text, so comparing
// pointers is enough.
const CharAttr *char_attr(t_symbol *name) {
    for (const CharAttr &a : kCharAttrs)
        if (gensym(a.name) == name) return &a;
    return nullptr;
}

// One getter serves every row of the table: the attribute passed in gives the name, and the name
// picks the row. Reading "zoomed" thus ends in isFullScreen() and writes 0 or 1. Without a window,
// or for a name not in the table, it answers a generic error.
void *get_char(t_jwind *x, void *attr, t_atom_long *ac, t_atom **av) {
    const CharAttr *a = char_attr(attr_name(attr));
    if (!x->window || !a) return err(VEK_ERR_GENERIC);
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setlong(out, a->get(*x->window));
    return err(VEK_ERR_NONE);
}

void *set_char(t_jwind *x, void *attr, t_atom_long ac, t_atom *av) {
    const CharAttr *a = char_attr(attr_name(attr));
    if (!x->window || !a || !a->set || ac < 1 || !av) return err(VEK_ERR_GENERIC);
    // Only the first atom counts, and any nonzero integer means on.
    a->set(x, *x->window, atom_getlong(av) != 0);
    return err(VEK_ERR_NONE);
}

// "size" (width, height) and "rect" (x, y, width, height) of the window.
void *get_rect(t_jwind *x, void *attr, t_atom_long *ac, t_atom **av) {
    if (!x->window) return err(VEK_ERR_GENERIC);
    const juce::Rectangle<int> b = windowplacement_onscreen(*x->window);
    const bool size = attr_name(attr) == gensym("size");
    const double values[4] = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                              static_cast<double>(b.getWidth()),
                              static_cast<double>(b.getHeight())};
    const t_atom_long n = size ? 2 : 4;
    // The values stand in "rect" order, and "size" starts two places in. For a window at 100, 50
    // that measures 640 by 480, "rect" gives 100 50 640 480 and "size" gives 640 480.
    if (t_atom *out = out_atoms(ac, av, n))
        for (t_atom_long i = 0; i < n; ++i)
            atom_setfloat(out + i, values[i + (size ? 2 : 0)]);
    return err(VEK_ERR_NONE);
}

void *set_rect(t_jwind *x, void *attr, t_atom_long ac, t_atom *av) {
    const bool size = attr_name(attr) == gensym("size");
    // The count must match exactly, so a "rect" of three values is refused before the window
    // changes.
    if (!x->window || !av || ac != (size ? 2 : 4)) return err(VEK_ERR_GENERIC);
    int v[4];
    // The cast drops the fraction towards zero: 640.9 becomes 640.
    for (t_atom_long i = 0; i < ac; ++i)
        v[i] = static_cast<int>(atom_getfloat(av + i));
    if (size)
        x->window->setSize(v[0], v[1]);
    else
        x->window->setBounds(v[0], v[1], v[2], v[3]);
    return err(VEK_ERR_NONE);
}

// Attributes that are the owner's own.
void *get_owners(t_jwind *x, void *attr, t_atom_long *ac, t_atom **av) {
    if (!x->window || !x->owner) return err(VEK_ERR_GENERIC);
    // The owner's own error code is handed back unchanged.
    return err(object_attr_getvalueof(x->owner, attr_name(attr), ac, av));
}

// The value goes to the owner's attribute of the same name and no copy is kept here. An empty list
// is refused before it reaches the owner.
void *set_owners(t_jwind *x, void *attr, t_atom_long ac, t_atom *av) {
    if (!x->window || !x->owner || ac < 1 || !av) return err(VEK_ERR_GENERIC);
    return err(object_attr_setvalueof(x->owner, attr_name(attr), ac, av));
}

void *get_neighbour(t_jwind *x, void *attr, t_atom_long *ac, t_atom **av) {
    if (!x->window) return err(VEK_ERR_GENERIC);
    t_jwind *w = attr_name(attr) == gensym("next") ? jwind_next(x) : jwind_prev(x);
    // At the end of the window list the answer is an error, not a null object.
    if (!w) return err(VEK_ERR_GENERIC);
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setobj(out, w);
    return err(VEK_ERR_NONE);
}

void *get_assoc(t_jwind *x, void *, t_atom_long *ac, t_atom **av) {
    if (!x->window) return err(VEK_ERR_GENERIC);
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setobj(out, x->owner);
    return err(VEK_ERR_NONE);
}

void *get_hasmenu(t_jwind *x, void *, t_atom_long *ac, t_atom **av) {
    if (!x->window) return err(VEK_ERR_GENERIC);
    // This is the recorded wish for a menu bar; "reallyhasmenu" tells whether the window has one
    // now.
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setlong(out, x->wantsmenu);
    return err(VEK_ERR_NONE);
}

void *set_hasmenu(t_jwind *x, void *, t_atom_long ac, t_atom *av) {
    if (!x->window || ac < 1 || !av) return err(VEK_ERR_GENERIC);
    const bool on = atom_getlong(av) != 0;
    // Compared with the bar's actual state, not with wantsmenu, so setting 1 again attaches a bar
    // when the wish was already recorded but the window has none.
    if (on != x->window->hasNativeMenuBar) {
        if (on)
            x->window->attachMenuBar();
        else
            x->window->detachMenuBar();
    }
    x->wantsmenu = on;
    return err(VEK_ERR_NONE);
}

// A read-only attribute has no setter.
void add(t_class *c, const char *name, const char *type, method get, method set) {
    class_addattr(c, attribute_new(name, gensym(type), set ? 0 : ATTR_SET_OPAQUE, get, set));
}

// Without accessors the attribute is tied to a field by its offset in t_jwind, so the window
// checks of the getters above do not apply to it.
void add_offset(t_class *c, const char *name, const char *type, t_ptr_int offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

} // namespace

// Each name given with the table's accessors needs a row in kCharAttrs, or reading it answers an
// error. A name given with the owner's accessors is looked up under that same name in the owner.
void jwind_addattributes(t_class *c) {
    const method getc = as_method(get_char), setc = as_method(set_char);
    const method geto = as_method(get_owners), seto = as_method(set_owners);
    // While this is above zero, jwind_close hides the window instead of closing it, unless the
    // owner answers "refcountoverride".
    add_offset(c, "refcount", "long", offsetof(t_jwind, refcount));
    add_offset(c, "active", "char", offsetof(t_jwind, active));
    add(c, "hashorizscroll", "char", geto, seto);
    add(c, "hasvertscroll", "char", geto, seto);
    for (const char *name : {"hasgrow", "hastitlebar", "haszoom", "hasminimize", "hasclose",
                             "floating", "fullscreen", "zoomed", "minimized"})
        add(c, name, "char", getc, setc);
    add(c, "size", "float64", as_method(get_rect), as_method(set_rect));
    add(c, "rect", "float64", as_method(get_rect), as_method(set_rect));
    add(c, "visible", "char", geto, seto);
    add(c, "title", "symbol", geto, seto);
    add(c, "assoc", "object", as_method(get_assoc), nullptr);
    add_offset(c, "commandtarget", "object", offsetof(t_jwind, commandtarget));
    // The same flag of the owner that jwind_close reads to decide whether to ask about saving.
    add(c, "dirty", "char", geto, seto);
    add(c, "next", "object", as_method(get_neighbour), nullptr);
    add(c, "prev", "object", as_method(get_neighbour), nullptr);
    add(c, "listwindow", "char", geto, seto);
    add(c, "filepath", "symbol", geto, nullptr);
    add(c, "patcher", "object", geto, nullptr);
    add(c, "hasmenu", "char", as_method(get_hasmenu), as_method(set_hasmenu));
    // Its row has no set function, so it is added without a setter.
    add(c, "reallyhasmenu", "char", getc, nullptr);
    add(c, "ishud", "char", getc, setc);
}
