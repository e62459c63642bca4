// box sizing handles: the square a handle takes on its box, its painting, and the press that it
// hands to the patcher component as a press on a size handle (or on the body when inactive).
#include "patcherview/canvas/boxsizingcomponent.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "vek_jbox.h"
#include "vek_preferences.h"

namespace {

// Draws a box's resize handles and turns presses on them into gestures of the patcher component.
// One computation gives a handle's square in canvas units, and both the component's bounds and the
// static hit test use it, so the two agree. The box is watched as a component listener: a move or
// resize updates the bounds, and its deletion nulls the pointer that the bounds and mouse code
// check first. Press, drag and release are passed on in the box's coordinates, and this class
// keeps no drag state. Leaving the handle may delete it.
constexpr double kMinimumPixels = 2.0;
constexpr int kSizeHandleHit = 4; // press kinds of the patcher component
constexpr int kBodyHit = 1;
constexpr int kGrowBoxKind = 4;

void no_clue(const char *, const char *, t_atom_long) {}
void no_entry(const char *, const char *) {}

juce::MouseCursor::StandardCursorType cursor_of(int kind) {
    switch (kind) {
    case 0:
    case 4: return juce::MouseCursor::TopLeftCornerResizeCursor;
    case 1:
    case 5: return juce::MouseCursor::UpDownResizeCursor;
    case 2:
    case 6: return juce::MouseCursor::TopRightCornerResizeCursor;
    default: return juce::MouseCursor::LeftRightResizeCursor;
    }
}

double border_of(BoxComponent &box) {
    t_boxdrawparams params{};
    jbox_getdrawparams(reinterpret_cast<t_jbox *>(box.getBox()),
                       box.getPatcherComponent().getView(), &params);
    return params.d_borderthickness;
}

// Offset of the square's near side along one axis: at the start, middle or end of the length.
double along(int place, double length, double border, double size) {
    // The square is centred on the middle of the border line, not on the outer edge: with border 2
    // and size 8 the near side lies at 1 - 4 = -3, so the handle overhangs the box.
    if (place == 0) return border / 2 - size / 2;
    if (place == 1) return length / 2 - size / 2;
    return length - border / 2 - size / 2;
}

int column_of(int kind) {
    if (kind == 0 || kind == 6 || kind == 7) return 0;
    return kind == 1 || kind == 5 ? 1 : 2;
}

int row_of(int kind) {
    if (kind == 0 || kind == 1 || kind == 2) return 0;
    return kind == 3 || kind == 7 ? 1 : 2;
}

} // namespace

// A corner handle sets one horizontal and one vertical edge, a side handle just one. Handle 6 with
// dx 5 and dy 10 gives left 5 and bottom 10, with right and top left at 0.
HandleEdges handle_edges(int handle, double dx, double dy) {
    HandleEdges e;
    if (handle_moves_left(handle)) e.left = dx;
    if (handle == 2 || handle == 3 || handle == 4) e.right = dx;
    if (handle_moves_top(handle)) e.top = dy;
    if (handle == 4 || handle == 5 || handle == 6) e.bottom = dy;
    return e;
}

bool handle_moves_left(int handle) {
    return handle == 0 || handle == 6 || handle == 7;
}

bool handle_moves_top(int handle) {
    return handle == 0 || handle == 1 || handle == 2;
}

SizingClueHooks &sizing_cluehooks() {
    // The hooks start as functions that do nothing, so the mouse code calls them without a null
    // test. The reference lets other code replace them, and a replacement must fill both.
    static SizingClueHooks hooks{no_clue, no_entry};
    return hooks;
}

BoxSizingComponent::BoxSizingComponent(BoxComponent &owner, int handleKind, bool isActive)
    : ZoomableComponent(&owner.getPatcherComponent().getZoomContext()), box(&owner),
      kind(handleKind), active(isActive) {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    box->addComponentListener(this);
    if (active) setMouseCursor(cursor_of(kind));
}

BoxSizingComponent::~BoxSizingComponent() {
    if (box) box->removeComponentListener(this);
}

