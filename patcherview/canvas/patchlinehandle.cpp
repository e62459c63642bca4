// patch cord handle: a diamond laid along the first or last 10 units of a cord's path, green at
// the outlet end and red at the inlet end; its mouse events go to the patcher component.
#include "patcherview/canvas/patchlinehandle.h"

#include <algorithm>
#include <vector>

#include "graphics/jgraphics_internal.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr float kLength = 10.0f; // the axis runs this far along the path
constexpr float kHalfWidth = 5.0f;
constexpr float kInset = 2.0f;      // from the cord's end, on a path long enough
constexpr float kShortPath = 24.0f; // below it the handle is pulled off the path
constexpr float kMostPulled = -5.0f;
// The diamond reaches 5 units from its centre along the axis and 5 to each side, so a square of 10
// units each way holds it at whatever angle the cord runs, with room for the outline's stroke.
constexpr double kBoundsHalf = 10.0;
constexpr float kHitTolerance = 1.0f;

// The attribute is a flat list of x and y values, so the number of points is half the number of
// atoms: 6 atoms are 3 points. A failed read counts as 0 points, and the atoms are freed here on
// both paths.
t_atom_long point_count(t_object *cord) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(cord, gensym("allpoints"), &ac, &av) != 0) ac = 0;
    if (av) sysmem_freeptr(av);
    return ac / 2;
}

} // namespace

PatchlineHandleComponent::PatchlineHandleComponent(PatcherComponent &patchercomponent,
                                                   PatchlineComponent &shown, int whichEnd)
    : ZoomableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent), cord(nullptr),
      end(whichEnd), outline(whichEnd == 1 ? juce::Colour(139, 0, 0) : juce::Colour(0, 100, 0)),
      fill(whichEnd == 1 ? juce::Colour(255, 0, 0).withAlpha(0.3f)
                         : juce::Colour(144, 238, 144).withAlpha(0.3f)) {
    // A click on the handle must leave the keyboard focus where it was.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::UpDownLeftRightResizeCursor);
    // The cord member starts out null, so this call finds no earlier cord to detach from and just
    // attaches and places the handle.
    setCord(&shown);
}

PatchlineHandleComponent::~PatchlineHandleComponent() {
    // Leaves the cord's listener list, which holds plain pointers and would otherwise call a
    // deleted handle.
    setCord(nullptr);
}

// Keeps the handle registered with exactly the cord it shows: it leaves the old cord's listener
// list before the pointer changes and joins the new one's after.
void PatchlineHandleComponent::setCord(PatchlineComponent *shown) {
    if (cord) cord->removeComponentListener(this);
    cord = shown;
    if (cord) cord->addComponentListener(this);
    updateBounds();
}

t_object *PatchlineHandleComponent::getBox() const {
    return cord ? object_attr_getobj(cord->getCord(), gensym(end == 1 ? "box2" : "box1")) : nullptr;
}

int PatchlineHandleComponent::getIoletIndex() const {
    return cord ? narrow_clamped<int>(object_attr_getlong(
                      cord->getCord(), gensym(end == 1 ? "inletnum" : "outletnum")))
                : -1;
}

void PatchlineHandleComponent::componentMovedOrResized(juce::Component &, bool, bool) {
    updateBounds();
}

// Once the pointer is null, getBox answers null, getIoletIndex -1 and placeAxis false, so the
// dying cord is not used again.
void PatchlineHandleComponent::componentBeingDeleted(juce::Component &) {
    cord->removeComponentListener(this);
    cord = nullptr;
}

bool PatchlineHandleComponent::placeAxis() {
    if (!cord) return false;
    auto *path = static_cast<t_jpath *>(object_method(cord->getCord(), gensym("getpath")));
    // For either end the limit comes to 1, so a path needs at least two points to carry a handle.
    if (!path || point_count(cord->getCord()) <= std::max(1, end)) return false;
    const float length = path->path.getLength();
    float o = kInset;
    // A path of 22 units gives o = 1, so the outlet axis runs from 1 to 11 and the inlet axis from
    // 11 to 21, and the two meet without overlapping. Below 20 units o turns negative: 16 gives
    // -2, and from 10 downwards it stays at -5.
    if (length < kShortPath) o = std::max(kMostPulled, (length - 2 * kLength) / 2);
    const float start = end == 1 ? (o < 0 ? length : length - o - kLength) : (o < 0 ? 0 : o);
    const juce::Point<float> p = path->path.getPointAlongPath(start);
    // With a negative o the axis no longer follows the path but stands upright at the cord's end:
    // for o = -2 the outlet handle spans y - 2 to y + 8 and the inlet handle y - 8 to y + 2.
    if (o >= 0)
        axis = {p, path->path.getPointAlongPath(start + kLength)};
    else if (end == 1)
        axis = {p.x, p.y - o - kLength, p.x, p.y - o};
    else
        axis = {p.x, p.y + o, p.x, p.y + o + kLength};
    centre = axis.getPointAlongLine(kLength / 2);
    return true;
}

