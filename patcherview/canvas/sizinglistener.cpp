// sizing listener: snapping, alignment guides and the offset or size text while boxes are moved
// or resized. The patcher component has already placed the boxes when a step hook runs; the
// listener corrects their rectangles after a mouse gesture, never after an arrow-key nudge.
#include "patcherview/canvas/sizinglistener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/alignmentguide.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/atom.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "ui/lookandfeel/uiclock.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_boxgeometry.h"
#include "vek_jgraphics.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr double kMouseTolerance = 5.0;
constexpr double kNeighbourMargin = 10.0;
constexpr double kCordGuideOffset = 4.0; // a straight cord's guide runs this far to its right
constexpr double kCordGuideInset = 4.0;  // and is pulled in at both ends by this much
constexpr double kCordGuideFullGap = 14.0;
constexpr double kCordGuideGapAllowance = 6.0;
constexpr int kBubbleMargin = 10;
constexpr const char *kDelta = "\xce\x94"; // the capital delta sign in UTF-8

// The edges a snapping step may move; kWhole: the box moves, opposite edges stay together.
enum EdgeFlag { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kWhole = 16 };
constexpr int kMoveFlags = kLeft | kTop | kWhole;
// Sizing handles 0 (top-left) to 7 (left), clockwise.
constexpr int kHandleFlags[] = {3, 2, 6, 4, 12, 8, 9, 1};

// Kinds of box snapping.
enum SnapKind { kLeftEdge = 1, kTopEdge, kRightEdge, kBottomEdge, kCentreY, kCentreX };

t_symbol *S(const char *s) {
    return gensym(s);
}

std::unordered_map<const PatcherComponent *, SizingPatcherComponentListener *> &registry() {
    static std::unordered_map<const PatcherComponent *, SizingPatcherComponentListener *> table;
    return table;
}

t_rect rect_of(t_object *box, t_symbol *which) {
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_sym(box, which, &r);
    return r;
}

int whole(double v) {
    return static_cast<int>(atom_truncate(v));
}

bool flag_of(t_object *o, const char *attr) {
    return o && object_attr_getlong(o, S(attr)) != 0;
}

BoxComponent *box_component_of(juce::Component *c) {
    if (auto *box = dynamic_cast<BoxComponent *>(c)) return box;
    return c ? c->findParentComponentOfClass<BoxComponent>() : nullptr;
}

double start_value(const BoxComponent *c, const juce::Identifier &id) {
    return c ? static_cast<double>(c->getProperties().getWithDefault(id, 0.0)) : 0.0;
}

// The working edges of the reference box.
struct Edges {
    double left, top, right, bottom;
};

// A match of one axis: the aligned coordinate and the box lined up with.
struct Match {
    t_object *box = nullptr;
    double at = 0;
};

} // namespace

// What one move or size step works on: the dragged boxes, the reference box and its rectangle.
struct SizingPatcherComponentListener::Step {
    explicit Step(PatcherComponent &component)
        : pc(component), patcher(component.getPatcher()), view(component.getView()),
          rectattr(component.gestureRectName()) {
        component.getDraggedBoxesAsAtoms(&count, &atoms);
    }
    ~Step() { sysmem_freeptr(atoms); }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    // The span of the dragged boxes, found when first asked: most steps of a drag never ask.
    const t_rect &getSpan() {
        if (!spanKnown && count > 0) jpatcher_boxspan(patcher, view, count, atoms, &span);
        spanKnown = true;
        return span;
    }
    bool setReference(t_object *b) {
        box = b;
        if (b) rect = rect_of(b, rectattr);
        return b != nullptr;
    }
    // Lines the point up with another box of the kind; among all boxes (count 0) or the given
    // ones, the dragged ones left out.
    t_object *snapTo(t_atom_long n, const t_atom *among, double &x, double &y, int kind) const {
        return jpatcher_snaptoboxes(n, patcher, view, &x, &y, among, count, atoms, kind, tolerance);
    }

