// box scaling frame: regions and cursors, the drag that moves or scales the selected boxes as a
// group through the patcher component's move gesture, and the measure it shows meanwhile.
#include "patcherview/canvas/boxscalingcomponent.h"

#include <algorithm>
#include <cstdio>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/servicehooks.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_boxgeometry.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Falls back to the given text when no translation hook is installed or the hook finds nothing.
const char *tr(const char *text) {
    t_symbol *translated =
        translation_hooks().gensym_tr ? translation_hooks().gensym_tr(text) : nullptr;
    return translated ? translated->s_name : text;
}

t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

// Handles run clockwise from the top left corner, 0 to 7, so opposite handles differ by 4 and
// share a cursor. The inside gets the hand.
juce::MouseCursor::StandardCursorType cursor_of(int region) {
    switch (region) {
    case 0:
    case 4: return juce::MouseCursor::TopLeftCornerResizeCursor;
    case 1:
    case 5: return juce::MouseCursor::UpDownResizeCursor;
    case 2:
    case 6: return juce::MouseCursor::TopRightCornerResizeCursor;
    case 3:
    case 7: return juce::MouseCursor::LeftRightResizeCursor;
    default: return juce::MouseCursor::DraggingHandCursor;
    }
}

// A size as a percentage of the start size (a frame that had none keeps 100).
double percent(double size, double start) {
    return start > 0 ? 100 * size / start : 100;
}

bool has_fontsize(t_object *box) {
    return object_attr_get(box, S("fontsize")) != nullptr;
}

// The title of the gesture: for the bubble, or for the clue window.
const char *title_of(int region, bool spacingOnly, bool forBubble) {
    if (region == BoxScalingComponent::kInside) return tr(forBubble ? "move" : "Move Objects");
    if (spacingOnly) return tr(forBubble ? "scale spacing" : "Scale Object Spacing");
    return tr(forBubble ? "scale" : "Scale Objects");
}

} // namespace

// Boxes and cords are taken once, so the frame goes on working with this set whatever becomes of
// the selection later. Code that walks the boxes has to allow for one that no longer has a
// component.
BoxScalingComponent::BoxScalingComponent(PatcherComponent &pc)
    : ZoomableComponent(&pc.getZoomContext()), owner(pc) {
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    pc.getBoxSelection().getAsAtoms(&n, &atoms);
    boxes.assign(atoms, atoms + n);
    // The atoms were copied into the vector above, so the array handed out by the selection is
    // freed here.
    sysmem_freeptr(atoms);
    std::vector<t_object *> objects;
    for (const t_atom &a : boxes)
        objects.push_back(static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a))));
    cords = pc.getCordsBetween(objects);
    // Clicking the frame leaves the keyboard focus where it was.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

// The bubble is a desktop window of its own, not a child, so it would outlast the frame if it were
// not dismissed.
BoxScalingComponent::~BoxScalingComponent() {
    hideBubble();
}

MyBubbleMessageComponent *BoxScalingComponent::getLayoutBubble() const {
    return bubble.getComponent();
}

// Besides reporting the bounds, this refreshes rect, on which the regions, the measure and the
// next drag's start rely. With no box left, rect keeps its last value. The margin makes room for
// the half of each handle that sticks out: a span of 100 by 50 at (20, 30) gives bounds of 112 by
// 62 at (14, 24).
void BoxScalingComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    // A box freed meanwhile has no component any more and is left out.
    std::vector<t_atom> shown;
    for (const t_atom &a : boxes)
        if (owner.getBoxComponent(static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a)))))
            shown.push_back(a);
    if (!shown.empty()) {
        t_rect span{0, 0, 0, 0};
        jpatcher_boxspan(owner.getPatcher(), owner.getView(),
                         static_cast<t_atom_long>(shown.size()), shown.data(), &span);
        rect = {span.x, span.y, span.width, span.height};
    }
    x = rect.getX() - margin;
    y = rect.getY() - margin;
    width = rect.getWidth() + 2 * margin;
    height = rect.getHeight() + 2 * margin;
}

