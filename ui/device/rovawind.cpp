// The device window: the class "rovawind", its program-wide list and the component it places in
// the host's window.
#include "ui/device/rovawind.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/platform_windowlevel.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Places a view's content in a native window supplied by a host and moves it as "devicerects"
// changes. Each t_rovawind owns a RovaDeviceComponent, which holds the content lent by the owner
// view without owning it. rovawind_showdevice runs the sequence: make the view, find its window,
// set the native handle and the rects, then send "vis", which takes the content and puts the
// component on the desktop. Later changes to the rects arrive through rovawind_notify. Windows
// join a shared list when made and leave it when freed, and "iterate" walks that list.
constexpr int kRovawindRectCount = 8; // area x, y, width, height, then the visible part's

// The component belongs to this struct and is deleted in rovawind_free; the owner is only attached
// to. windowhandle carries a native window handle in an object pointer so that it fits an
// attribute, and must not be sent messages.
struct t_rovawind {
    t_object ob;
    RovaDeviceComponent *component;
    t_object *owner;
    t_atom_long devicerects[kRovawindRectCount];
    t_atom_long devicerectcount;
    t_object *windowhandle;
};

namespace {

t_class *rovawind_class = nullptr;
std::vector<t_rovawind *> *rovawind_list = nullptr; // made with the first device window

t_symbol *rovawind_sym(const char *text) {
    return gensym(text);
}

// The methods here return a pointer, so integer answers travel inside one.
void *rovawind_result(t_ptr_int value) {
    return reinterpret_cast<void *>(value);
}

// The component shows the part a4..a7 of a content area a2 x a3 placed at a0, a1.
void rovawind_applyrects(t_rovawind *x) {
    if (!x->owner || !x->component) return;
    t_atom_long a[kRovawindRectCount] = {};
    // Fewer than eight values leave both components where they are.
    if (object_attr_getlong_array(&x->ob, rovawind_sym("devicerects"), kRovawindRectCount, a) !=
        kRovawindRectCount)
        return;
    const auto i = [](t_atom_long v) { return static_cast<int>(v); };
    // With 10 20 400 300 50 30 200 100 the component sits at 60, 50 and is 200 x 100. The content,
    // 400 x 300, goes to -50, -30 inside it, so its corner falls at 10, 20 in the host and only
    // the chosen part shows.
    x->component->setBounds(i(a[0] + a[4]), i(a[1] + a[5]), i(a[6]), i(a[7]));
    if (juce::Component *content = x->component->getContent())
        content->setBounds(i(-a[4]), i(-a[5]), i(a[2]), i(a[3]));
}

// Answers null when there is no owner or when the owner has no "getcomponent" method.
juce::Component *rovawind_ownercomponent(t_rovawind *x) {
    juce::Component *c = nullptr;
    if (x->owner && zgetfn(x->owner, rovawind_sym("getcomponent")))
        object_method(x->owner, rovawind_sym("getcomponent"), &c);
    return c;
}

// Needs a non-null x->component, which rovawind_vis checks first.
void rovawind_takecontent(t_rovawind *x) {
    RovaDeviceComponent &d = *x->component;
    // Tests that the owner has a component before anything is taken down; if not, the device stays
    // as it was.
    if (!rovawind_ownercomponent(x)) return;
    d.setVisible(false);
    d.removeFromDesktop();
    d.removeContent();
    juce::Component *content = rovawind_ownercomponent(x);
    d.setContent(content);
    if (!content) return;
    // A starting size that holds when the rects are incomplete and rovawind_applyrects changes
    // nothing.
    content->setBounds(0, 0, d.getWidth(), d.getHeight());
    // Added without being shown, so the content becomes visible only after it has been placed.
    d.addChildComponent(content, 0);
    rovawind_applyrects(x);
    content->setVisible(true);
}

// On this system the host's window becomes the component's native parent.
void *rovawind_vis(t_rovawind *x) {
    if (!x->owner || !x->component) return nullptr;
    rovawind_takecontent(x);
    x->component->addToDesktop(0, x->windowhandle);
    // Without a handle the component would stand on the desktop as a window of its own, so it is
    // not shown.
    if (x->windowhandle) x->component->setVisible(true);
    return nullptr;
}

// Undoes "vis". The content is taken out but not deleted, so a later "vis" can ask the owner for
// it again.
void *rovawind_invis(t_rovawind *x) {
    if (!x->component) return nullptr;
    x->component->setVisible(false);
    x->component->removeFromDesktop();
    x->component->removeContent();
    return nullptr;
}

void *rovawind_scrollto(t_rovawind *x, t_atom_long h, t_atom_long v) {
    if (x->owner) object_method(x->owner, rovawind_sym("scrollto"), h, v);
    return nullptr;
}

using rovawind_iterfn = t_ptr_int (*)(t_object *owner, void *arg, t_object *window);

// Calls fn with each window's owner and stops at the first non-zero answer, which it returns; null
// means that no call gave one. The window that receives the message plays no special part.
void *rovawind_iterate(t_rovawind *, rovawind_iterfn fn, void *arg) {
    if (!fn || !rovawind_list) return nullptr;
    // Walks a copy, so a window opened from within fn cannot upset the loop; it is not visited in
    // this round.
    const std::vector<t_rovawind *> windows = *rovawind_list;
    for (t_rovawind *w : windows)
        if (w->owner)
            if (const t_ptr_int r = fn(w->owner, arg, &w->ob)) return rovawind_result(r);
    return nullptr;
}

// Acts only on the window's own attribute changes, which arrive because rovawind_new attaches the
// object to itself. A new windowhandle moves nothing here; it is read at the next "vis".
void *rovawind_notify(t_rovawind *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (sender != x || msg != rovawind_sym("attr_modified") || !data) return nullptr;
    auto *name = static_cast<t_symbol *>(object_method(data, rovawind_sym("getname")));
    if (name == rovawind_sym("devicerects")) rovawind_applyrects(x);
    return nullptr;
}

// Passes the request to the owner and frees nothing itself.
void *rovawind_close(t_rovawind *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->owner) object_method(x->owner, rovawind_sym("close"));
    return nullptr;
}