void PatchlineHandleComponent::getCanvasBounds(double &x, double &y, double &width,
                                               double &height) {
    // The cached diamond belongs to the old axis; emptying it makes getOutline build a new one at
    // the next paint or hit test.
    outlinePath.clear();
    if (!placeAxis()) {
        x = y = width = height = 0;
        return;
    }
    x = centre.x - kBoundsHalf;
    y = centre.y - kBoundsHalf;
    width = height = 2 * kBoundsHalf;
}

const juce::Path &PatchlineHandleComponent::getOutline() {
    // An axis of no length has no direction, and dividing by its length would give invalid
    // corners, so the outline stays empty.
    if (outlinePath.isEmpty() && axis.getLength() > 0) {
        const juce::Point<float> d = (axis.getEnd() - axis.getStart()) / axis.getLength();
        // The unit direction turned by a right angle: a vertical axis has d = (0, 1) and side =
        // (-5, 0), which puts the two side corners 5 units left and right of the centre.
        const juce::Point<float> side(-d.y * kHalfWidth, d.x * kHalfWidth);
        outlinePath.startNewSubPath(axis.getStart());
        outlinePath.lineTo(centre + side);
        outlinePath.lineTo(axis.getEnd());
        outlinePath.lineTo(centre - side);
        outlinePath.closeSubPath();
    }
    return outlinePath;
}

void PatchlineHandleComponent::paintZoomed(juce::Graphics &g,
                                           const juce::AffineTransform &transform) {
    const PatcherZoomContext &z = *getZoomContext();
    const juce::AffineTransform toComponent = transform.translated(
        static_cast<float>(z.originX - getX()), static_cast<float>(z.originY - getY()));
    // A copy is transformed, because the cached outline has to stay in canvas units for hitTest.
    juce::Path shape = getOutline();
    shape.applyTransform(toComponent);
    g.setColour(fill);
    g.fillPath(shape);
    g.setColour(outline);
    g.strokePath(shape, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered));
}

bool PatchlineHandleComponent::hitTest(int x, int y) {
    const juce::Point<float> p = owner.componentToCanvas({x, y}, *this).toFloat();
    const juce::Path &shape = getOutline();
    // The centre lies inside the diamond, so a point is inside when the line from it to the centre
    // crosses no side. On a straight axis along x or y, a point 2 across and 1 down from the
    // centre hits, while one 4 across and 3 down misses.
    return !shape.isEmpty() && !shape.intersectsLine({p, centre}, kHitTolerance);
}

void PatchlineHandleComponent::mouseEnter(const juce::MouseEvent &) {
    owner.setActiveHandle(this);
}

void PatchlineHandleComponent::mouseExit(const juce::MouseEvent &) {
    // Must stay the last statement, since no member may be touched after the handle is gone.
    owner.setActiveHandle(nullptr); // deletes this handle when its cord is not selected
}

// This and the three handlers below restate the event's position in the patcher component's
// coordinates; passed on unchanged, it would be measured from the corner of this small handle.
void PatchlineHandleComponent::mouseMove(const juce::MouseEvent &e) {
    owner.mouseMove(e.getEventRelativeTo(&owner));
}

void PatchlineHandleComponent::mouseDown(const juce::MouseEvent &e) {
    owner.mouseDown(e.getEventRelativeTo(&owner));
}

void PatchlineHandleComponent::mouseDrag(const juce::MouseEvent &e) {
    owner.mouseDrag(e.getEventRelativeTo(&owner));
}

void PatchlineHandleComponent::mouseUp(const juce::MouseEvent &e) {
    owner.mouseUp(e.getEventRelativeTo(&owner));
}