    PatcherComponent &pc;
    t_object *patcher;
    t_object *view;
    t_symbol *rectattr;
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    t_rect span{0, 0, 0, 0};
    bool spanKnown = false;
    t_object *box = nullptr;
    t_rect rect{0, 0, 0, 0};
    double tolerance = 0;
    bool resize = false;
};

namespace {

using Step = SizingPatcherComponentListener::Step;

// The boxes that lie within the margin of the reference box, dragged ones left out.
struct Neighbours {
    explicit Neighbours(const Step &s) {
        if (jpatcher_getboxatoms(&atoms, s.patcher, &count) != VEK_ERR_NONE || !atoms) {
            count = 0;
            return;
        }
        const t_rect grown{s.rect.x - kNeighbourMargin, s.rect.y - kNeighbourMargin,
                           s.rect.width + 2 * kNeighbourMargin,
                           s.rect.height + 2 * kNeighbourMargin};
        jpatcher_filter_intersecting(atoms, &count, s.rectattr, s.patcher, &grown);
        jpatcher_filter_excluding(atoms, s.atoms, s.patcher, s.count, &count);
    }
    ~Neighbours() { sysmem_freeptr(atoms); }
    Neighbours(const Neighbours &) = delete;
    Neighbours &operator=(const Neighbours &) = delete;

