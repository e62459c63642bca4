// mouse: position, cursors over boxes and views, and the object under the mouse.
#include "graphics/jmouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_jmouse.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using canvastoscreen_fn = void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *);

// Upper bound of the range check in cursor_of_kind; a kind added after this one shows as the arrow
// until the bound moves.
constexpr t_atom_long kLastCursorKind = JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER;

// Program cursor kinds count from "none"; the toolkit's types start with "parent's cursor".
juce::MouseCursor cursor_of_kind(t_atom_long kind) {
    // Unknown kinds become the arrow here, before the cast below could make a cursor type out of
    // an arbitrary number.
    if (kind < JMOUSE_CURSOR_NONE || kind > kLastCursorKind) kind = JMOUSE_CURSOR_ARROW;
    // NoCursor serves as the offset between the two numberings: kind 0 gives NoCursor itself and
    // kind 1 the type after it. This holds only while both enumerations list their shapes in the
    // same order.
    const int type = static_cast<int>(kind) + juce::MouseCursor::NoCursor;
    return juce::MouseCursor(static_cast<juce::MouseCursor::StandardCursorType>(type));
}

bool g_cursorvisible = true;

void set_box_cursor(t_object *view, t_object *box, const juce::MouseCursor &cursor) {
    if (juce::Component *component = patcherview_hooks().patcherview_boxcomponent(view, box))
        component->setMouseCursor(cursor);
}

// Goes from the box to its patcher and from there to the patcher's views, setting the cursor in
// each. A box with no patcher, or a patcher with no view list, is left alone.
void set_box_cursor_everywhere(t_object *box, const juce::MouseCursor &cursor) {
    t_object *patcher = object_attr_getobj(box, gensym("patcher"));
    t_linklist *views = patcher ? patcherview_hooks().jpatcher_getviews(patcher) : nullptr;
    if (!views) return;
    const t_atom_long count = linklist_getsize(views);
    for (t_atom_long i = 0; i < count; i++)
        if (auto *view = static_cast<t_object *>(linklist_getindex(views, i)))
            set_box_cursor(view, box, cursor);
}

void set_view_cursor(t_object *view, const juce::MouseCursor &cursor) {
    if (juce::Component *component = patcherview_hooks().patcherview_contentcomponent(view)) {
        component->setMouseCursor(cursor);
        // Makes the toolkit look at the cursor again now, without waiting for the mouse to move.
        component->updateMouseCursor();
    }
}

void setposition_canvas(t_object *view, double cx, double cy) {
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    // When the conversion fails the pointer stays where it is; the zeros left in sx and sy would
    // otherwise send it to the screen origin.
    if (jmouse_canvastoscreen(view, cx, cy, &sx, &sy)) jmouse_setposition_global(sx, sy);
}

} // namespace

// The box's rectangle in the layout the view is showing. Without a view the patching rectangle is
// used, and the values start at zero in case the attribute read fills in nothing.
t_rect jmouse_boxrect(t_object *view, t_object *box) {
    const bool presentation = view && object_attr_getchar(view, gensym("presentation"));
    double v[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, gensym(presentation ? "presentation_rect" : "patching_rect"),
                                4, v);
    return t_rect{v[0], v[1], v[2], v[3]};
}

// Both outputs are written before anything is checked, so sx and sy must not be null, and a false
// return leaves them at zero.
bool jmouse_canvastoscreen(t_object *view, double x, double y, t_atom_long *sx, t_atom_long *sy) {
    *sx = 0;
    *sy = 0;
    method m = view ? object_getmethod(view, gensym("canvastoscreen")) : nullptr;
    // A lookup that yields method_false counts as having no such method, just like null.
    if (!m || m == as_method(method_false)) return false;
    // The call needs the exact signature, because doubles and pointers are passed differently and
    // a generic method pointer would not describe them.
    method_as<canvastoscreen_fn>(m)(view, x, y, sx, sy);
    return true;
}

void jmouse_getposition_global(t_atom_long *x, t_atom_long *y) {
    const juce::Point<int> p = juce::Desktop::getMousePosition();
    if (x) *x = p.x;
    if (y) *y = p.y;
}

void jmouse_setposition_global(t_atom_long x, t_atom_long y) {
    juce::Desktop::setMousePosition({static_cast<int>(x), static_cast<int>(y)});
}

void jmouse_setposition_view(t_object *view, double cx, double cy) {
    if (view) setposition_canvas(view, cx, cy);
}

// bx and by count from the box's top left corner: with the box at 100,50 an offset of 5,5 aims at
// canvas point 105,55.
void jmouse_setposition_box(t_object *view, t_object *box, double bx, double by) {
    if (!view) return;
    const t_rect r = jmouse_boxrect(view, box);
    setposition_canvas(view, r.x + bx, r.y + by);
}

// The arguments choose the reach: box and view set that box in that view, a box alone sets it in
// all its patcher's views, a view alone sets the view's content component, and neither does
// nothing.
void jmouse_setcursor_forview(t_object *view, t_object *box, const juce::MouseCursor &cursor) {
    if (box && view)
        set_box_cursor(view, box, cursor);
    else if (box)
        set_box_cursor_everywhere(box, cursor);
    else if (view)
        set_view_cursor(view, cursor);
}

void jmouse_setcursor(t_object *view, t_object *box, t_atom_long kind) {
    jmouse_setcursor_forview(view, box, cursor_of_kind(kind));
}

void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *surface, t_atom_long xhot,
                              t_atom_long yhot) {
    // Without a usable image the present cursor stays.
    if (!surface || !surface->image.isValid()) return;
    jmouse_setcursor_forview(
        view, box,
        juce::MouseCursor(surface->image, static_cast<int>(xhot), static_cast<int>(yhot)));
}

void jmouse_setcursorvisible(bool visible) {
    // Stored before the refresh below, so code that asks jmouse_cursorvisible while the cursor
    // updates gets the new value.
    g_cursorvisible = visible;
    for (juce::MouseInputSource source : juce::Desktop::getInstance().getMouseSources())
        source.forceMouseCursorUpdate();
}

bool jmouse_cursorvisible() {
    return g_cursorvisible;
}

// Finds the innermost component at the mouse position and lets the view hook map it to its object;
// null when no component is there.
t_object *jmouse_getboxunder() {
    const juce::Point<int> mouse = juce::Desktop::getMousePosition();
    juce::Component *under = juce::Desktop::getInstance().findComponentAt(mouse);
    return under ? patcherview_hooks().patcherview_componentobject(under) : nullptr;
}