// Regions are in canvas units counted from the top left corner of rect, not of the component. For
// a span of 100 by 50, half a handle is 4, so the top middle handle starts at (46, -4) and the
// right middle one at (96, 21).
void BoxScalingComponent::resized() {
    const int w = static_cast<int>(rect.getWidth()), h = static_cast<int>(rect.getHeight());
    const int s = static_cast<int>(handleSize), half = s / 2;
    const int midX = juce::roundToInt(rect.getWidth() / 2) - half;
    const int midY = juce::roundToInt(rect.getHeight() / 2) - half;
    // The position in this array is the region number used by cursor_of, handle_edges and kInside,
    // so the order must not change.
    regions = {{{-half, -half, s, s},
                {midX, -half, s, s},
                {w - half, -half, s, s},
                {w - half, midY, s, s},
                {w - half, h - half, s, s},
                {midX, h - half, s, s},
                {-half, h - half, s, s},
                {-half, midY, s, s},
                {0, 0, w, h}}};
}

// Turns component pixels into canvas units and takes off the margin: at zoom 2, pixel (16, 16)
// becomes (2, 2). That point lies in both the corner handle 0 and the inside 8; the handles come
// first in the list, so 0 is returned.
int BoxScalingComponent::regionAt(int x, int y) const {
    const double zoom = getZoomContext()->zoom;
    const juce::Point<int> p(static_cast<int>(x / zoom - margin),
                             static_cast<int>(y / zoom - margin));
    for (int i = 0; i < static_cast<int>(regions.size()); ++i)
        if (regions[static_cast<size_t>(i)].contains(p)) return i;
    return -1;
}

// Points in the margin between the handles do not count as hits, so the mouse reaches what lies
// beneath the frame there.
bool BoxScalingComponent::hitTest(int x, int y) {
    return regionAt(x, y) >= 0;
}

void BoxScalingComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) {
    // White stands in when the patcher gives no colour. The alpha is dropped, so the contrasting
    // line colour is worked out from an opaque background.
    t_jrgba bg{1, 1, 1, 1};
    object_attr_getjrgba(owner.getPatcher(), S("editing_bgcolor"), &bg);
    const juce::Colour base =
        juce::Colour::fromFloatRGBA(static_cast<float>(bg.red), static_cast<float>(bg.green),
                                    static_cast<float>(bg.blue), 1.0f);
    g.setColour(base.contrasting(0.75f).withAlpha(0.75f));
    const float shift = static_cast<float>(margin - 0.5);
    // The shift comes before the zoom transform and so is in canvas units; it moves the origin
    // from the component's corner to near the corner of rect, where the regions are counted from.
    g.addTransform(juce::AffineTransform::translation(shift, shift).followedBy(transform));
    const float width = static_cast<float>(getZoomContext()->zoom);
    for (const juce::Rectangle<int> &r : regions)
        g.drawRect(r.toFloat(), width);
}

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e) {
    const int region = regionAt(e.x, e.y);
    if (region >= 0) setMouseCursor(cursor_of(region));
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent &) {
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

// Records the state that the whole drag is measured from. No gesture is opened yet, so a click
// without a drag moves nothing and leaves mouseUp nothing to end.
void BoxScalingComponent::mouseDown(const juce::MouseEvent &e) {
    hitRegion = regionAt(e.x, e.y);
    startRect = rect;
    midpointsSaved = false;
}

// Called on every drag event but takes effect on the first one alone, which is what makes the drag
// a single step.
void BoxScalingComponent::beginGesture() {
    if (gestureOpen) return;
    owner.beginMoving(static_cast<t_atom_long>(boxes.size()), boxes.data(), "Scale", true);
    gestureOpen = true;
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent &e) {
    if (hitRegion < 0) return;
    // Read again on each event, so pressing or releasing ctrl during a drag switches between
    // scaling sizes and scaling just the spacing.
    spacingOnly = e.mods.isCtrlDown();
    if (hitRegion == kInside) {
        beginGesture();
        // The distance is the total since the mouse went down, not since the last event, and is
        // turned into canvas units: 30 pixels at zoom 2 are 15 units.
        const double zoom = getZoomContext()->zoom;
        owner.moveBoxes(e.getDistanceFromDragStartX() / zoom, e.getDistanceFromDragStartY() / zoom);
        refreshBounds();
        return;
    }
    // Both points are converted through the frame as it stands now. The frame moves and grows
    // during the drag, but that shifts both alike and leaves their difference, the mouse's travel,
    // intact.
    const juce::Point<double> from = owner.componentToCanvas(e.getMouseDownPosition(), *this);
    const juce::Point<double> to = owner.componentToCanvas(e.getPosition(), *this);
    const HandleEdges edges = handle_edges(hitRegion, to.x - from.x, to.y - from.y);
    // The new edges are always the start edges plus the travel, so errors do not add up from event
    // to event.
    double left = startRect.getX() + edges.left, top = startRect.getY() + edges.top;
    double right = startRect.getRight() + edges.right;
    double bottom = startRect.getBottom() + edges.bottom;
    if (e.mods.isShiftDown())
        PatcherComponent::keepProportion(startRect, hitRegion, left, top, right, bottom);
    // The order matters from here on. The gesture is open before anything is saved or changed, and
    // the bends are read and saved before the boxes move. The cords are scaled after the boxes, so
    // the bends worked out from the start values are the ones written last.
    beginGesture();
    keepMidpoints();
    t_object *patcher = owner.getPatcher();
    jpatcher_beginmarkmoved(patcher);
    scaleBoxes(left, top, right, bottom, !spacingOnly);
    jpatcher_endmarkmoved(patcher);
    scaleCords(left, top, right, bottom);
    refreshBounds();
}

// Carries a point from the start rectangle to the same relative place in the new one. If x ran
// from 100 to 300 and now runs from 100 to 500, a point at 150 goes to 50 * 400 / 200 + 100 = 200.
// A start rectangle with no width or height cannot be divided by, so along that axis the point is
// just shifted with the edge.
juce::Point<double> BoxScalingComponent::mapPoint(juce::Point<double> p, double left, double top,
                                                  double right, double bottom) const {
    const double w = startRect.getWidth(), h = startRect.getHeight();
    const double x = w > 0 ? (p.x - startRect.getX()) * (right - left) / w + left
                           : p.x - startRect.getX() + left;
    const double y =
        h > 0 ? (p.y - startRect.getY()) * (bottom - top) / h + top : p.y - startRect.getY() + top;
    return {x, y};
}

// Works from the start position, size and font size kept in the properties of each box component,
// never from the box's current rectangle, so any step of the drag can be undone by the next. The
// start rectangle must be in those properties before this runs.
void BoxScalingComponent::scaleBoxes(double left, double top, double right, double bottom,
                                     bool scaleSizes) {
    // The gesture decides which rectangle attribute of the boxes is changed.
    t_symbol *which = owner.gestureRectName();
    for (const t_atom &a : boxes) {
        auto *box = static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a)));
        BoxComponent *c = owner.getBoxComponent(box);
        if (!c) continue;
        auto &props = c->getProperties();
        const juce::Rectangle<double> start(
            props[componentproperty::startX], props[componentproperty::startY],
            props[componentproperty::startWidth], props[componentproperty::startHeight]);
        // 0 means that no start font size has been stored for this box.
        const double sf = props.getWithDefault(componentproperty::startFontsize, 0.0);
        const bool nogrow = object_attr_getchar(box, S("nogrow")) != 0;
        const bool growy = object_attr_getchar(box, S("growy")) != 0;
        const bool growboth = object_attr_getchar(box, S("growboth")) != 0;
        const bool scaled = scaleSizes && !nogrow;
        // The font size goes back to its start value whenever this step will not scale it: with
        // ctrl held, for a nogrow box, or for one that grows by growy or growboth. Without this, a
        // font enlarged before ctrl was pressed would stay enlarged.
        if (sf > 0 && (!scaled || growy || growboth)) {
            object_attr_setdouble_array(box, S("fontsize"), 1, &sf);
        } else if (scaled && sf <= 0 && has_fontsize(box)) {
            // First scaling step of a box that has a font size but no stored one: the value is
            // kept as the start and saved through the controller before jbox_setrect_scalefont can
            // change it. A positive value stored here keeps later steps out of this branch.
            props.set(componentproperty::startFontsize, object_attr_getfloat(box, S("fontsize")));
            t_atom self;
            atom_setobj(&self, box);
            jpatchercontroller_saveattr(controller_of(owner.getPatcher()), 1, &self, S("fontsize"));
        }
        // The top left corner is mapped for all boxes; a box that is not scaled keeps its start
        // size and so only changes place.
        const juce::Point<double> at = mapPoint(start.getPosition(), left, top, right, bottom);
        t_rect r{at.x, at.y, start.getWidth(), start.getHeight()};
        if (scaled) {
            const juce::Point<double> far =
                mapPoint(start.getBottomRight(), left, top, right, bottom);
            // Take a 100 by 20 box whose frame doubles in width and keeps its height. The width
            // becomes 200. With growboth the height follows the frame and stays 20, with growy it
            // equals the width, 200, and otherwise it keeps the start proportion, 200 * 20 / 100 =
            // 40. A box with no start width keeps its start height.
            r.width = far.x - at.x;
            if (growboth)
                r.height = far.y - at.y;
            else if (growy)
                r.height = r.width;
            else if (start.getWidth() > 0)
                r.height = r.width * start.getHeight() / start.getWidth();
            jbox_setrect_scalefont(reinterpret_cast<t_jbox *>(box), which, &r);
        } else {
            // Without scaling, the rectangle is written straight to the attribute as x, y, width
            // and height, leaving the font size out of it.
            const double values[4] = {r.x, r.y, r.width, r.height};
            object_attr_setdouble_array(box, which, 4, const_cast<double *>(values));
        }
    }
}

