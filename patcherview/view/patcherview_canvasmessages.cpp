// patcher view, the messages about its canvas: the components it shows, coordinates, scrolling,
// the screens and markers laid over the patcher, and images of the canvas.
#include "patcherview/view/patcherview_internal.h"

#include <algorithm>

#include "graphics/jgraphics_internal.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/tingecomponent.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_jgraphics.h"
#include "runtime/host/object.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Boxes are rendered at this zoom for their images, inside the box component's margin.
constexpr double kBoxImageZoom = 4.0;
// In pixels at kBoxImageZoom, and not multiplied by it: 12 pixels at zoom 4 are 3 canvas units. A
// change of the zoom therefore calls for a fresh look at this number.
constexpr int kBoxImageInset = 12;

// Null when the view has no patcher component, when the box is null or when the lookup finds
// nothing. resolve_box also uses it to test whether an object is a box shown in this view.
BoxComponent *component_of(t_patcherview *x, t_object *box) {
    return x->patcherComponent && box ? x->patcherComponent->getBoxComponent(box) : nullptr;
}

// A null record becomes an empty rectangle, so callers that need a real area must test the pointer
// or the size themselves.
juce::Rectangle<double> rect_of(const t_rect *r) {
    return r ? juce::Rectangle<double>(r->x, r->y, r->width, r->height) : juce::Rectangle<double>();
}

void *setcontainedcomponent_method(t_patcherview *x, t_object *box, juce::Component *component) {
    // A box without a component in this view is skipped silently, and the caller gets no sign that
    // its component was not placed.
    if (BoxComponent *c = component_of(x, box)) c->setContainedComponent(component);
    return nullptr;
}

void *getcontainedcomponent_method(t_patcherview *x, t_object *box, juce::Component **out) {
    BoxComponent *c = component_of(x, box);
    // Written even when the box has no component, so the caller's pointer does not keep an old
    // value.
    if (out) *out = c ? c->getContainedComponent() : nullptr;
    return nullptr;
}

// The tabs belong to the root view's frame: a view without tabs is its own current tab.
void *currenttabpatcherview_method(t_patcherview *x, t_object **out) {
    // Stays null if the message leaves it alone, and the view itself is then the answer.
    t_object *root = nullptr;
    object_method(&x->ob, gensym("rootpatcherview"), &root);
    t_object *shown = &x->ob;
    // The class must be checked before the cast below, since the root is handed over as a plain
    // object and its frame field exists only in a patcher view.
    if (root && object_classname(root) == gensym("patcherview")) {
        PatcherFrameComponent *frame = reinterpret_cast<t_patcherview *>(root)->frame;
        if (PatcherTabbedComponent *tabs = frame ? frame->getTabbedComponent() : nullptr)
            if (t_object *current = tabs->getCurrentTabView()) shown = current;
    }
    if (out) *out = shown;
    return nullptr;
}

