// patcher view attributes: the settings a view copies from its patcher and keeps as its own,
// its lock and presentation mode, zoom, rectangles, and what it forwards to its owner or patcher.
#include "patcherview/view/patcherview_internal.h"

#include <cstddef>

#include "patcher/jpatcher.h"
#include "patcherview/selectedcomponentset.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/zoomable.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Both set flags are combined, so the attribute is closed to changes from code as well as from the
// user. Table rows carrying these flags have no setter.
constexpr t_atom_long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

// Attribute accessors return a pointer-sized word, so the error code is widened to pointer size
// before the cast. Callers read it back as a t_errcode, not as an address.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// Shared start of the getters: makes room for n atoms in the caller's array, sets the count and
// returns the first atom to fill. Null means the allocation failed; the getters then return
// VEK_ERR_GENERIC and write no atom.
t_atom *getter_out(t_atom_long *ac, t_atom **av, t_atom_long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    *ac = n;
    return *av;
}

// Writes four floats in the order x, y, width, height, which the rectangle getters and setters
// share.
void *get_rect(t_atom_long *ac, t_atom **av, const double r[4]) {
    t_atom *out = getter_out(ac, av, 4);
    if (!out) return result(VEK_ERR_GENERIC);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, r[i]);
    return result(VEK_ERR_NONE);
}

// Reduces an attribute argument to exactly 0 or 1: an argument of 5 gives 1, and an empty or null
// list gives 0. Setters can therefore compare and store the result as a char flag.
char flag_of(t_atom_long ac, t_atom *av) {
    return ac > 0 && av && atom_getlong(av) ? 1 : 0;
}

// Does not write x->visible here; showing and hiding go through patcherview_show and
// patcherview_hide.
void *set_visible(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    if (flag_of(ac, av))
        patcherview_show(x, true);
    else
        patcherview_hide(x);
    return result(VEK_ERR_NONE);
}

void *set_locked(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // The flag has to be stored before updateMode, because the call is not given the new lock
    // state.
    x->locked = flag_of(ac, av);
    if (x->patcherComponent) x->patcherComponent->updateMode(false);
    return result(VEK_ERR_NONE);
}

void *set_presentation(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // Without a patcher the setting is ignored but success is still reported, so x->presentation
    // keeps its old value.
    if (!x->patcher) return result(VEK_ERR_NONE);
    x->presentation = flag_of(ac, av);
    if (x->patcherComponent) x->patcherComponent->updateMode(true);
    // Touched last, so that anything reacting to the title reads it with the new mode already in
    // place.
    object_attr_touch(&x->ob, gensym("title"));
    return result(VEK_ERR_NONE);
}

void *set_grid(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    const char grid = flag_of(ac, av);
    // An unchanged value stops here, which spares a repaint of the whole patcher component.
    if (grid == x->grid) return result(VEK_ERR_NONE);
    x->grid = grid;
    if (x->patcherComponent) x->patcherComponent->repaint();
    return result(VEK_ERR_NONE);
}

// The bars' flags; a window's frame shows or hides the bar.
template <char t_patcherview::*Field, void (PatcherFrameComponent::*Show)(bool)>
void *set_bar(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // The field is stored even without a frame, so the choice can still be read back from the
    // view.
    x->*Field = flag_of(ac, av);
    if (x->frame) (x->frame->*Show)(x->*Field != 0);
    return result(VEK_ERR_NONE);
}

// The scroll settings want a long.
template <char t_patcherview::*Field>
void *set_scroll(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // A float or symbol atom is refused before anything is stored, unlike the other flags, which
    // go through flag_of and take an empty list as 0.
    if (ac < 1 || !av || av->a_type != ATOM_LONG) return result(VEK_ERR_GENERIC);
    x->*Field = atom_getlong(av) ? 1 : 0;
    // Runs after the store, because the call gets only the view and no flag or direction.
    patcherview_applyscrolling(x);
    return result(VEK_ERR_NONE);
}

