// The class "jwind": a program window as patchers, objects and plug-ins see it. It belongs to an
// owner, which gives it its content, title and dirty state, and holds a VekTopLevelWindow.
#include "ui/window/jwind_internal.h"

#include <mutex>

#include "graphics/sysmenu.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "ui/placement/windowplacement.h"
#include "ui/ui_init.h"
#include "ui/window/jwind.h"
#include "ui/window/windowmenubar.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Turns messages sent to a window object into calls on the toolkit window it holds.
// jwind_initclass builds the class and must run before the first object is made, because jwind_new
// allocates from g_class. A new object attaches itself to its owner, whose changes come back
// through jwind_notify. Showing fetches the owner's component as content, hiding lets it go again,
// and freeing deletes the window. Handlers that use the window test x->window first and do
// nothing, or answer zero, without one.
t_class *g_class = nullptr;

// Methods answer through a pointer, so an integer is widened to pointer size first; -1 keeps its
// sign and the caller casts it back.
void *result(t_atom_long value) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

t_symbol *S(const char *text) {
    return gensym(text);
}

void jwind_repaintnow(t_jwind *x) {
    if (x->window) x->window->repaint();
}

void *jwind_new(t_symbol *, t_atom_long ac, t_atom *av) {
    // Without a valid owner object as the first argument, nothing is allocated and the caller gets
    // null.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return nullptr;
    auto *owner = static_cast<t_object *>(atom_getobj(av));
    if (!object_valid(owner)) return nullptr;
    auto *x = static_cast<t_jwind *>(object_alloc(g_class));
    if (!x) return nullptr;
    if (!object_register(S("nobox"), symbol_unique(), x)) return nullptr;
    // Both start as the owner but are kept apart: "getowner" answers the one, "getassoc" the
    // other.
    x->owner = x->commandtarget = owner;
    x->repaintqelem = qelem_new(x, as_method(jwind_repaintnow));
    x->wantsmenu = 1;
    object_attach_byptr_register(x, owner, S("nobox"));
    // Zeros stand for "no rectangle": if nothing is written here, neither branch below moves or
    // sizes the window.
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(owner, S("windowrect"), 4, rect);
    x->window = new VekTopLevelWindow(x, owner);
    // The owner's rect is where its content goes: the window's menu bar lies around it. A
    // rectangle saved on another screen opens inside this one.
    const juce::Rectangle<int> content = windowplacement_fromdoubles(rect);
    // With a border of 24 at the top and none elsewhere, content at 100, 100 of 400 x 300 gives a
    // window at 100, 76 of 400 x 324.
    const juce::Rectangle<int> bounds = x->window->getContentComponentBorder().addedTo(content);
    // An origin of exactly 0, 0 counts as no saved position: only the size is used, and the window
    // keeps its own place before being fitted. One nonzero coordinate, such as 0, 50, is enough to
    // count as a position.
    if (content.getX() != 0 || content.getY() != 0)
        windowplacement_open(*x->window, bounds);
    else if (content.getWidth() > 0 && content.getHeight() > 0)
        x->window->setBounds(windowplacement_fit(
            x->window->getBounds().withSize(bounds.getWidth(), bounds.getHeight()),
            windowplacement_frame(*x->window), windowplacement_userareas()));
    return x;
}

void jwind_free(t_jwind *x) {
    // The queue element goes first, since its function reads x->window.
    if (x->repaintqelem) qelem_free(x->repaintqelem);
    x->repaintqelem = nullptr;
    if (x->owner) object_detach_byptr(x, x->owner);
    // Taking the window down may still report it active: the application forgets it after.
    delete x->window;
    x->window = nullptr;
    t_object *app = jwind_app();
    // Each attribute is cleared only if it names this window, so another active window is left
    // alone.
    for (t_symbol *attr : {S("activewindow"), S("activenonfloatingwindow")})
        if (app && object_attr_getobj(app, attr) == &x->ob) object_attr_setobj(app, attr, nullptr);
}