double BoxSizingComponent::handleSize(double zoom) {
    // Below the limit the side grows as the zoom shrinks: at zoom 0.2 a side of 8 would be 1.6
    // pixels, so it becomes 2 / 0.2 = 10 units. The zoom must be above zero.
    return kSize * zoom < kMinimumPixels ? kMinimumPixels / zoom : kSize;
}

juce::Rectangle<double> BoxSizingComponent::handleSquare(BoxComponent &box, int kind) {
    PatcherComponent &pc = box.getPatcherComponent();
    const double s = handleSize(pc.getZoomContext().zoom);
    const double b = border_of(box);
    const juce::Rectangle<double> r = box.getBoxRect();
    const bool presentation = pc.isPresentation();
    // Outside presentation the requested kind is ignored, so every kind yields the same square at
    // the bottom right.
    const int placed = presentation ? kind : kGrowBoxKind;
    const double x = along(column_of(placed), r.getWidth(), b, s);
    // For a box 20 high with border 1 and size 8, the grow box starts at 20 - 8 - 1 - 1 = 10 and
    // stays inside the bottom edge, while handle 4 in presentation starts at 15.5 and overhangs
    // it.
    const double y =
        presentation ? along(row_of(placed), r.getHeight(), b, s) : r.getHeight() - s - b - 1;
    return {r.getX() + x, r.getY() + y, s, s};
}

bool BoxSizingComponent::hitTestHandle(int kind, BoxComponent &box, juce::Point<double> canvas) {
    const juce::Rectangle<double> square = handleSquare(box, kind);
    return canvas.x >= square.getX() && canvas.y >= square.getY() && canvas.x < square.getRight() &&
           canvas.y < square.getBottom();
}

void BoxSizingComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    // With the box gone the caller's four values stay as they were.
    if (!box) return;
    const juce::Rectangle<double> square = handleSquare(*box, kind);
    x = square.getX();
    y = square.getY();
    width = square.getWidth();
    height = square.getHeight();
}

void BoxSizingComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) {
    const float s = static_cast<float>(handleSize(getZoomContext()->zoom));
    const juce::Rectangle<float> square(0.5f, 0.5f, s - 1, s - 1);
    g.addTransform(transform);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillRect(square);
    g.setColour(active ? juce::Colours::black : juce::Colour(211, 211, 211));
    g.drawRect(square, 1.0f);
}

void BoxSizingComponent::mouseDown(const juce::MouseEvent &e) {
    if (!box) return;
    // An inactive handle reports a body hit with handle 0, so the gesture that follows is that of
    // a press on the box itself.
    box->getPatcherComponent().boxMouseDown(e.getEventRelativeTo(box), *box,
                                            active ? kSizeHandleHit : kBodyHit, active ? kind : 0,
                                            false);
}

void BoxSizingComponent::mouseDrag(const juce::MouseEvent &e) {
    if (box) box->getPatcherComponent().boxMouseDrag(e.getEventRelativeTo(box), *box);
}

void BoxSizingComponent::mouseUp(const juce::MouseEvent &e) {
    if (box) box->getPatcherComponent().boxMouseUp(e.getEventRelativeTo(box), *box);
}

void BoxSizingComponent::mouseEnter(const juce::MouseEvent &) {
    if (preferences_getlong("layoutbubbles")) sizing_cluehooks().showentry("growbox", "jpatcher");
}

void BoxSizingComponent::mouseExit(const juce::MouseEvent &) {
    // The clue is cleared before the possible deletion below, and also when the box is already
    // gone.
    sizing_cluehooks().set("", "", -1);
    if (!box) return;
    PatcherComponent &pc = box->getPatcherComponent();
    if (pc.getSizingComponent() == this) pc.deleteSizingComponent(); // deletes this handle
}

void BoxSizingComponent::componentMovedOrResized(juce::Component &, bool, bool) {
    updateBounds();
}

void BoxSizingComponent::componentBeingDeleted(juce::Component &) {
    // The destructor skips removing the listener when this is null, so it doesn't touch a box that
    // no longer exists.
    box = nullptr;
    setVisible(false);
}