void *get_zoomfactor(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom *out = getter_out(ac, av, 1);
    if (!out) return result(VEK_ERR_GENERIC);
    // The zoom lives in the patcher component's zoom context, not in the view. A view without that
    // component reports 1.0.
    atom_setfloat(out, x->patcherComponent ? x->patcherComponent->getZoomContext().zoom : 1.0);
    return result(VEK_ERR_NONE);
}

void *set_zoomfactor(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return result(VEK_ERR_GENERIC);
    // With no patcher component there is nowhere to keep the value: it is dropped, success is
    // returned, and the getter goes on answering 1.0.
    if (x->patcherComponent) x->patcherComponent->getZoomContext().setZoom(atom_getfloat(av));
    return result(VEK_ERR_NONE);
}

// Where the view lies on screen: the frame's centre, else the patcher component.
juce::Component *screen_component(t_patcherview *x) {
    if (x->frame) return &x->frame->getCentre();
    return x->patcherComponent;
}

// The window holding the frame lies around it (its menu bar above): the window's bounds that put
// the frame at `frame`.
juce::Rectangle<int> window_bounds_for_frame(juce::Component &shown, juce::Rectangle<int> frame) {
    // When the shown component is itself the top level there is nothing around it, and the wanted
    // rectangle is returned unchanged.
    juce::Component *top = shown.getTopLevelComponent();
    if (top == &shown) return frame;
    // The frame's place within the window, in the window's own coordinates. Its offset and the
    // size difference give the room taken by everything around the frame.
    const juce::Rectangle<int> inside = top->getLocalArea(&shown, shown.getLocalBounds());
    // For example, a frame of 800 x 600 at (0, 24) in a window of 800 x 624, wanted at (100, 100,
    // 800, 600), gives the window (100, 76, 800, 624).
    return {frame.getX() - inside.getX(), frame.getY() - inside.getY(),
            frame.getWidth() + top->getWidth() - inside.getWidth(),
            frame.getHeight() + top->getHeight() - inside.getHeight()};
}

// Offers a rectangle message to the owner. The same array serves both directions: the owner fills
// r for the get selectors and reads it for the set selectors. False, meaning no owner, no such
// method or a null answer, tells the caller to handle the rectangle itself.
bool owner_rect(t_patcherview *x, const char *selector, double r[4]) {
    if (!x->owner || !zgetfn(x->owner, gensym(selector))) return false;
    return object_method(x->owner, gensym(selector), x, r) != nullptr;
}

// Tries three sources in order: the owner's answer, the screen bounds of a visible view, and the
// patcher's "defrect" for a view that is not showing.
void *get_rectattr(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    double r[4] = {0, 0, 0, 0};
    juce::Component *shown = screen_component(x);
    if (owner_rect(x, "getrect", r)) return get_rect(ac, av, r);
    if (x->visible && shown) {
        const juce::Rectangle<int> b = shown->getScreenBounds();
        const double screen[4] = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                                  static_cast<double>(b.getWidth()),
                                  static_cast<double>(b.getHeight())};
        return get_rect(ac, av, screen);
    }
    // Reached when the view is hidden or has no component, so on-screen bounds would mean nothing.
    object_attr_getdouble_array(x->patcher, gensym("defrect"), 4, r);
    return get_rect(ac, av, r);
}

// A window takes "setrect" as atoms, or (the program window) as a rectangle record.
void window_setrect(t_object *window, const double r[4]) {
    t_atom out[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, r[i]);
    // The typed call is tried first, and its error code decides whether the window needs the
    // record form below. A window that accepts the atoms must not get the message twice.
    if (object_method_typed(window, gensym("setrect"), 4, out, nullptr) == VEK_ERR_NONE) return;
    t_rect rect = {r[0], r[1], r[2], r[3]};
    object_method(window, gensym("setrect"), &rect);
}