// Only the owner's changes of "dirty" and "title" reach the window.
void *jwind_notify(t_jwind *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (sender != x->owner || msg != S("attr_modified") || !data || !x->window) return nullptr;
    // The data is the changed attribute itself, which is asked for its name; the new value is then
    // read from the owner.
    auto *name = static_cast<t_symbol *>(object_method(data, S("getname")));
    if (name == S("dirty"))
        x->window->setDirtyMark(object_attr_getlong(x->owner, S("dirty")) != 0);
    else if (name == S("title"))
        x->window->rebuildTitle();
    return nullptr;
}

void *jwind_vis(t_jwind *x) {
    jwind_show(x);
    return nullptr;
}

void *jwind_invis(t_jwind *x) {
    jwind_hide(x);
    return nullptr;
}

void *jwind_updatecomponent(t_jwind *x) {
    // The window does not own the component, so replacing it deletes nothing, and false keeps the
    // window's size instead of fitting it to the content. An owner that gives no component leaves
    // the window empty.
    if (x->window)
        x->window->setContentNonOwned(jwind_ownercomponent(x->owner, "getcomponent"), false);
    return nullptr;
}

// Answers -1 when the rectangle was filled in and 0 when it was left untouched.
void *jwind_getrect(t_jwind *x, t_rect *r) {
    if (!x->window || !r) return result(0);
    const juce::Rectangle<int> b = windowplacement_onscreen(*x->window);
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
          static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
    return result(-1);
}

void *jwind_setrect(t_jwind *x, t_rect *r) {
    if (!x->window || !r) return result(0);
    // Takes the window's outer bounds as they are, with no border added and no fitting to the
    // screen, unlike jwind_new. Fractions are cut towards zero: 10.9 becomes 10 and -10.9 becomes
    // -10.
    x->window->setBounds(static_cast<int>(r->x), static_cast<int>(r->y), static_cast<int>(r->width),
                         static_cast<int>(r->height));
    return result(-1);
}

// Only counts, for "imbed" as well as "retain"; jwind_release frees nothing when the count reaches
// zero.
void *jwind_retain(t_jwind *x) {
    ++x->refcount;
    return nullptr;
}

void *jwind_release(t_jwind *x) {
    --x->refcount;
    return nullptr;
}

void *jwind_repaint(t_jwind *x) {
    // Nothing is drawn here: the queue element calls jwind_repaintnow later.
    qelem_set(x->repaintqelem);
    return nullptr;
}

void *jwind_closemsg(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    return result(jwind_close(x));
}

void *jwind_savemsg(t_jwind *x) {
    return result(jwind_save(x));
}

void *jwind_saveasmsg(t_jwind *x) {
    return result(jwind_saveas(x));
}

void *jwind_getowner(t_jwind *x) {
    return x->owner;
}

void *jwind_getassoc(t_jwind *x) {
    return x->commandtarget;
}

void *jwind_getwind(t_jwind *x) {
    return x;
}

void *jwind_getsyswind(t_jwind *x) {
    // A window has a peer only while it is on the desktop, so null is a normal answer.
    juce::ComponentPeer *peer = x->window ? x->window->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void *jwind_getcomponentpeer(t_jwind *x, juce::ComponentPeer **out) {
    // The peer comes back through the argument, which is set to null when there is no window; the
    // return value says nothing.
    if (out) *out = x->window ? x->window->getPeer() : nullptr;
    return nullptr;
}

void *jwind_one(t_jwind *) {
    return result(1);
}

void *jwind_zoomwindow(t_jwind *, t_symbol *, t_atom_long, t_atom *) {
    return result(0);
}

void *jwind_scrollto(t_jwind *x, t_atom_long h, t_atom_long v) {
    // An owner without a "scrollto" method is passed over. The last argument is a zero as wide as
    // h and v, not a plain int.
    if (x->owner && jwind_understands(x->owner, S("scrollto")))
        object_method(x->owner, S("scrollto"), h, v, t_atom_long{0});
    return nullptr;
}

void *jwind_selectwindow(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->window) x->window->toFront(true);
    return nullptr;
}

void *jwind_refresh(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->window) {
        x->window->sendLookAndFeelChange();
        x->window->repaint();
    }
    return nullptr;
}