void *screentocanvas_method(t_patcherview *x, t_atom_long sx, t_atom_long sy, double *cx,
                            double *cy) {
    PatcherComponent *pc = x->patcherComponent;
    // Leaves the caller's coordinates untouched when there is no component, so callers should set
    // them beforehand.
    if (!pc) return nullptr;
    // A null source component means screen coordinates in JUCE. The point becomes local to the
    // patcher component first, and only then are zoom and scrolling taken into account by the
    // canvas conversion.
    const juce::Point<int> local =
        pc->getLocalPoint(nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    const juce::Point<double> canvas = pc->componentToCanvas(local, *pc);
    if (cx) *cx = canvas.x;
    if (cy) *cy = canvas.y;
    return nullptr;
}

void *canvastoscreen_method(t_patcherview *x, double cx, double cy, t_atom_long *sx,
                            t_atom_long *sy) {
    if (!x->patcherComponent) return nullptr;
    // The reverse of screentocanvas_method. The result is in whole pixels, so a round trip need
    // not return exactly the same canvas point.
    const juce::Point<int> screen = x->patcherComponent->canvasToScreen(juce::Point{cx, cy});
    if (sx) *sx = screen.x;
    if (sy) *sy = screen.y;
    return nullptr;
}

void *getvisiblecanvasrect_method(t_patcherview *x, t_rect *out) {
    if (!out) return nullptr;
    *out = {0, 0, 0, 0};
    // The record is zeroed first, so without a component the caller reads an empty rectangle, not
    // leftover values.
    if (!x->patcherComponent) return nullptr;
    const juce::Rectangle<double> r = x->patcherComponent->getVisibleCanvasRect();
    *out = {r.getX(), r.getY(), r.getWidth(), r.getHeight()};
    return nullptr;
}

// Whole canvas units: a message's arguments pass as words, which cannot carry a double.
void *scrollto_method(t_patcherview *x, t_atom_long cx, t_atom_long cy, t_atom_long animate) {
    if (x->patcherComponent)
        x->patcherComponent->scrollTo(static_cast<double>(cx), static_cast<double>(cy),
                                      animate != 0);
    return nullptr;
}

void *scrollviewtoshow_method(t_patcherview *x, t_rect *r, t_atom_long animate) {
    if (x->patcherComponent && r) x->patcherComponent->scrollViewToShow(rect_of(r), animate != 0);
    return nullptr;
}

void *scrollselectedobjectsintoview_method(t_patcherview *x, t_atom_long animate) {
    if (x->patcherComponent) x->patcherComponent->scrollSelectedObjectsIntoView(animate != 0);
    return nullptr;
}

void *resizenotify_method(t_patcherview *x) {
    // "rect" has no storage of its own and is worked out on each read, so a change of size has to
    // be announced explicitly.
    object_attr_touch(&x->ob, gensym("rect"));
    return nullptr;
}

void *visiblecanvasrectnotify_method(t_patcherview *x) {
    // Like "rect", this attribute is computed when read; the touch is what makes scrolling or
    // zooming known.
    object_attr_touch(&x->ob, gensym("visiblecanvasrect"));
    return nullptr;
}

void *select_method(t_patcherview *x) {
    if (x->patcherComponent) x->patcherComponent->grabKeyboardFocus();
    return nullptr;
}

void *dragactive_method(t_patcherview *x, t_atom_long flag) {
    if (x->patcherComponent) x->patcherComponent->setDragHighlight(flag != 0);
    return nullptr;
}

void *showtarget_method(t_patcherview *x, t_atom_long flag, t_atom_long px, t_atom_long py) {
    if (!x->patcherComponent) return nullptr;
    // The position counts only when the target is shown; with a flag of 0 both coordinates are
    // ignored.
    if (flag)
        x->patcherComponent->showTarget(static_cast<int>(px), static_cast<int>(py));
    else
        x->patcherComponent->removeTarget();
    return nullptr;
}

void *disableui_method(t_patcherview *x, t_atom_long flag) {
    if (x->patcherComponent) x->patcherComponent->disableUI(flag != 0);
    return nullptr;
}

// Turns a failed or empty rendering into null, so that an invalid image is never wrapped.
t_jsurface *surface_of(const juce::Image &image) {
    return image.isValid() ? jsurface_wrap(image) : nullptr;
}

// Renders at the zoom, then puts the zoom and the scroll position back.
juce::Image render_at(PatcherComponent &pc, juce::Rectangle<double> canvas, double zoom) {
    const double before = pc.getZoomContext().zoom;
    // Saved along with the zoom, because changing the zoom resizes the content and can shift what
    // the viewport shows.
    const juce::Point<int> at = pc.getPatcherViewport().getViewPosition();
    pc.setZoom(zoom);
    juce::Image image = pc.renderImage(canvas);
    // The zoom goes back before the scroll position: the position is in pixels of the content, and
    // those match only once the content has its former zoom again.
    pc.setZoom(before);
    pc.getPatcherViewport().setViewPosition(at.x, at.y);
    return image;
}

void *getzoomedimage_method(t_patcherview *x, t_rect *r, double zoom) {
    // A zoom of zero or less is refused before the view is changed in any way.
    if (!x->patcherComponent || zoom <= 0) return nullptr;
    return surface_of(render_at(*x->patcherComponent, rect_of(r), zoom));
}

void *getimage_method(t_patcherview *x, t_rect *r) {
    // Fixed at zoom 1, so the picture's scale does not depend on how the view is zoomed at the
    // moment.
    return getzoomedimage_method(x, r, 1.0);
}

void *getboximage_method(t_patcherview *x, t_object *box, t_rect *r) {
    BoxComponent *c = component_of(x, box);
    if (!c || !r) return nullptr;
    // The box component was found through the patcher component, so that pointer cannot be null
    // here.
    PatcherComponent &pc = *x->patcherComponent;
    const double before = pc.getZoomContext().zoom;
    const juce::Point<int> at = pc.getPatcherViewport().getViewPosition();
    pc.setZoom(kBoxImageZoom);
    // Only the size of r is used, not its position. A box of 50 x 20 gives the area (12, 12, 200,
    // 80): the size is multiplied by 4 and the inset is added as it stands.
    const juce::Rectangle<int> area(kBoxImageInset, kBoxImageInset,
                                    juce::roundToInt(kBoxImageZoom * r->width),
                                    juce::roundToInt(kBoxImageZoom * r->height));
    juce::Image image = pc.renderBoxImage(*c, area);
    // Same order as in render_at: zoom first, then the scroll position that belongs to it.
    pc.setZoom(before);
    pc.getPatcherViewport().setViewPosition(at.x, at.y);
    return surface_of(image);
}

// Writes the canvas rectangle (without a size: the visible area) as it shows now to a PNG file;
// the long is the resolution recorded in the file (0: none).
void *doexportimage_method(t_patcherview *x, t_symbol *file, t_atom_long dpi, double left,
                           double top, double width, double height) {
    if (!file || !file->s_name[0]) {
        object_error(&x->ob, "exportimage: no file name");
        return nullptr;
    }
    PatcherComponent *pc = x->patcherComponent;
    if (!pc) return nullptr;
    juce::Rectangle<double> area(left, top, width, height);
    // Either side being zero or negative is enough to replace the whole rectangle, including the
    // left and top that were given.
    if (width <= 0 || height <= 0) area = pc->getVisibleCanvasRect();
    t_pathid folder = 0;
    char name[MAX_PATH_CHARS] = {};
    t_jsurface *s = surface_of(pc->renderImage(area));
    // The steps run in order and stop at the first failure: a valid surface, then the file name
    // split into folder and name, then the writing. All three share the one error message.
    if (!s || path_frompotentialpathname(file->s_name, &folder, name) != 0 ||
        jgraphics_image_surface_writepng(s, name, folder, dpi) != VEK_ERR_NONE)
        object_error(&x->ob, "exportimage: could not write %s", file->s_name);
    jgraphics_surface_destroy(s);
    return nullptr;
}

// A box of the patcher: the atom's box or object (the box that holds it), or the box a symbol
// names; null otherwise.
t_object *resolve_box(t_patcherview *x, const t_atom *a) {
    // Stays null for atoms of other types, such as numbers, which therefore name no box.
    t_object *o = nullptr;
    if (a->a_type == ATOM_OBJ)
        o = static_cast<t_object *>(atom_getobj(a));
    else if (a->a_type == ATOM_SYM)
        o = static_cast<t_object *>(
            object_method(x->patcher, gensym("getnamedbox"), atom_getsym(a)));
    // Checked before anything is asked of the object, since the atom may hold a pointer to one
    // that has been freed.
    if (!o || !object_valid(o)) return nullptr;
    if (component_of(x, o)) return o;
    t_object *holder = nullptr;
    // The object is not a box itself, so its "#B" entry is looked up to find the box around it.
    // That box must also have a component in this view, which rules out objects from other
    // patchers.
    if (object_obex_lookup(o, gensym("#B"), &holder) == VEK_ERR_NONE && component_of(x, holder))
        return holder;
    return nullptr;
}

// Whether the box's object highlights itself instead ("tingeaction" reports it handled).
bool handles_tinge(t_object *box, const t_atom *a, bool passAtom) {
    t_object *o = jbox_get_object(box);
    if (!o || !zgetfn(o, gensym("tingeaction"))) return false;
    // Starts at 0, so an object that has the method but does not write an answer counts as not
    // having handled it.
    t_atom_long handled = 0;
    // The object sees the atom only if the sender asked for that; otherwise it gets null and has
    // to cope with it.
    object_method(o, gensym("tingeaction"), passAtom ? a : nullptr, &handled);
    return handled != 0;
}

// Highlights the span of the boxes the atoms name; answers the tinge when it is kept.
void *tinge_method(t_patcherview *x, t_atom_long count, t_atom *atoms, t_atom_long passAtom,
                   t_atom_long scroll, t_atom_long animate, t_atom_long keep) {
    if (!x->patcherComponent || !atoms || count <= 0) return nullptr;
    juce::Rectangle<double> span;
    // Marks whether span holds a box yet. The first box replaces the empty starting rectangle, so
    // that the origin is not drawn into the span.
    bool any = false;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *box = resolve_box(x, atoms + i);
        // Boxes that cannot be found and boxes whose object highlights itself add nothing to the
        // span; the rest still count.
        if (!box || handles_tinge(box, atoms + i, passAtom != 0)) continue;
        const juce::Rectangle<double> r = component_of(x, box)->getBoxRect();
        // Boxes at (10, 10, 40, 20) and (100, 50, 60, 20) give the span (10, 10, 150, 60), which
        // also covers the gap between them.
        span = any ? span.getUnion(r) : r;
        any = true;
    }
    // If every box was skipped there is nothing left to highlight, and null is returned even when
    // keep was set.
    if (!any || span.getWidth() <= 0 || span.getHeight() <= 0) return nullptr;
    TingeComponent *t = x->patcherComponent->tinge(span, scroll != 0, animate != 0, keep != 0);
    // The pointer is handed out only for a kept tinge, to be given back later through
    // fadetinge_method.
    return keep ? t : nullptr;
}