// The bends at the start of the drag, saved for undo once before the boxes move (which lines
// up the cords' end bends with them).
void BoxScalingComponent::keepMidpoints() {
    // Read on the first scaling event of a drag and kept until mouseUp, since later events would
    // find bends that have already been moved.
    if (!midpointsRead) {
        midpointsRead = true;
        startMidpoints.clear();
        for (t_object *cord : cords) {
            t_atom_long n = 0;
            t_atom *atoms = nullptr;
            object_attr_getvalueof(cord, S("midpoints"), &n, &atoms);
            // A cord without bends still gets an entry, an empty one, so that index i means the
            // same cord in cords and startMidpoints.
            startMidpoints.emplace_back(atoms, atoms + (atoms ? n : 0));
            sysmem_freeptr(atoms);
        }
    }
    // A bend takes two atoms, x and y, so a shorter list holds none. If no cord is bent, nothing
    // is saved.
    const bool bent = std::any_of(startMidpoints.begin(), startMidpoints.end(),
                                  [](const std::vector<t_atom> &m) { return m.size() >= 2; });
    if (bent && !midpointsSaved) {
        jpatchercontroller_savemidpoints(controller_of(owner.getPatcher()),
                                         static_cast<t_atom_long>(cords.size()), cords.data());
        midpointsSaved = true;
    }
}