void *jwind_minimize(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->window && x->window->isVisible() && !x->window->isFloating)
        x->window->setMinimised(true);
    return nullptr;
}

void *jwind_restore(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->window) x->window->setMinimised(false);
    return nullptr;
}

void *jwind_fullscreen(t_jwind *x, t_atom_long on) {
    if (!x->window) return nullptr;
    VekTopLevelWindow &w = *x->window;
    // The flag changes first, so it already holds the new state while recreate() runs.
    w.isFullScreenWindow = on != 0;
    // Entering rebuilds the window before kiosk mode is set, and leaving rebuilds it after kiosk
    // mode is cleared. A window without a title bar is not rebuilt either way.
    if (on && !w.hasNoTitleBar) w.recreate();
    w.setKioskMode(on != 0);
    if (!on && !w.hasNoTitleBar) w.recreate();
    return nullptr;
}

void *jwind_topmost(t_jwind *x, t_atom_long on) {
    if (x->window) x->window->setAlwaysOnTop(on != 0);
    return nullptr;
}

void *jwind_canclose(t_jwind *x) {
    if (!x->window) return result(0);
    // The answer is the style bit itself, so callers must test for nonzero and not for 1.
    return result(x->window->getStyleWord() & juce::ComponentPeer::windowHasCloseButton);
}

void *jwind_screentocanvas(t_jwind *x, t_atom_long sx, t_atom_long sy, double *cx, double *cy) {
    if (!x->window) return nullptr;
    // A null source means screen coordinates. For a window at 100, 50 the screen point 130, 90
    // becomes 30, 40, counted from the window's corner and not from its content's.
    const juce::Point<int> p = x->window->getLocalPoint(
        nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    if (cx) *cx = p.x;
    if (cy) *cy = p.y;
    return nullptr;
}

void *jwind_canvastoscreen(t_jwind *x, double cx, double cy, t_atom_long *sx, t_atom_long *sy) {
    if (!x->window) return nullptr;
    // The fractions are dropped before the conversion, so 12.7 counts as 12.
    const juce::Point<int> p =
        x->window->localPointToGlobal(juce::Point<int>(static_cast<int>(cx), static_cast<int>(cy)));
    if (sx) *sx = p.x;
    if (sy) *sy = p.y;
    return nullptr;
}

struct Message {
    const char *name;
    method fun;
    bool typed;
};

// The typed flag must match the function's signature: typed ones take a symbol, a count and atoms,
// the others their arguments directly. as_method hides the real signature, so the compiler does
// not notice a wrong flag.
void add_messages(t_class *c) {
    const Message messages[] = {
        {"scrollto", as_method(jwind_scrollto), false},
        {"notify", as_method(jwind_notify), false},
        {"close", as_method(jwind_closemsg), true},
        {"minimize", as_method(jwind_minimize), true},
        {"restore", as_method(jwind_restore), true},
        {"zoomwindow", as_method(jwind_zoomwindow), true},
        {"refresh", as_method(jwind_refresh), true},
        {"selectwindow", as_method(jwind_selectwindow), true},
        {"vis", as_method(jwind_vis), false},
        {"updatecomponent", as_method(jwind_updatecomponent), false},
        {"invis", as_method(jwind_invis), false},
        {"getrect", as_method(jwind_getrect), false},
        {"setrect", as_method(jwind_setrect), false},
        {"imbed", as_method(jwind_retain), false},
        {"retain", as_method(jwind_retain), false},
        {"release", as_method(jwind_release), false},
        {"save", as_method(jwind_savemsg), false},
        {"saveas", as_method(jwind_saveasmsg), false},
        {"fullscreen", as_method(jwind_fullscreen), false},
        {"getassoc", as_method(jwind_getassoc), false},
        {"getowner", as_method(jwind_getowner), false},
        {"getwind", as_method(jwind_getwind), false},
        {"getsyswind", as_method(jwind_getsyswind), false},
        {"getcomponentpeer", as_method(jwind_getcomponentpeer), false},
        {"repaint", as_method(jwind_repaint), false},
        {"screentocanvas", as_method(jwind_screentocanvas), false},
        {"canvastoscreen", as_method(jwind_canvastoscreen), false},
        {"focusonvis", as_method(jwind_one), false},
        {"paintsbackground", as_method(jwind_one), false},
        {"topmost", as_method(jwind_topmost), false},
        {"canclose", as_method(jwind_canclose), false},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, m.typed ? ATOM_LISTARGS : ATOM_CCALL, 0);
}

void make_flag_symbols() {
    for (const char *name :
         {"nogrow",       "grow",       "nofloat", "float",   "notitle",
          "title",        "nozoom",     "zoom",    "noclose", "close",
          "minimize",     "nominimize", "menu",    "nomenu",  "window",
          "maximize",     "restore",    "hud",     "nohud",   "invalidatetoolbar",
          "processactive"})
        gensym(name);
}

} // namespace