void *fadetinge_method(t_patcherview *x, TingeComponent *t) {
    // The caller's pointer may be out of date, so the patcher component must confirm that it still
    // holds this tinge before fade is called on it.
    if (x->patcherComponent && t && x->patcherComponent->holdsTinge(t)) t->fade();
    return nullptr;
}

// The span the content covers, in canvas coordinates.
juce::Rectangle<double> content_span(PatcherComponent &pc) {
    const juce::Component &content = pc.getContent();
    // Both corners are converted, so the span follows the current zoom and wherever the content
    // begins on the canvas.
    const juce::Point<double> a = pc.componentToCanvas({0, 0}, content);
    const juce::Point<double> b =
        pc.componentToCanvas({content.getWidth(), content.getHeight()}, content);
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

void *get_visiblecanvasrect(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_rect r{};
    // Shares the message's code, so attribute and message agree, including the four zeros for a
    // view without a patcher component.
    getvisiblecanvasrect_method(x, &r);
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != VEK_ERR_NONE)
        return reinterpret_cast<void *>(static_cast<t_ptr_int>(VEK_ERR_GENERIC));
    *ac = 4;
    const double parts[4] = {r.x, r.y, r.width, r.height};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, parts[i]);
    return nullptr;
}

// Shows the canvas rectangle as large as the viewport allows; a bar that will show takes its
// room first, but never turns a zoom above 1 into one below.
void *set_visiblecanvasrect(t_patcherview *x, void *, t_atom_long ac, t_atom *av) {
    PatcherComponent *pc = x->patcherComponent;
    if (!pc || ac < 4 || !av) return nullptr;
    const juce::Rectangle<double> r(atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                    atom_getfloat(av + 3));
    // An empty rectangle is ignored, as its sides are divisors below.
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return nullptr;
    PatcherViewport &viewport = pc->getPatcherViewport();
    const juce::Rectangle<double> span = content_span(*pc);
    const double t = viewport.getScrollBarThickness();
    double w = viewport.getWidth(), h = viewport.getHeight();
    // The zoom that would fit with no bars at all, kept for the comparison after the bars have
    // taken their room.
    const double fit = std::min(w / r.getWidth(), h / r.getHeight());
    // Content reaching past the rectangle to the left or right means a horizontal bar, which costs
    // height; the next line does the same for the vertical bar and width. With content from 0 to
    // 1000 and a rectangle from 100 to 500, the height shrinks by the bar's thickness.
    if (x->enablehscroll && (r.getX() > span.getX() || span.getRight() > r.getRight())) h -= t;
    if (x->enablevscroll && (r.getY() > span.getY() || span.getBottom() > r.getBottom())) w -= t;
    double z = std::min(w / r.getWidth(), h / r.getHeight());
    // For example, a viewport of 800 x 600, bars of 10 and a rectangle of 796 x 590 give a fit of
    // about 1.005. With both bars the result is about 0.992, which is raised to 1.
    if (z < 1.0 && fit > 1.0) z = 1.0;
    // Set through the attribute and not on the zoom context, so the change takes the same path as
    // any other setting of "zoomfactor".
    object_attr_setfloat(&x->ob, gensym("zoomfactor"), static_cast<t_atom_float>(z));
    // The zoom and the content bounds must both be up to date before the corner is converted,
    // because the scroll position is measured in the content's pixels.
    pc->updateContentBounds();
    const juce::Point<int> p =
        pc->getZoomContext().canvasToComponent(r.getX(), r.getY(), pc->getContent());
    viewport.setViewPosition(p.x, p.y);
    return nullptr;
}