// Gives the bounds in screen coordinates. The answer is -1 on success and 0 without a component or
// a rect, in which case r is left alone.
void *rovawind_getrect(t_rovawind *x, t_rect *r) {
    if (!x->component || !r) return rovawind_result(0);
    const juce::Rectangle<int> b = x->component->getScreenBounds();
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
          static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
    return rovawind_result(-1);
}

void *rovawind_setrect(t_rovawind *x, t_rect *r) {
    if (!x->component || !r) return rovawind_result(0);
    // The casts cut fractions off towards zero: 10.9 becomes 10.
    x->component->setBounds(static_cast<int>(r->x), static_cast<int>(r->y),
                            static_cast<int>(r->width), static_cast<int>(r->height));
    return rovawind_result(-1);
}

void *rovawind_getassoc(t_rovawind *x) {
    return x->owner;
}

// This is the handle of the component's own peer, not the host's windowhandle, and it is null
// while the component is off the desktop.
void *rovawind_getsyswind(t_rovawind *x) {
    juce::ComponentPeer *peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void *rovawind_repaint(t_rovawind *x) {
    if (x->component) x->component->repaint();
    return nullptr;
}

void *rovawind_screentocanvas(t_rovawind *x, t_atom_long sx, t_atom_long sy, double *cx,
                              double *cy) {
    if (!x->component) return nullptr;
    // A null source component tells JUCE that the point is in screen coordinates. Either output
    // pointer may be null.
    const juce::Point<int> p = x->component->getLocalPoint(
        nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    if (cx) *cx = p.x;
    if (cy) *cy = p.y;
    return nullptr;
}

void *rovawind_canvastoscreen(t_rovawind *x, double cx, double cy, t_atom_long *sx,
                              t_atom_long *sy) {
    if (!x->component) return nullptr;
    // Fractions are dropped before the conversion, so 10.7 is converted as 10.
    const juce::Point<int> p = x->component->localPointToGlobal(
        juce::Point<int>(static_cast<int>(cx), static_cast<int>(cy)));
    if (sx) *sx = p.x;
    if (sy) *sy = p.y;
    return nullptr;
}

void *rovawind_getwind(t_rovawind *x) {
    return x;
}

// The first argument must be a non-null object, which becomes the owner; otherwise nothing is
// made.
void *rovawind_new(t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return nullptr;
    auto *x = static_cast<t_rovawind *>(object_alloc(rovawind_class));
    if (!x) return nullptr;
    object_register(rovawind_sym("nobox"), symbol_unique(), x);
    x->owner = static_cast<t_object *>(atom_getobj(av));
    object_attach_byptr(x, x->owner);
    // Attached to itself so that changes of its own attributes reach rovawind_notify.
    object_attach_byptr(x, x);
    double r[4] = {0, 0, 0, 0};
    // The zeros set above stand if the owner fills in nothing, and the component then starts with
    // no size.
    object_attr_getdouble_array(x->owner, rovawind_sym("windowrect"), 4, r);
    x->component = new RovaDeviceComponent(x, x->owner);
    const auto i = [](double v) { return static_cast<int>(v); };
    if (r[0] != 0 || r[1] != 0)
        x->component->setBounds(i(r[0]), i(r[1]), i(r[2]), i(r[3]));
    else
        x->component->setSize(i(r[2]), i(r[3]));
    if (!rovawind_list) rovawind_list = new std::vector<t_rovawind *>;
    // Joins the list last, when owner and component are set, so "iterate" does not meet a
    // half-made window.
    rovawind_list->push_back(x);
    return x;
}

// Leaves the list first, so "iterate" cannot find a window that is being taken apart. Deleting the
// component removes the content from it but leaves the content itself to its owner.
void rovawind_free(t_rovawind *x) {
    if (rovawind_list)
        rovawind_list->erase(std::remove(rovawind_list->begin(), rovawind_list->end(), x),
                             rovawind_list->end());
    if (x->owner) object_detach_byptr(x, x->owner);
    object_detach_byptr(x, x);
    delete x->component;
    x->component = nullptr;
}

template <typename T> t_ptr_int rovawind_offset(T t_rovawind::*member) {
    const t_rovawind *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

void rovawind_addattributes(t_class *c) {
    class_addattr(c, attr_offset_new("assoc", rovawind_sym("object"),
                                     ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE, nullptr, nullptr,
                                     rovawind_offset(&t_rovawind::owner)));
    // The count field lets the attribute hold fewer than eight values, which is why
    // rovawind_applyrects checks the number it reads.
    class_addattr(c, attr_offset_array_new("devicerects", rovawind_sym("long"), kRovawindRectCount,
                                           0, nullptr, nullptr,
                                           rovawind_offset(&t_rovawind::devicerectcount),
                                           rovawind_offset(&t_rovawind::devicerects)));
    class_addattr(c, attr_offset_new("windowhandle", rovawind_sym("object"), 0, nullptr, nullptr,
                                     rovawind_offset(&t_rovawind::windowhandle)));
}

void rovawind_addmethods(t_class *c) {
    const std::pair<const char *, method> messages[] = {
        {"scrollto", as_method(rovawind_scrollto)},
        {"iterate", as_method(rovawind_iterate)},
        {"notify", as_method(rovawind_notify)},
        {"vis", as_method(rovawind_vis)},
        {"invis", as_method(rovawind_invis)},
        {"getrect", as_method(rovawind_getrect)},
        {"setrect", as_method(rovawind_setrect)},
        {"getassoc", as_method(rovawind_getassoc)},
        {"getsyswind", as_method(rovawind_getsyswind)},
        {"repaint", as_method(rovawind_repaint)},
        {"screentocanvas", as_method(rovawind_screentocanvas)},
        {"canvastoscreen", as_method(rovawind_canvastoscreen)},
        {"getwind", as_method(rovawind_getwind)},
    };
    for (const auto &[name, fun] : messages)
        class_addmethod(c, fun, name, ATOM_CCALL, 0);
    // Registered apart from the table because its function takes a symbol and an atom list, not
    // plain C arguments.
    class_addmethod(c, as_method(rovawind_close), "close", ATOM_LISTARGS, 0);
}

} // namespace

RovaDeviceComponent::RovaDeviceComponent(t_rovawind *, t_object *ownerObject) : owner(ownerObject) {
    setBroughtToFrontOnMouseClick(true);
    // An opaque component has to cover its whole area when it paints, so paint forces the alpha to
    // 1.
    setOpaque(true);
}

RovaDeviceComponent::~RovaDeviceComponent() {
    setVisible(false);
    removeFromDesktop();
    removeContent();
}

void RovaDeviceComponent::removeContent() {
    if (content) removeChildComponent(content);
    // Cleared so that rovawind_applyrects and a second removal pass over it.
    content = nullptr;
}

void RovaDeviceComponent::paint(juce::Graphics &g) {
    t_jrgba c{1, 1, 1, 1};
    // A failed read may leave the colour half written, so it is set back to white.
    if (owner && object_attr_getcolor(owner, rovawind_sym("bgcolor"), &c) != VEK_ERR_NONE)
        c = {1, 1, 1, 1};
    c.alpha = 1;
    g.fillAll(jrgba_to_colour(&c));
}

void RovaDeviceComponent::focusOfChildComponentChanged(FocusChangeType) {
    if (owner)
        object_method(owner, rovawind_sym("activate"),
                      static_cast<t_ptr_int>(hasKeyboardFocus(true) ? -1 : 0));
}

void rovawind_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("rovawind", as_method(rovawind_new), as_method(rovawind_free),
                      static_cast<t_atom_long>(sizeof(t_rovawind)), nullptr, ATOM_LISTARGS, 0);
        // If the class cannot be made, rovawind_class stays null and rovawind_component answers
        // null; call_once does not try again.
        if (!c) return;
        c->c_flags |= CLASS_FLAG_UIOBJECT;
        rovawind_addattributes(c);
        rovawind_addmethods(c);
        class_register(rovawind_sym("nobox"), c);
        rovawind_class = c;
    });
}