bool jwind_is(t_object *x) {
    // Validity is tested before the class name is asked for, because the pointer may no longer
    // lead to an object.
    return x && object_valid(x) && object_classname(x) == S("jwind");
}

bool jwind_understands(t_object *x, t_symbol *s) {
    return x && zgetfn(x, s) != nullptr;
}

// The owner writes its component through the pointer it is handed; null comes back when it does
// not know the request.
juce::Component *jwind_ownercomponent(t_object *owner, const char *request) {
    juce::Component *component = nullptr;
    if (jwind_understands(owner, S(request))) object_method(owner, S(request), &component);
    return component;
}

t_object *jwind_app() {
    // Null while nothing is bound to the symbol, so callers test it before use.
    return S("vek")->s_thing;
}

void jwind_show(t_jwind *x) {
    if (!x->window) return;
    VekTopLevelWindow &w = *x->window;
    // Set at each showing, because jwind_hide takes the content away.
    w.setContentNonOwned(jwind_ownercomponent(x->owner, "getcomponent"), false);
    // Read before setVisible, after which it would no longer tell a repeated showing from a first
    // one.
    const bool wasVisible = w.isVisible();
    w.setVisible(true);
    // Made visible and not minimised, the window was brought to the front with the keyboard focus
    // by the toolkit already; a second time would cost the same round trips to the display.
    if (wasVisible || w.isMinimised()) w.toFront(true);
    // With the preference at zero, a click brings the window to the front; any other value turns
    // that off.
    w.setBroughtToFrontOnMouseClick(preferences_getlong("allwindowsactive") == 0);
}

void jwind_hide(t_jwind *x) {
    if (!x->window) return;
    x->window->setVisible(false);
    t_object *app = jwind_app();
    if (app && object_attr_getobj(app, S("activewindow")) == &x->ob)
        object_attr_setobj(app, S("activewindow"), nullptr);
    // The component still belongs to the owner; the window only stops holding it.
    x->window->clearContentComponent();
    x->window->releaseCascadeSlot();
}

void jwind_initclass() {
    static std::once_flag once;
    // Later calls do nothing, even when class_new failed the first time.
    std::call_once(once, [] {
        // The menu hooks are set before the class is made, so they are in place whatever class_new
        // answers.
        sysmenu_windowhooks().refreshmenubars = jwind_refreshmenubars;
        sysmenu_windowhooks().itemhighlighted = windowmenubar_itemhighlighted;
        t_class *c =
            class_new("jwind", as_method(jwind_new), as_method(jwind_free),
                      static_cast<t_atom_long>(sizeof(t_jwind)), nullptr, ATOM_LISTARGS, 0);
        if (!c) return;
        jwind_addattributes(c);
        add_messages(c);
        jwind_addlistmethods(c);
        jwind_addscriptmethods(c);
        class_register(S("nobox"), c);
        make_flag_symbols();
        // This symbol carries a function, not an object: whoever looks it up must cast it back and
        // must not send it messages.
        S("jwind_setdisablequitonlastwindowclosed")->s_thing =
            reinterpret_cast<t_object *>(jwind_quitonlastclosed);
        // Set last, so g_class never points to a class still lacking its methods.
        g_class = c;
    });
}
