// box component, painting: two passes through a drawing context whose canvas (0, 0) is the box's
// top left corner: background, frame and the object's "paint" under the children; the object's
// "paintoverchildren", a frame drawn last and the editing marks over them.
#include <cmath>

#include "vek_jbox.h"
#include "patcherview/canvas/boxcomponent_internal.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/zoomable.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

// Draws the box in two passes, one under its children and one over them, each with a Painter made
// at the start and destroyed at the end. The Painter sets up the drawing context, lends it to the
// view so the object's drawing methods can reach it, and works out one geometry for both passes.
// The frame belongs to exactly one pass, chosen by frameLast. Later marks cover earlier ones, so
// the order of the calls is the stacking order.
constexpr t_jrgba kFileDragColour = {0xAD / 255.0, 0xD8 / 255.0, 0xE6 / 255.0, 0.65};
constexpr t_jrgba kPresentationColour = {0xFA / 255.0, 0x80 / 255.0, 0x72 / 255.0, 0.25};
constexpr t_jrgba kExplorerColour = {0xDA / 255.0, 0xA5 / 255.0, 0x20 / 255.0, 0.25};
constexpr t_jrgba kDragHoverColour = {0, 0, 0xCD / 255.0, 0.25};
constexpr t_jrgba kInteractionColour = {0.03, 0.86, 0.24, 0.15};
constexpr t_jrgba kAnnotationColour = {0xEE / 255.0, 0xE8 / 255.0, 0xAA / 255.0, 0.7};

void stroke_rounded(t_jgraphics *g, double x, double y, double w, double h, double corner,
                    const t_jrgba &colour, double width) {
    jgraphics_rectangle_rounded(g, x, y, w, h, corner, corner);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, width);
    jgraphics_stroke(g);
}

void fill_rounded(t_jgraphics *g, double x, double y, double w, double h, double corner,
                  const t_jrgba &colour) {
    jgraphics_rectangle_rounded(g, x, y, w, h, corner, corner);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_fill(g);
}

// The colour attribute of the box's patcher (opaque black for a box outside any patcher).
t_jrgba patcher_colour(t_jbox *b, const char *name) {
    double v[4] = {0, 0, 0, 1};
    if (b->b_patcher) object_attr_getdouble_array(&b->b_patcher->p_ob, gensym(name), 4, v);
    return {v[0], v[1], v[2], v[3]};
}

} // namespace

// One paint pass: the context, its geometry and the box's drawing parameters.
struct BoxComponent::Painter {
    BoxComponent &c;
    t_jbox *b;
    t_object *view;
    double w, h, s, t;
    int inset;
    bool locked, presentation, frameLast;
    t_boxdrawparams dp{};
    t_jgraphics *g = nullptr;

    Painter(BoxComponent &component, juce::Graphics &graphics, const juce::AffineTransform &zoom)
        : c(component), b(boxcomponent_jbox(component.box)), view(component.owner.getView()) {
        const juce::Rectangle<double> r = c.getBoxRect();
        const double z = c.getZoomContext()->zoom;
        w = r.getWidth();
        h = r.getHeight();
        // The margin is rounded to whole pixels and turned back into canvas units, so that drawing
        // and clipping agree on the box's edge. At zoom 1.25, 3.75 becomes 4 pixels and s becomes
        // 3.2.
        inset = juce::roundToIntAccurate(kMargin * z);
        s = inset / z;
        locked = c.owner.isLocked();
        presentation = c.owner.isPresentation();
        // In an unlocked view the frame lies over the children; in a locked view only if the box
        // asks for it.
        frameLast = !locked || b->b_drawinlast;
        jbox_getdrawparams(b, view, &dp);
        t = dp.d_borderthickness;
        // The shift comes before the zoom, so it is in canvas units and lands on the whole-pixel
        // inset.
        const juce::AffineTransform place =
            juce::AffineTransform::translation(static_cast<float>(s), static_cast<float>(s))
                .followedBy(zoom);
        g = jgraphics_create_for_graphics(&graphics, &place, w + 2 * s, h + 2 * s);
        if (view) patcherview_set_jgraphics(view, g);
    }
    ~Painter() {
        // Taken from the view before the context is destroyed, so the view isn't left holding a
        // dead one.
        if (view) patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
    }
    bool hasBorder() const { return t > 0 && dp.d_bordercolor.alpha > 0; }