void *set_rectattr(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // All four numbers are required; a shorter list is an error and moves nothing.
    if (ac < 4 || !av) return result(VEK_ERR_GENERIC);
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = atom_getfloat(av + i);
    // An owner that takes the rectangle has the final say. Without a window there is nothing to
    // move, and that also counts as success.
    if (owner_rect(x, "setrect", r) || !x->window) return result(VEK_ERR_NONE);
    // Fractions are cut off towards zero: 10.9 becomes 10.
    juce::Rectangle<int> b(static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                           static_cast<int>(r[3]));
    // The rectangle given is that of the content, so it grows twice: first to the frame around the
    // content, then to the window around the frame. The getter reports the frame's centre, which
    // is why the window cannot simply be given the raw numbers.
    if (x->frame) b = window_bounds_for_frame(*x->frame, x->frame->getFrameBoundsForContent(b));
    r[0] = b.getX(), r[1] = b.getY(), r[2] = b.getWidth(), r[3] = b.getHeight();
    window_setrect(x->window, r);
    return result(VEK_ERR_NONE);
}

// The native window of the frame, else of the patcher component; null when not on the desktop.
juce::ComponentPeer *native_window(t_patcherview *x) {
    // The casts give both arms of the conditional the same type, since the frame and the patcher
    // component are different classes.
    juce::Component *shown = x->frame ? static_cast<juce::Component *>(x->frame)
                                      : static_cast<juce::Component *>(x->patcherComponent);
    return shown ? shown->getPeer() : nullptr;
}

// A view not yet in a window gives the area its window's content is to take.
void *get_windowrect(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    double r[4] = {0, 0, 0, 0};
    // The owner is asked first here too, through its own selector, so an owner may answer for
    // "rect" and not for "windowrect".
    if (owner_rect(x, "getwindowrect", r)) return get_rect(ac, av, r);
    // Stays empty when there is no native window, frame or patcher component, and the attribute
    // then reads as four zeros.
    juce::Rectangle<int> b;
    if (juce::ComponentPeer *peer = native_window(x))
        b = peer->getBounds();
    else if (x->frame)
        b = x->frame->getScreenBounds();
    else if (x->patcherComponent)
        b = x->patcherComponent->getScreenBounds();
    const double bounds[4] = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                              static_cast<double>(b.getWidth()),
                              static_cast<double>(b.getHeight())};
    return get_rect(ac, av, bounds);
}

void *set_windowrect(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return result(VEK_ERR_GENERIC);
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = atom_getfloat(av + i);
    if (owner_rect(x, "setwindowrect", r)) return result(VEK_ERR_NONE);
    // A native window is moved directly. Otherwise the window object gets the message with the
    // numbers as given, with no frame or menu bar allowance, since they already describe the whole
    // window.
    if (juce::ComponentPeer *peer = native_window(x)) {
        // The closing false tells JUCE that the window is not becoming full screen.
        peer->setBounds({static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                         static_cast<int>(r[3])},
                        false);
    } else if (x->window) {
        window_setrect(x->window, r);
    }
    return result(VEK_ERR_NONE);
}

void *get_nextview(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_linklist *views = jpatcher_getviews(x->patcher);
    // A missing list and a view not found in it both come out as a negative index. Without the
    // test on the next line, -1 + 1 would be 0 and the first view would be reported as the next
    // one.
    const t_atom_long at = views ? linklist_objptr2index(views, x) : -1;
    auto *next = at >= 0 ? static_cast<t_object *>(linklist_getindex(views, at + 1)) : nullptr;
    t_atom *out = getter_out(ac, av, 1);
    if (!out) return result(VEK_ERR_GENERIC);
    atom_setobj(out, next);
    return result(VEK_ERR_NONE);
}

void *get_bgcolor(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    // The colour belongs to the patcher, so all views of one patcher share it. The patcher's own
    // error code is passed on.
    return result(object_attr_getvalueof(x->patcher, gensym("bgcolor"), ac, av));
}

void *set_bgcolor(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    return result(object_attr_setvalueof(x->patcher, gensym("bgcolor"), ac, av));
}