    t_atom_long count = 0;
    t_atom *atoms = nullptr;
};

// Shifts the left edge (and with it the right one of a moved box) by d.
void shift_x(Edges &e, double d) {
    e.left += d;
    e.right += d;
}

void shift_y(Edges &e, double d) {
    e.top += d;
    e.bottom += d;
}

// The right edge lands on x: a move shifts the box there, a resize moves only that edge.
void right_to(Edges &e, double x, bool resize) {
    if (resize)
        e.right = x;
    else
        shift_x(e, x - e.right);
}

void bottom_to(Edges &e, double y, bool resize) {
    if (resize)
        e.bottom = y;
    else
        shift_y(e, y - e.bottom);
}

// Left and centre against other boxes' (when the left edge may move), right against their right
// edges, then against the neighbours: the first match wins.
Match search_x(const Step &s, int flags, Edges &e) {
    const double cx = s.rect.x + s.rect.width / 2;
    const bool rightMoves = (flags & (kRight | kWhole)) != 0;
    double px = 0, py = 0;
    if (flags & kLeft) {
        px = e.left, py = e.top;
        if (t_object *b = s.snapTo(0, nullptr, px, py, kLeftEdge)) {
            shift_x(e, px - e.left);
            return {b, px};
        }
        px = cx, py = s.rect.y + s.rect.height / 2;
        if (t_object *b = s.snapTo(0, nullptr, px, py, kCentreX)) {
            shift_x(e, px - cx);
            return {b, px};
        }
    }
    px = e.right, py = e.top;
    if (rightMoves)
        if (t_object *b = s.snapTo(0, nullptr, px, py, kRightEdge)) {
            right_to(e, px, s.resize);
            return {b, px};
        }
    const Neighbours near(s);
    if (near.count == 0) return {};
    px = e.left, py = e.top;
    if (flags & kLeft)
        if (t_object *b = s.snapTo(near.count, near.atoms, px, py, kRightEdge)) {
            shift_x(e, px - e.left);
            return {b, px};
        }
    px = e.right, py = e.top;
    if (rightMoves)
        if (t_object *b = s.snapTo(near.count, near.atoms, px, py, kLeftEdge)) {
            right_to(e, px, s.resize);
            return {b, px};
        }
    return {};
}

// The same on the y axis with top, centre and bottom.
Match search_y(const Step &s, int flags, Edges &e) {
    const double cy = s.rect.y + s.rect.height / 2;
    const bool bottomMoves = (flags & (kBottom | kWhole)) != 0;
    double px = 0, py = 0;
    if (flags & kTop) {
        px = e.left, py = e.top;
        if (t_object *b = s.snapTo(0, nullptr, px, py, kTopEdge)) {
            shift_y(e, py - e.top);
            return {b, py};
        }
        px = s.rect.x + s.rect.width / 2, py = cy;
        if (t_object *b = s.snapTo(0, nullptr, px, py, kCentreY)) {
            shift_y(e, py - cy);
            return {b, py};
        }
    }
    px = e.left, py = e.bottom;
    if (bottomMoves)
        if (t_object *b = s.snapTo(0, nullptr, px, py, kBottomEdge)) {
            bottom_to(e, py, s.resize);
            return {b, py};
        }
    const Neighbours near(s);
    if (near.count == 0) return {};
    px = e.left, py = e.top;
    if (flags & kTop)
        if (t_object *b = s.snapTo(near.count, near.atoms, px, py, kBottomEdge)) {
            shift_y(e, py - e.top);
            return {b, py};
        }
    px = e.left, py = e.bottom;
    if (bottomMoves)
        if (t_object *b = s.snapTo(near.count, near.atoms, px, py, kTopEdge)) {
            bottom_to(e, py, s.resize);
            return {b, py};
        }
    return {};
}

// A cord of the reference box nearly vertical: its end at the box (x, y) and the other (x, y).
struct StraightCord {
    bool found = false;
    double ends[4] = {0, 0, 0, 0};
};

// A move lines up any inlet or outlet with the cord's other end by shifting the box. A resize
// can only line up an inlet or outlet past the first, by moving the right edge.
StraightCord straighten(const Step &s, int flags, Edges &e) {
    StraightCord cord;
    if (s.resize && !(flags & kRight)) return cord;
    t_atom_long index = 0, inletEnd = 0;
    if (!jpatcher_findlinetoboxes(s.patcher, s.box, s.atoms, s.count, cord.ends, s.resize ? 1 : 0,
                                  s.tolerance, &index, &inletEnd))
        return cord;
    const double d = cord.ends[2] - cord.ends[0];
    if (!s.resize) {
        shift_x(e, d);
    } else {
        if (index == 0) return cord;
        auto *b = reinterpret_cast<t_jbox *>(s.box);
        const auto k = static_cast<double>(inletEnd ? jbox_countinlets(b) : jbox_countoutlets(b));
        e.right += (k - 1) * d / static_cast<double>(index);
    }
    cord.found = true;
    return cord;
}

// Every dragged box takes the corrections; a box that grows keeps its aspect ratio with "growy".
void apply(const Step &s, const SizingPatcherComponentListener::Corrections &c) {
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) return;
    t_object *controller = reinterpret_cast<t_jpatcher *>(s.patcher)->p_controller;
    const double gw = c.right - c.left, gh = c.bottom - c.top;
    for (t_atom_long i = 0; i < s.count; ++i) {
        auto *box = static_cast<t_object *>(atom_getobj(s.atoms + i));
        if (!box) continue;
        t_rect r = rect_of(box, s.rectattr);
        r.x += c.left;
        r.y += c.top;
        if (flag_of(box, "nogrow")) {
            // keeps its size
        } else if (flag_of(box, "growboth")) {
            r.width += gw;
            r.height += gh;
        } else if (flag_of(box, "growy") && r.width > 0 && r.height > 0) {
            const double ratio = r.width / r.height;
            if (std::abs(gw) > std::abs(gh)) {
                r.width += gw;
                r.height = r.width / ratio;
            } else {
                r.height += gh;
                r.width = r.height * ratio;
            }
        } else {
            r.width += gw;
        }
        if (controller)
            jpatchercontroller_setboxrect_rect(r, reinterpret_cast<t_jbox *>(box), controller, 0,
                                               s.rectattr);
        else
            jbox_set_rect_for_sym(box, s.rectattr, &r);
    }
}

const char *description(t_object *box) {
    t_symbol *s = object_attr_getsym(box, S("description"));
    return s ? s->s_name : "";
}

