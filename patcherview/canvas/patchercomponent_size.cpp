// patcher component, resizing boxes: handles on the boxes and the scaling frame around the
// selection resize boxes through the patcher's controller, each gesture one undoable
// transaction.
#include "patcherview/patchercomponent.h"

#include <algorithm>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/boxscalingcomponent.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/view/zoomable.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_boxgeometry.h"
#include "vek_jbox.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Resizes boxes by their handles. A gesture runs from beginSizing through any number of sizeBoxes
// calls to endSizing, and each step works out the rectangles afresh from the start rectangle kept
// in every component's properties. The rest manages what the user drags: one grow handle for the
// hovered box, a set of handles around each selected box in presentation, and the scaling frame.
// Handles 0, 2, 4 and 6 are the corners, 1 and 5 the top and bottom edges, 3 and 7 the sides.
constexpr int kNoHandle = 9;
constexpr int kBodyHit = 1;
// Also the stacking order, as each new handle is added in front: the corners come last and so lie
// above the edges where they overlap.
constexpr int kPresentationKinds[] = {3, 7, 1, 5, 0, 2, 4, 6};

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *controller_of(t_object *patcher) {
    return reinterpret_cast<t_jpatcher *>(patcher)->p_controller;
}

bool flag(t_object *box, const char *attr) {
    return object_attr_getchar(box, S(attr)) != 0;
}

// The rectangle from the start of the gesture. Measuring each step from it keeps rounding and size
// limits from adding up over a drag.
juce::Rectangle<double> start_rect(const BoxComponent &c) {
    const auto &props = c.getProperties();
    return {props[componentproperty::startX], props[componentproperty::startY],
            props[componentproperty::startWidth], props[componentproperty::startHeight]};
}

// Moves the edge the handle drags so that the box keeps the size it insists on; whether it did.
bool correct_offsets(int handle, double dw, double dh, HandleEdges &e) {
    // The opposite edge stays where it is. If 30 was asked for and the box insists on 50, dw is
    // 20: a left handle moves the left edge 20 further left, a right one the right edge 20 further
    // right.
    if (handle_moves_left(handle))
        e.left -= dw;
    else
        e.right += dw;
    if (handle_moves_top(handle))
        e.top -= dh;
    else
        e.bottom += dh;
    return dw != 0 || dh != 0;
}

// The rectangle a size step gives one box; scaleFont is set when its font follows the height.
t_rect sized_rect(PatcherComponent &pc, BoxComponent &c, HandleEdges e, bool proportional,
                  bool &scaleFont) {
    t_object *box = c.getBox();
    const bool growy = flag(box, "growy"), growboth = flag(box, "growboth");
    const juce::Rectangle<double> start = start_rect(c);
    const int handle = pc.getSizingHandle();
    t_rect r{};
    // The first pass tries the edges as dragged, the second repeats the sum with edges corrected
    // to the size the box accepts. With a start width of 100 and the right edge dragged by -80,
    // the first pass gives 20; if the box insists on 50, the edge offset becomes -50 and the
    // second pass gives 50.
    for (int pass = 0; pass < 2; ++pass) {
        double left = start.getX() + e.left, top = start.getY() + e.top;
        double right = start.getRight() + e.right, bottom = start.getBottom() + e.bottom;
        // A box with growy alone keeps its proportion in any case, one with growboth only on
        // request.
        if ((growy && !growboth) || proportional)
            PatcherComponent::keepProportion(start, handle, left, top, right, bottom);
        // Only a box that cannot grow in height and has a fontsize attribute scales its font.
        scaleFont = !growy && !growboth && proportional && object_attr_get(box, S("fontsize"));
        // Without growth in height or a scaled font, only the width follows the drag.
        if (!growy && !growboth && !scaleFont) {
            top = start.getY();
            bottom = start.getBottom();
        }
        r = {left, top, right - left, bottom - top};
        if (scaleFont) break;
        t_rect fitted = r;
        jbox_constrainsize(pc.gestureRectName(), reinterpret_cast<t_jbox *>(box), &fitted);
        if (!correct_offsets(handle, fitted.width - r.width, fitted.height - r.height, e)) break;
    }
    return r;
}