// The view of the outermost patcher component around this view's: for a patcher shown in a box,
// the view of the window around it.
void *get_topview(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_object *top = &x->ob;
    // Starts at this view's own component and does not stop at the first match, so each patcher
    // component further out replaces the one before. With none around it, the view is its own top
    // view.
    for (juce::Component *c = x->patcherComponent; c; c = c->getParentComponent())
        if (auto *pc = dynamic_cast<PatcherComponent *>(c); pc && pc->getView())
            top = pc->getView();
    t_atom *out = getter_out(ac, av, 1);
    if (!out) return result(VEK_ERR_GENERIC);
    atom_setobj(out, top);
    return result(VEK_ERR_NONE);
}

// 1 when the title is not made from the patcher's name.
void *get_titleoverride(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom_long explicit_title = 1;
    // An owner with a "title" attribute or a title set on the view settles the answer as 1. Only
    // when both are absent does the patcher's title count: an empty or missing one gives 0.
    if (!(x->owner && object_attr_get(x->owner, gensym("title"))) && !x->title) {
        t_symbol *title = object_attr_getsym(x->patcher, gensym("title"));
        explicit_title = title && title->s_name[0] ? 1 : 0;
    }
    t_atom *out = getter_out(ac, av, 1);
    if (!out) return result(VEK_ERR_GENERIC);
    atom_setlong(out, explicit_title);
    return result(VEK_ERR_NONE);
}

// The old target's box is redrawn, when it is still an object, so that it loses its mark.
void *set_explorertarget(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    t_object *before = x->explorertarget;
    // Stored before the redraw, so that the old box already sees the new target when it draws.
    x->explorertarget = ac > 0 && av ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    // Setting the same target again redraws nothing. The validity test must come before zgetfn,
    // because the old target may have been freed since it was stored.
    if (before && before != x->explorertarget && object_valid(before) &&
        zgetfn(before, gensym("redraw")))
        object_method(before, gensym("redraw"));
    return result(VEK_ERR_NONE);
}

// The owner's value of a document attribute when it answers, else the patcher's.
t_object *document_of(t_patcherview *x, t_symbol *name) {
    // The test is whether the owner has the attribute at all, whatever its value.
    if (x->owner && object_attr_get(x->owner, name)) return x->owner;
    return x->patcher;
}

// One getter for several attributes: the attribute's own name selects what is read. A table row
// using it must therefore bear the name that the owner or patcher uses.
void *get_document(t_patcherview *x, t_attribute *attr, t_atom_long *ac, t_atom **av) {
    return result(object_attr_getvalueof(document_of(x, attr->a_name), attr->a_name, ac, av));
}

void *set_dirty(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    // Here a successful write decides, not the mere presence of the attribute: if the owner
    // refuses the value, the patcher gets it.
    if (x->owner && object_attr_setvalueof(x->owner, gensym("dirty"), ac, av) == VEK_ERR_NONE)
        return result(VEK_ERR_NONE);
    return result(object_attr_setvalueof(x->patcher, gensym("dirty"), ac, av));
}

template <typename T> t_ptr_int off(T t_patcherview::*member) {
    const t_patcherview *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

// One row of the attribute table. Where an offset and a custom setter are both given, the setter
// is responsible for bringing the field up to date.
struct AttrRow {
    const char *name;
    const char *type;
    t_ptr_int offset; // -1: no storage of its own
    t_atom_long flags;
    method get;
    method set;
};

t_object *make_attr(const AttrRow &row) {
    t_symbol *type = gensym(row.type);
    // The test is for a negative offset, not for zero, since 0 is a valid offset of a first
    // member.
    if (row.offset < 0) return attribute_new(row.name, type, row.flags, row.get, row.set);
    return attr_offset_new(row.name, type, row.flags, row.get, row.set, row.offset);
}

} // namespace