// The text of a move step: with the system font "Arial", which has the delta sign, only the
// offset; otherwise the offset, and for one box its description and place.
juce::String move_text(t_object *box, bool several, int dx, int dy, int x, int y) {
    char text[512];
    if (preferences_getsym("system_fontname") == S("Arial"))
        std::snprintf(text, sizeof text, "%sx: %d %sy: %d", kDelta, dx, kDelta, dy);
    else if (several)
        std::snprintf(text, sizeof text, "dx: %d dy: %d", dx, dy);
    else
        std::snprintf(text, sizeof text, "%s: dx: %d dy: %d, x: %d y: %d", description(box), dx, dy,
                      x, y);
    return juce::String::fromUTF8(text);
}

// The text of a size step: the change of size, and for one box its description and size.
juce::String size_text(t_object *box, bool several, int dw, int dh, int w, int h) {
    char text[512];
    if (several)
        std::snprintf(text, sizeof text, "%sw: %d %sh: %d", kDelta, dw, kDelta, dh);
    else if (flag_of(box, "growboth"))
        std::snprintf(text, sizeof text, "%s: %sw: %d %sh: %d, w: %d h: %d", description(box),
                      kDelta, dw, kDelta, dh, w, h);
    else
        std::snprintf(text, sizeof text, "%s: %sw: %d, w: %d h: %d", description(box), kDelta, dw,
                      w, h);
    return juce::String::fromUTF8(text);
}

} // namespace

SizingPatcherComponentListener::SizingPatcherComponentListener(PatcherComponent &component)
    : owner(&component) {
    registry()[owner] = this;
}

SizingPatcherComponentListener::~SizingPatcherComponentListener() {
    dismissBubble();
    deleteGuides();
    const auto it = registry().find(owner);
    if (it != registry().end() && it->second == this) registry().erase(it);
}

SizingPatcherComponentListener *SizingPatcherComponentListener::of(const PatcherComponent &pc) {
    const auto it = registry().find(&pc);
    return it == registry().end() ? nullptr : it->second;
}

MyBubbleMessageComponent *SizingPatcherComponentListener::getLayoutBubble() const {
    return dynamic_cast<MyBubbleMessageComponent *>(layoutBubble.getComponent());
}

void SizingPatcherComponentListener::patcherComponentDeleted(PatcherComponent &) {
    delete this;
}

void SizingPatcherComponentListener::boxMoveStarted(PatcherComponent &, bool byMouse) {
    start(byMouse);
    moving = true;
}

void SizingPatcherComponentListener::boxSizeStarted(PatcherComponent &, bool byMouse) {
    start(byMouse);
    sizing = true;
}

void SizingPatcherComponentListener::boxMoveEnded(PatcherComponent &) {
    end();
    moving = false;
}

void SizingPatcherComponentListener::boxSizeEnded(PatcherComponent &) {
    end();
    sizing = false;
}

void SizingPatcherComponentListener::start(bool byMouse) {
    stopTimer();
    deleteGuides();
    mouseGesture = byMouse;
    if (preferences_getlong("layoutbubbles") == 0) return;
    dismissBubble();
    auto *bubble = new MyBubbleMessageComponent();
    bubble->fadeInTime = 0;
    bubble->fadeOutTime = 0;
    // A view on no window has no place on the screen to show the bubble beside: its bubble
    // stays off the desktop, so that such a view opens no window of its own.
    if (owner->isShowing())
        bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                             juce::ComponentPeer::windowIgnoresMouseClicks |
                             juce::ComponentPeer::windowIgnoresKeyPresses);
    layoutBubble = bubble;
}

void SizingPatcherComponentListener::end() {
    if (preferences_getlong("layoutbubbles") != 0)
        dismissBubble();
    else
        sizing_cluehooks().set("", "", -1);
    if (mouseGesture) {
        fadeOutGuides();
        return;
    }
    lingerEnd = uiclock_now() + static_cast<juce::uint32>(kGuideLingerMs);
    startTimer(kGuideLingerMs);
}