RovaDeviceComponent *rovawind_component(t_object *window) {
    // The class is compared before the cast, because any other object would be read with the wrong
    // layout.
    if (!window || !rovawind_class || object_class(window) != rovawind_class) return nullptr;
    return reinterpret_cast<t_rovawind *>(window)->component;
}

namespace {

// The whole content area shown at the host's top left: devicerects 0 0 w h 0 0 w h.
void rovawind_fillhost(t_object *window, juce::Component &content) {
    const t_atom_long w = content.getWidth(), h = content.getHeight();
    const t_atom_long values[kRovawindRectCount] = {0, 0, w, h, 0, 0, w, h};
    t_atom av[kRovawindRectCount];
    for (int i = 0; i < kRovawindRectCount; ++i)
        atom_setlong(av + i, values[i]);
    // Before "vis" the device holds no content, so at this point the rects can place only the
    // outer component; rovawind_takecontent applies them again with the content in.
    object_attr_setvalueof(window, rovawind_sym("devicerects"), kRovawindRectCount, av);
}

} // namespace

t_object *rovawind_showdevice(t_object *patcher, void *hostwindow) {
    // Both tests come before anything is made, so a bad host window leaves nothing to undo.
    if (!patcher || !windowlevel_exists(hostwindow)) return nullptr;
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, rovawind_sym("rovawind"));
    auto *view = static_cast<t_object *>(
        object_new_typed(rovawind_sym("nobox"), rovawind_sym("patcherview"), 2, av));
    if (!view) return nullptr;
    t_object *window = nullptr;
    object_method(view, rovawind_sym("getholder"), &window);
    juce::Component *content = nullptr;
    object_method(view, rovawind_sym("getcomponent"), &content);
    // Checks that the view really got a "rovawind" window and has a component; if not, the view is
    // freed here.
    if (!rovawind_component(window) || !content) {
        object_free(view);
        return nullptr;
    }
    // The handle must be set before "vis", which passes it to addToDesktop as the native parent.
    object_attr_setobj(window, rovawind_sym("windowhandle"), static_cast<t_object *>(hostwindow));
    rovawind_fillhost(window, *content);
    object_method(view, rovawind_sym("vis"));
    return view;
}