void size_box(PatcherComponent &pc, BoxComponent &c, HandleEdges e, bool proportional) {
    t_object *box = c.getBox();
    // Such a box may be part of the selection; it simply stays as it is while the others change.
    if (flag(box, "nogrow")) return;
    bool scaleFont = false;
    t_rect r = sized_rect(pc, c, e, proportional, scaleFont);
    auto &props = c.getProperties();
    t_object *controller = controller_of(pc.getPatcher());
    if (scaleFont) {
        // Done only while no start size is stored, so that later steps do not replace it with a
        // size already scaled. The attribute is saved with the controller before its first change,
        // for undo.
        if (!props.contains(componentproperty::startFontsize)) {
            props.set(componentproperty::startFontsize, object_attr_getfloat(box, S("fontsize")));
            t_atom self;
            atom_setobj(&self, box);
            jpatchercontroller_saveattr(controller, 1, &self, S("fontsize"));
        }
        jbox_setrect_scalefont(reinterpret_cast<t_jbox *>(box), pc.gestureRectName(), &r);
        return;
    }
    // If earlier steps scaled the font and this one does not, as when shift is released in
    // mid-drag, the starting size is put back. Zero means that none was stored.
    const double startFont = props.getWithDefault(componentproperty::startFontsize, 0.0);
    if (startFont > 0) object_attr_setdouble_array(box, S("fontsize"), 1, &startFont);
    jpatchercontroller_setboxrect_rect(r, reinterpret_cast<t_jbox *>(box), controller, 0,
                                       pc.gestureRectName());
}

// A plain box can be dragged by its sides only, a growy one by its corners only; growboth enables
// the corners and the top and bottom edges too. nogrow is checked here only for the sides.
bool handle_enabled(int kind, t_object *box) {
    if (kind == 3 || kind == 7) return !flag(box, "nogrow") && !flag(box, "growy");
    if (kind == 1 || kind == 5) return flag(box, "growboth");
    return flag(box, "growy") || flag(box, "growboth");
}

} // namespace

void PatcherComponent::beginSizingSelection(int handle) {
    // A box being edited is sized alone, whatever is selected.
    if (editingBox) {
        t_atom alone;
        atom_setobj(&alone, editingBox->getBox());
        beginSizing(1, &alone, handle);
        return;
    }
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    boxSelection.getAsAtoms(&n, &atoms);
    beginSizing(n, atoms, handle);
    // The atoms come from getAsAtoms and are freed here, so beginSizing must not hold on to the
    // array.
    sysmem_freeptr(atoms);
}

void PatcherComponent::beginSizing(t_atom_long count, const t_atom *boxes, int handle) {
    // Moving and sizing exclude each other, so an open move is ended first.
    if (moving) endMoving();
    t_object *controller = controller_of(patcher);
    // A transaction that is already open is used as it is and not nested.
    if (controller && !jpatchercontroller_currenttransaction(controller))
        jpatchercontroller_begintransaction_label(S(count == 1 ? "sizebox" : "sizeboxes"),
                                                  controller);
    takeDraggedBoxes(count, boxes);
    sizing = true;
    sizingHandle = handle;
    holdBounds = true;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->boxSizeStarted(*this, true);
}

void PatcherComponent::sizeBoxes(double dx, double dy) {
    // dx and dy are the whole distance since the gesture began, not since the last step, because
    // the edges are added to the start rectangle.
    const HandleEdges edges = handle_edges(sizingHandle, dx, dy);
    // Read anew at each step, so shift can be pressed or released during the drag.
    const bool proportional = juce::ModifierKeys::currentModifiers.isShiftDown();
    jpatcher_beginmarkmoved(patcher);
    for (BoxComponent *c : draggedBoxes)
        size_box(*this, *c, edges, proportional);
    jpatcher_endmarkmoved(patcher);
    raise(&PatcherComponentListener::boxSized);
}

void PatcherComponent::endSizing() {
    if (sizing) {
        // Listeners are told while sizing and the handle still hold their values.
        raise(&PatcherComponentListener::boxSizeEnded);
        sizing = false;
        sizingHandle = kNoHandle;
    }
    finishGesture();
}

void PatcherComponent::keepProportion(juce::Rectangle<double> start, int handle, double &left,
                                      double &top, double &right, double &bottom) {
    const double w = start.getWidth(), h = start.getHeight();
    // A start rectangle without area has no proportion to keep; the edges stay as they came.
    if (w <= 0 || h <= 0) return;
    if (handle == 0 || handle == 2 || handle == 4 || handle == 6) {
        // The axis scaled the most leads and the other follows, with the opposite corner fixed.
        // From 100 by 50 dragged at handle 4 to 150 by 100, the height has doubled, so the width
        // becomes 200.
        if ((bottom - top) / h > (right - left) / w) {
            const double width = (bottom - top) * w / h;
            if (handle == 0 || handle == 6)
                left = right - width;
            else
                right = left + width;
        } else {
            const double height = (right - left) * h / w;
            if (handle == 0 || handle == 2)
                top = bottom - height;
            else
                bottom = top + height;
        }
    } else if (handle == 1 || handle == 5) {
        // The extra width is shared between both sides: 100 by 50 pulled to a height of 100 needs
        // 200 across, so c is 50 and the box grows 50 each way.
        const double c = ((bottom - top) * w / h - w) * 0.5;
        left = start.getX() - c;
        right = start.getRight() + c;
    } else if (handle == 3 || handle == 7) {
        const double c = ((right - left) * h / w - h) * 0.5;
        top = start.getY() - c;
        bottom = start.getBottom() + c;
    }
}