void patcherview_addattributes(t_class *c) {
    using X = t_patcherview;
    const method none = nullptr;
    // Some names share one field and one setter: "enablehscroll" and "hashorizscroll" are the same
    // setting, as are "enablevscroll" and "hasvertscroll". A change to one row of such a pair
    // belongs in the other as well.
    const AttrRow rows[] = {
        {"visible", "char", off(&X::visible), 0, none, as_method(set_visible)},
        {"locked", "char", off(&X::locked), 0, none, as_method(set_locked)},
        {"unlockedinteraction", "char", off(&X::unlockedinteraction), 0, none, none},
        {"presentation", "char", off(&X::presentation), 0, none, as_method(set_presentation)},
        {"zoomfactor", "float64", -1, 0, as_method(get_zoomfactor), as_method(set_zoomfactor)},
        {"rect", "float64", -1, 0, as_method(get_rectattr), as_method(set_rectattr)},
        {"windowrect", "float64", -1, 0, as_method(get_windowrect), as_method(set_windowrect)},
        {"nextview", "object", -1, kReadOnly, as_method(get_nextview), none},
        {"topview", "object", -1, kReadOnly, as_method(get_topview), none},
        {"bgcolor", "float64", -1, 0, as_method(get_bgcolor), as_method(set_bgcolor)},
        {"patcher", "object", off(&X::patcher), kReadOnly, none, none},
        {"owner", "object", off(&X::owner), 0, none, none},
        {"listwindow", "char", off(&X::listwindow), 0, none, none},
        {"enablehscroll", "char", off(&X::enablehscroll), 0, none,
         as_method(set_scroll<&X::enablehscroll>)},
        {"hashorizscroll", "char", off(&X::enablehscroll), 0, none,
         as_method(set_scroll<&X::enablehscroll>)},
        {"enablevscroll", "char", off(&X::enablevscroll), 0, none,
         as_method(set_scroll<&X::enablevscroll>)},
        {"hasvertscroll", "char", off(&X::enablevscroll), 0, none,
         as_method(set_scroll<&X::enablevscroll>)},
        {"dirty", "char", -1, 0, as_method(get_document), as_method(set_dirty)},
        {"title", "symbol", off(&X::title), 0, as_method(patcherview_gettitle), none},
        {"titleoverride", "long", -1, kReadOnly, as_method(get_titleoverride), none},
        {"name", "symbol", -1, kReadOnly, as_method(get_document), none},
        {"filepath", "symbol", -1, kReadOnly, as_method(get_document), none},
        {"savefilepath", "symbol", -1, kReadOnly, as_method(get_document), none},
        {"filename", "symbol", -1, kReadOnly, as_method(get_document), none},
        {"active", "char", off(&X::active), 0, none, none},
        {"grid", "char", off(&X::grid), 0, none, as_method(set_grid)},
        {"gridsnap", "char", off(&X::gridsnap), 0, none, none},
        {"snaptoobjects", "char", off(&X::snaptoobjects), 0, none, none},
        {"toolbarid", "symbol", off(&X::toolbarid), 0, none, none},
        {"bookmarksbarvisible", "char", off(&X::bookmarksbarvisible), 0, none,
         as_method(
             set_bar<&X::bookmarksbarvisible, &PatcherFrameComponent::setBookmarksBarVisible>)},
        {"statusbarvisible", "char", off(&X::statusbarvisible), 0, none,
         as_method(set_bar<&X::statusbarvisible, &PatcherFrameComponent::setStatusBarVisible>)},
        {"toolbarvisible", "char", off(&X::toolbarvisible), 0, none,
         as_method(set_bar<&X::toolbarvisible, &PatcherFrameComponent::setToolbarVisible>)},
        {"showcpuusage", "char", off(&X::showcpuusage), 0, none, none},
        {"keydelegate", "object", off(&X::keydelegate), 0, none, none},
        {"explorertarget", "object", off(&X::explorertarget), 0, none,
         as_method(set_explorertarget)},
        {"findmaster", "object", off(&X::findmaster), 0, none, none},
        {"drawercontroller", "object", off(&X::drawercontroller), 0, none, none},
    };
    for (const AttrRow &row : rows)
        class_addattr(c, make_attr(row));
    // Registered apart from the table because it is an array of four doubles, while a table row
    // describes a single value.
    class_addattr(c, attr_offset_array_new("minimumviewspan", gensym("float64"), 4, 0, nullptr,
                                           nullptr, 0, off(&X::minimumviewspan)));
    patcherview_addselectionattributes(c);
    patcherview_addcanvasattributes(c);
}