void SizingPatcherComponentListener::timerCallback() {
    const auto left = static_cast<juce::int32>(lingerEnd - uiclock_now());
    if (left > 0) {
        startTimer(left); // the clock is behind the toolkit's timer
        return;
    }
    stopTimer();
    fadeOutGuides();
}

void SizingPatcherComponentListener::deleteGuides() {
    verticalGuide.reset();
    horizontalGuide.reset();
}

void SizingPatcherComponentListener::fadeOutGuides() {
    for (auto *guide : {&verticalGuide, &horizontalGuide})
        if (*guide) {
            fadeOut(**guide, canvaspreferences_boxfadetime());
            guide->reset();
        }
}

void SizingPatcherComponentListener::dismissBubble() {
    if (auto *bubble = getLayoutBubble()) bubble->dismiss();
    layoutBubble = nullptr;
}

void SizingPatcherComponentListener::report(Step &step, const char *headline,
                                            const juce::String &text) {
    MyBubbleMessageComponent *bubble = getLayoutBubble();
    if (preferences_getlong("layoutbubbles") == 0 || !bubble) {
        sizing_cluehooks().set(headline, text.toRawUTF8(), 0);
        return;
    }
    const PatcherZoomContext &zoom = owner->getZoomContext();
    const t_rect &span = step.getSpan();
    const juce::Point<int> topLeft =
        owner->localPointToGlobal(zoom.canvasToComponent(span.x, span.y, *owner));
    const juce::Point<int> bottomRight = owner->localPointToGlobal(
        zoom.canvasToComponent(span.x + span.width, span.y + span.height, *owner));
    const juce::Rectangle<int> around(topLeft.x - kBubbleMargin, topLeft.y - kBubbleMargin,
                                      std::max(0, bottomRight.x - topLeft.x + 2 * kBubbleMargin),
                                      std::max(0, bottomRight.y - topLeft.y + 2 * kBubbleMargin));
    bubble->showAtPosition(text, around);
}

void SizingPatcherComponentListener::boxMoved(PatcherComponent &pc) {
    if (!moving) return;
    Step step(pc);
    if (step.count == 0) return;
    t_object *reference = nullptr;
    if (mouseGesture) {
        BoxComponent *under = box_component_of(pc.getHover().component);
        if (!under) return;
        if (under->getProperties().getWithDefault(componentproperty::selected, false))
            reference = under->getBox();
        else
            jpatcher_nearestbox(step.view, step.patcher, step.count, step.atoms, &reference,
                                step.getSpan().x, step.getSpan().y);
    } else {
        reference = static_cast<t_object *>(atom_getobj(step.atoms));
    }
    if (!step.setReference(reference)) return;
    step.tolerance = mouseGesture ? kMouseTolerance : 0.0;
    snap(step, kMoveFlags);

    if (!mouseGesture) return;
    const BoxComponent *c = pc.getBoxComponent(reference);
    const t_rect r = rect_of(reference, step.rectattr);
    const int dx = whole(r.x - start_value(c, componentproperty::startX));
    const int dy = whole(r.y - start_value(c, componentproperty::startY));
    const juce::String text = move_text(reference, step.count > 1, dx, dy, whole(r.x), whole(r.y));
    report(step, step.count == 1 ? "Move Object" : "Move Objects", text);
}