// Maps the bends with the same rectangle as the boxes, which keeps the cords' shape in step with
// them.
void BoxScalingComponent::scaleCords(double left, double top, double right, double bottom) {
    std::vector<t_atom> work;
    for (size_t i = 0; i < cords.size() && i < startMidpoints.size(); ++i) {
        const std::vector<t_atom> &start = startMidpoints[i];
        if (start.size() < 2) continue;
        // The mapping is done on a copy, because the start values are needed again for the next
        // drag event.
        work.assign(start.begin(), start.end());
        // Atoms are taken in x, y pairs; an odd one at the end is passed on unchanged.
        for (size_t k = 0; k + 1 < work.size(); k += 2) {
            const juce::Point<double> p = mapPoint(
                {atom_getfloat(&work[k]), atom_getfloat(&work[k + 1])}, left, top, right, bottom);
            atom_setfloat(&work[k], p.x);
            atom_setfloat(&work[k + 1], p.y);
        }
        object_attr_setvalueof(cords[i], S("midpoints"), static_cast<t_atom_long>(work.size()),
                               work.data());
    }
}

// The bounds come first because showMeasure reads rect, which getCanvasBounds refreshes.
void BoxScalingComponent::refreshBounds() {
    updateBounds();
    if (gestureOpen) showMeasure();
}

// A move shows the offset from the start position, a scaling the size relative to the start: going
// from 200 by 100 to 300 by 100 gives a width of 150.0% and a height of 100.0%. The figures come
// from the boxes' actual span, not from the mouse, so they show what the boxes really did.
void BoxScalingComponent::showMeasure() {
    char measure[128];
    if (hitRegion == kInside)
        std::snprintf(measure, sizeof measure, "\u0394x=%.0f \u0394y=%.0f",
                      rect.getX() - startRect.getX(), rect.getY() - startRect.getY());
    else
        std::snprintf(measure, sizeof measure, "%s=%.1f%% %s=%.1f%%", tr("width"),
                      percent(rect.getWidth(), startRect.getWidth()), tr("height"),
                      percent(rect.getHeight(), startRect.getHeight()));
    // With layout bubbles turned off, the title and the measure go to the clue window and no
    // bubble is made.
    if (!preferences_getlong("layoutbubbles")) {
        shownText = juce::String::fromUTF8(measure);
        sizing_cluehooks().set(title_of(hitRegion, spacingOnly, false), measure, 0);
        return;
    }
    shownText = juce::String::fromUTF8(title_of(hitRegion, spacingOnly, true)) + ": " +
                juce::String::fromUTF8(measure);
    // One bubble serves the whole drag and is moved along with the frame. The safe pointer turns
    // null if the bubble is deleted elsewhere, and then a new one is made here.
    if (!bubble) {
        auto *made = new MyBubbleMessageComponent();
        // Without fades the bubble appears and goes at once. The window flags below keep it from
        // taking clicks or key presses during the drag.
        made->fadeInTime = made->fadeOutTime = 0;
        made->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                           juce::ComponentPeer::windowIgnoresMouseClicks |
                           juce::ComponentPeer::windowIgnoresKeyPresses);
        bubble = made;
    }
    // The bubble is aimed at the frame in screen coordinates, with 10 added on all sides to keep
    // it clear of the handles. Negative sizes are raised to 0.
    const juce::Rectangle<int> target = owner.canvasToScreen(rect).expanded(10);
    bubble->showAtPosition(shownText, target.withSize(std::max(0, target.getWidth()),
                                                      std::max(0, target.getHeight())));
}

// Dropping the pointer after the dismissal lets the next drag start with a bubble of its own.
void BoxScalingComponent::hideBubble() {
    if (bubble) bubble->dismiss();
    bubble = nullptr;
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent &) {
    // A gesture is open only if a drag got as far as beginGesture, so a plain click ends nothing.
    if (gestureOpen) owner.endMoving();
    gestureOpen = midpointsSaved = false;
    hideBubble();
    // The start bends belong to this drag alone; the next one has to read them afresh from where
    // the cords are now.
    startMidpoints.clear();
    midpointsRead = false;
}