    void frame() {
        // A line is centred on its path, so the path is moved in by half the thickness: with t = 2
        // and w = 100 it runs from 1 to 99 and paints 0 to 100.
        if (hasBorder())
            stroke_rounded(g, t / 2, t / 2, w - t, h - t, dp.d_cornersize, dp.d_bordercolor, t);
        // Presentation shows no inlets or outlets, and a locked view shows them only with
        // b_viewflaga set.
        if (presentation || (locked && !b->b_viewflaga)) return;
        const t_jrgba io = patcher_colour(b, locked ? "locked_iocolor" : "unlocked_iocolor");
        for (t_atom_long outlet = 0; outlet < 2; ++outlet) {
            const t_atom_long n = outlet ? jbox_countoutlets(b) : jbox_countinlets(b);
            for (t_atom_long i = 0; i < n; ++i) {
                t_rect r{};
                double radius = 0;
                // Zero means that the rectangle was filled in; an inlet or outlet without one is
                // skipped.
                if (jbox_getioletrect(b, view, i, &r, &radius, outlet) == 0)
                    fill_rounded(g, r.x, r.y, r.width, r.height, radius, io);
            }
        }
        // Reached only outside presentation, where it marks the boxes that also belong to it.
        if (!locked && b->b_presentation)
            stroke_rounded(g, 0, 0, w, h, dp.d_cornersize, kPresentationColour, 5);
    }

    // Calls the object's drawing method with the toolkit graphics clipped to the box.
    void object(juce::Graphics &graphics, const char *selector) {
        method m = zgetfn(&b->b_ob, gensym(selector));
        if (!m) return;
        // The object may change the state of either context, so both are saved and then restored
        // in reverse order.
        jgraphics_save(g);
        graphics.saveState();
        // The clip is in component pixels, which is why it uses inset and not s.
        graphics.reduceClipRegion(inset, inset, c.getWidth() - 2 * inset,
                                  c.getHeight() - 2 * inset);
        m(b, view);
        graphics.restoreState();
        jgraphics_restore(g);
    }
};

void BoxComponent::paintZoomed(juce::Graphics &graphics, const juce::AffineTransform &transform) {
    Painter p(*this, graphics, transform);
    const bool background = p.b->b_viewflagb && p.dp.d_fillcolor.alpha > 0;
    if (background)
        fill_rounded(p.g, p.t / 2, p.t / 2, p.w - p.t, p.h - p.t, p.dp.d_cornersize,
                     p.dp.d_fillcolor);
    // Drawn before the object's "paint", which can therefore cover it; otherwise the second pass
    // draws it.
    if (!p.frameLast) p.frame();
    if (highlighted) stroke_rounded(p.g, 0, 0, p.w, p.h, p.dp.d_cornersize, kFileDragColour, 4);
    p.object(graphics, "paint");
}

void BoxComponent::paintOverChildrenZoomed(juce::Graphics &graphics,
                                           const juce::AffineTransform &transform) {
    Painter p(*this, graphics, transform);
    const double corner = p.dp.d_cornersize;
    if (p.b->b_paintoverchildren) p.object(graphics, "paintoverchildren");
    if (p.frameLast) p.frame();
    // The explorer's target comes first: a box that is also being edited gets this colour and not
    // the editing frame.
    if (!p.locked && p.view && object_attr_getobj(p.view, gensym("explorertarget")) == box)
        stroke_rounded(p.g, 0, 0, p.w, p.h, corner, kExplorerColour, 5);
    else if (!p.locked && owner.getEditingBox() == this && hasKeyboardFocus(true))
        stroke_rounded(p.g, 0, 0, p.w, p.h, corner, patcher_colour(p.b, "edit_framecolor"), 5);
    // Moved in by half its width of 6, the line stays inside the box. It is drawn in locked views
    // too.
    if (p.b->b_draghilite) stroke_rounded(p.g, 3, 3, p.w - 6, p.h - 6, corner, kDragHoverColour, 6);
    // The marks below belong to editing.
    if (p.locked) return;
    if (owner.getInteractionBox() == this)
        stroke_rounded(p.g, 0, 0, p.w, p.h, corner, kInteractionColour, 7);
    // A null or empty annotation gets no mark. For a box 100 wide the square covers 91 to 97
    // across and 3 to 9 down.
    if (p.b->b_annotation && *p.b->b_annotation)
        fill_rounded(p.g, p.w - 9, 3, 6, 6, 0, kAnnotationColour);
    // The selection tint is left out while the box's b_editactive is set, and in presentation.
    if (!p.presentation && !p.b->b_editactive && getProperties()[componentproperty::selected]) {
        t_jrgba fill{};
        jrgba_from_colour(owner.getSelectionColour(), &fill);
        fill_rounded(p.g, p.t / 2, p.t / 2, p.w - p.t, p.h - p.t, corner, fill);
    }
}