struct Message {
    const char *name;
    method fun;
};

} // namespace

void patcherview_addcanvasattributes(t_class *c) {
    // Made without an offset: the rectangle is derived from zoom and scrolling, so it is computed
    // on each read and turned into both on each write.
    class_addattr(c, attribute_new("visiblecanvasrect", gensym("float64"), 0,
                                   as_method(get_visiblecanvasrect),
                                   as_method(set_visiblecanvasrect)));
}

t_object *patcherview_findpatcherview(t_atom_long x, t_atom_long y) {
    const juce::Point<int> at(static_cast<int>(x), static_cast<int>(y));
    // Climbs from the component at the screen point to the nearest patcher component. For a
    // patcher shown inside a box this gives the inner view, whereas "topview" gives the outermost.
    // Null when no patcher lies there.
    for (juce::Component *c = juce::Desktop::getInstance().findComponentAt(at); c;
         c = c->getParentComponent())
        if (auto *pc = dynamic_cast<PatcherComponent *>(c)) return pc->getView();
    return nullptr;
}

void patcherview_addcanvasmessages(t_class *c) {
    const Message messages[] = {
        {"setcontainedcomponent", as_method(setcontainedcomponent_method)},
        {"getcontainedcomponent", as_method(getcontainedcomponent_method)},
        {"currenttabpatcherview", as_method(currenttabpatcherview_method)},
        {"screentocanvas", as_method(screentocanvas_method)},
        {"canvastoscreen", as_method(canvastoscreen_method)},
        {"getvisiblecanvasrect", as_method(getvisiblecanvasrect_method)},
        {"scrollto", as_method(scrollto_method)},
        {"scrollviewtoshow", as_method(scrollviewtoshow_method)},
        {"scrollselectedobjectsintoview", as_method(scrollselectedobjectsintoview_method)},
        {"resizenotify", as_method(resizenotify_method)},
        {"visiblecanvasrectnotify", as_method(visiblecanvasrectnotify_method)},
        {"select", as_method(select_method)},
        {"dragactive", as_method(dragactive_method)},
        {"showtarget", as_method(showtarget_method)},
        {"disableui", as_method(disableui_method)},
        {"getimage", as_method(getimage_method)},
        {"getzoomedimage", as_method(getzoomedimage_method)},
        {"getboximage", as_method(getboximage_method)},
        {"doexportimage", as_method(doexportimage_method)},
        {"tinge", as_method(tinge_method)},
        {"fadetinge", as_method(fadetinge_method)},
    };
    // ATOM_CCALL registers plain C calls: arguments such as rectangle and output pointers arrive
    // unchecked, so senders must match the function's parameters exactly, and a changed signature
    // means changing its senders too.
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}