void SizingPatcherComponentListener::boxSized(PatcherComponent &pc) {
    if (!sizing) return;
    Step step(pc);
    if (step.count == 0) return;
    BoxComponent *under = box_component_of(pc.getHover().component);
    if (!under || !step.setReference(under->getBox())) return;
    const int handle = pc.getSizingHandle();
    if (handle < 0 || handle >= static_cast<int>(std::size(kHandleFlags))) return;
    step.tolerance = mouseGesture ? kMouseTolerance : 0.0;
    step.resize = true;
    snap(step, kHandleFlags[handle]);

    const t_rect r = rect_of(step.box, step.rectattr);
    const int dw = whole(r.width - start_value(under, componentproperty::startWidth));
    const int dh = whole(r.height - start_value(under, componentproperty::startHeight));
    const juce::String text =
        size_text(step.box, step.count > 1, dw, dh, whole(r.width), whole(r.height));
    report(step, step.count == 1 ? "Size Object" : "Size Objects", text);
}

SizingPatcherComponentListener::Corrections SizingPatcherComponentListener::snap(Step &s,
                                                                                 int flags) {
    deleteGuides();
    bool objects = flag_of(s.view, "snaptoobjects");
    bool grid = flag_of(s.view, "gridsnap");
    if (juce::ModifierKeys::currentModifiers.isCtrlDown()) {
        if (objects || grid) return {};
        objects = true;
    } else if (!objects && !grid) {
        return {};
    }
    const t_rect &r = s.rect;
    Edges e{r.x, r.y, r.x + r.width, r.y + r.height};
    StraightCord cord;
    Match mx, my;
    if (objects) {
        if (!s.pc.isPresentation()) cord = straighten(s, flags, e);
        if (!cord.found) mx = search_x(s, flags, e);
        my = search_y(s, flags, e);
    }
    if (grid && !cord.found && !mx.box) {
        jpatcher_snaptogrid(&e.left, s.patcher, nullptr);
        jpatcher_snaptogrid(&e.right, s.patcher, nullptr);
    }
    if (grid && !my.box) {
        jpatcher_snaptogrid(nullptr, s.patcher, &e.top);
        jpatcher_snaptogrid(nullptr, s.patcher, &e.bottom);
    }

    Corrections c;
    if (flags & kLeft) c.left = e.left - r.x;
    if (flags & kTop) c.top = e.top - r.y;
    if (flags & kRight) c.right = e.right - (r.x + r.width);
    if (flags & kBottom) c.bottom = e.bottom - (r.y + r.height);
    if (flags & kWhole) {
        if (std::abs(c.left) > c.right)
            c.right = c.left;
        else
            c.left = c.right;
        if (std::abs(c.top) > c.bottom)
            c.bottom = c.top;
        else
            c.top = c.bottom;
    }

    PatcherZoomContext *zoom = &s.pc.getZoomContext();
    auto guide = [&](std::unique_ptr<AlignmentGuideComponent> &slot, double x1, double y1,
                     double x2, double y2) {
        slot = std::make_unique<AlignmentGuideComponent>(zoom, x1, y1, x2, y2);
        s.pc.getLayer(PatcherComponent::Layer::overlay).addAndMakeVisible(*slot);
        slot->updateBounds();
    };
    const double top = r.y + c.top, bottom = r.y + c.top + r.height + c.bottom;
    const double left = r.x + c.left, right = r.x + c.left + r.width + c.right;
    if (cord.found) {
        double a = cord.ends[1] + c.top, b = cord.ends[3];
        if (a > b) std::swap(a, b);
        const double gap = b - a;
        const double inset = gap >= kCordGuideFullGap
                                 ? kCordGuideInset
                                 : std::max(0.0, (gap - kCordGuideGapAllowance) / 2);
        const double x = cord.ends[2] + kCordGuideOffset;
        if (b - inset > a + inset) guide(verticalGuide, x, a + inset, x, b - inset);
    } else if (mx.box) {
        const t_rect m = rect_of(mx.box, s.rectattr);
        guide(verticalGuide, mx.at, std::min(m.y, top), mx.at, std::max(m.y + m.height, bottom));
    }
    if (my.box) {
        const t_rect m = rect_of(my.box, s.rectattr);
        guide(horizontalGuide, std::min(m.x, left), my.at, std::max(m.x + m.width, right), my.at);
    }
    if (mouseGesture) apply(s, c);
    return c;
}