BoxSizingComponent *PatcherComponent::getSizingComponent() const {
    return static_cast<BoxSizingComponent *>(sizingComponent.get());
}

BoxScalingComponent *PatcherComponent::getScalingComponent() const {
    return static_cast<BoxScalingComponent *>(scalingComponent.get());
}

void PatcherComponent::toggleScaling() {
    const BoxScalingComponent *old = getScalingComponent();
    // Worked out before the frame is deleted. An idle frame is just switched off; with no frame,
    // or one in mid-gesture, a new one is made if anything is selected.
    const bool replace = !old || old->isGestureOpen();
    deleteScalingComponent();
    if (!replace || boxSelection.getNumSelected() == 0) return;
    auto frame = std::make_unique<BoxScalingComponent>(*this);
    getLayer(Layer::overlay).addAndMakeVisible(*frame);
    frame->updateBounds();
    scalingComponent = std::move(frame);
}

void PatcherComponent::deleteScalingComponent() {
    scalingComponent.reset();
}

void PatcherComponent::updateGrowBox(BoxComponent &box, juce::Point<int> point, int hitKind,
                                     juce::ModifierKeys mods) {
    t_object *b = box.getBox();
    // A box that can change its height gets the corner handle, any other the side handle.
    const int kind = flag(b, "growy") || flag(b, "growboth") ? 4 : 3;
    const bool shown = !presentation && !locked && !flag(b, "nogrow") && hitKind == kBodyHit &&
                       !mods.isAnyModifierKeyDown() &&
                       BoxSizingComponent::hitTestHandle(kind, box, componentToCanvas(point, box));
    const BoxSizingComponent *current = getSizingComponent();
    // The fitting handle is already there; keeping it spares a rebuild at each mouse movement.
    if (shown && current && current->getBoxComponent() == &box && current->getKind() == kind)
        return;
    deleteSizingComponent();
    juce::Component *layer = box.getParentComponent();
    if (!shown || !layer) return;
    auto handle = std::make_unique<BoxSizingComponent>(box, kind, true);
    // Placed directly above its box, so boxes further in front cover the handle as well.
    layer->addChildComponent(*handle, layer->getIndexOfChildComponent(&box) + 1);
    handle->updateBounds();
    handle->setVisible(true);
    sizingComponent = std::move(handle);
}

void PatcherComponent::deleteSizingComponent() {
    sizingComponent.reset();
}

std::vector<BoxSizingComponent *>
PatcherComponent::getPresentationHandles(const BoxComponent &box) const {
    std::vector<BoxSizingComponent *> found;
    for (const auto &h : presentationHandles) {
        auto *handle = static_cast<BoxSizingComponent *>(h.get());
        if (handle->getBoxComponent() == &box) found.push_back(handle);
    }
    return found;
}

void PatcherComponent::updatePresentationHandles(BoxComponent &box) {
    // Handles whose box component is gone are swept out together with those of this box.
    std::erase_if(presentationHandles, [&box](const std::unique_ptr<juce::Component> &h) {
        const BoxComponent *of = static_cast<BoxSizingComponent *>(h.get())->getBoxComponent();
        return of == &box || !of;
    });
    if (!presentation || !isComponentSelected(box)) return;
    for (int kind : kPresentationKinds) {
        // Handles the box cannot use are made too, but marked as disabled.
        auto handle =
            std::make_unique<BoxSizingComponent>(box, kind, handle_enabled(kind, box.getBox()));
        getLayer(Layer::overlay).addAndMakeVisible(*handle);
        handle->updateBounds();
        presentationHandles.push_back(std::move(handle));
    }
}

juce::Rectangle<int> PatcherComponent::canvasToScreen(juce::Rectangle<double> canvas) const {
    const juce::Point<int> topLeft =
        zoomContext->canvasToComponent(canvas.getX(), canvas.getY(), *this);
    const juce::Point<int> bottomRight =
        zoomContext->canvasToComponent(canvas.getRight(), canvas.getBottom(), *this);
    return {localPointToGlobal(topLeft), localPointToGlobal(bottomRight)};
}
