// patch cord component: one cord in one view. The cord bounds, paints and hit-tests itself; the
// component places it, passes on its selection and hover state and keeps its badge and pulse.
#include "patcherview/patchlinecomponent.h"

#include <vector>

#include "patcherview/canvas/dragtranslation.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Represents one cord in one patcher view, leaving geometry, painting and fine hit tests to the
// cord object, which is asked by message. On a change the component is placed again, repainted,
// and its listeners are told before the badge is created, refreshed or dropped. Badge and pulse
// are siblings on the patching layer rather than children, so this component has to delete them
// itself. Hit tests start in the parent's pixels and are converted to canvas units before the cord
// is asked. The tracing hook is shared by the cords of the program.
constexpr double kHitSide = 3.0; // canvas units of the square a point test uses
constexpr int kShadowRadius = 3;

bool patchline_tracingswitch() {
    return msg_stack_debugging();
}

PatchlineTracingHook g_tracing = patchline_tracingswitch;

} // namespace

bool patchline_tracing() {
    return g_tracing();
}

void patchline_settracinghook(PatchlineTracingHook hook) {
    // A null hook restores the default, so patchline_tracing can call the pointer without a check.
    g_tracing = hook ? hook : patchline_tracingswitch;
}

PatchlineComponent::PatchlineComponent(PatcherComponent &patchercomponent, t_object *shown)
    : SelectableComponent(&patchercomponent.getZoomContext()), owner(patchercomponent),
      cord(shown) {
    getProperties().set(componentproperty::patchlineComponent, true);
    getProperties().set(componentproperty::selected, false);
    // The component takes no clicks itself; cords are found through hitTestPoint and
    // hitTestRectangle instead.
    setInterceptsMouseClicks(false, false);
    // The cord may already be disabled or have a wiretap when its component is made.
    updateBadge();
}

PatchlineComponent::~PatchlineComponent() {
    setComponentEffect(nullptr);
    delete pulse.getComponent();
    delete watchpointDisplay.getComponent();
    // The badge must go while this component still exists, as its destructor removes itself from
    // the listeners here. Deleting a null pointer does nothing, so a missing badge or pulse needs
    // no test.
    delete badge.getComponent();
    if (juce::Component *parent = getParentComponent()) parent->repaint(getBoundsInParent());
}

// Bounds set from elsewhere during a drag take the place of the drag's translation.
void PatchlineComponent::moved() {
    setTransform({});
}

void PatchlineComponent::resized() {
    setTransform({});
}

t_symbol *PatchlineComponent::getObjectKind() {
    return gensym("patchline");
}

void PatchlineComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    t_rect r{0, 0, 0, 0};
    static t_symbol *const getbounds = gensym("getbounds");
    object_method(cord, getbounds, &r);
    x = r.x;
    y = r.y;
    width = r.width;
    height = r.height;
}

void PatchlineComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) {
    const PatcherZoomContext &z = *getZoomContext();
    const juce::Point<int> at = getBoundsInParent().getPosition();
    // Moves the origin from this component's corner to that of the zoomed canvas, so that the cord
    // can paint in canvas coordinates. With originX at 100 and the component at 130, the origin
    // lies 30 pixels to its left.
    g.setOrigin(z.originX - at.x, z.originY - at.y);
    double x = 0, y = 0, w = 0, h = 0;
    getCanvasBounds(x, y, w, h);
    t_jgraphics *jg = jgraphics_create_for_graphics(&g, &transform, w, h);
    t_object *view = owner.getView();
    if (view) patcherview_set_jgraphics(view, jg);
    const bool selected = getProperties()[componentproperty::selected];
    static t_symbol *const paint = gensym("paint");
    object_method(cord, paint, view, static_cast<t_ptr_int>(selected ? 1 : 0),
                  static_cast<t_ptr_int>(hovered ? 1 : 0));
    // The view is given the drawing context for the length of the paint message and must let go of
    // it before the context is destroyed.
    if (view) patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

void PatchlineComponent::cordChanged() {
    dragtranslation_follow(*this, owner.isMoving());
    repaint();
    // Sent after the component has been placed; the badge's listener recomputes its bounds within
    // this call.
    sendSynchronousChangeMessage();
    updateBadge();
}

void PatchlineComponent::setHovered(bool hover) {
    hovered = hover;
    // The effect is made at the first hover and kept for later ones; leaving the cord just
    // detaches it.
    if (hover && !shadow) {
        shadow = std::make_unique<juce::DropShadowEffect>();
        shadow->setShadowProperties(juce::DropShadow(juce::Colours::black, kShadowRadius, {}));
    }
    setComponentEffect(hover ? shadow.get() : nullptr);
    updateBadge();
}

void PatchlineComponent::updateBadge() {
    static t_symbol *const wiretap = gensym("wiretap"), *const disabled = gensym("disabled");
    // A wiretap or the disabled state is reason enough for a badge. When neither is left, the
    // deletion also clears the pointer, so a later call can make a new one.
    const bool wanted = object_attr_getobj(cord, wiretap) || object_attr_getlong(cord, disabled);
    if (!wanted) {
        delete badge.getComponent();
        return;
    }
    if (!badge) badge = new PatchlineBadgeComponent(*this);
    owner.getLayer(PatcherComponent::Layer::patching).addAndMakeVisible(badge.getComponent());
    badge->updateBounds();
    badge->repaint();
}

PatchlineBadgeComponent *PatchlineComponent::getBadge() const {
    return badge.getComponent();
}

PatchlineMessageAnimation *PatchlineComponent::getPulse() const {
    return pulse.getComponent();
}

void PatchlineComponent::updatePulse(bool pulsating) {
    if (pulsating) {
        if (!pulse) {
            pulse = new PatchlineMessageAnimation(*this);
            owner.getLayer(PatcherComponent::Layer::patching)
                .addAndMakeVisible(pulse.getComponent());
        }
        pulse->startForward();
    } else if (pulse) {
        // Stopping does not delete the pulse here but starts its final phase. A stop without a
        // pulse does nothing.
        pulse->startFinal();
    }
}

// Compares squared lengths and returns the number of points. For (0, 0), (10, 0), (10, 30), (0,
// 30) the squares are 100, 900 and 100, so the segment from (10, 0) to (10, 30) is chosen and 4 is
// returned. Fewer than two points leave the ends at 0.
int PatchlineComponent::longestSegment(double &x1, double &y1, double &x2, double &y2) const {
    const std::vector<double> v = patchline_numbers(cord, "allpoints");
    const int points = static_cast<int>(v.size() / 2);
    x1 = y1 = x2 = y2 = 0;
    double longest = -1;
    for (int i = 0; i + 1 < points; ++i) {
        const double dx = v[2 * i + 2] - v[2 * i], dy = v[2 * i + 3] - v[2 * i + 1];
        // Of equally long segments the first is kept. Starting from -1 lets even a segment of zero
        // length be taken.
        if (dx * dx + dy * dy <= longest) continue;
        longest = dx * dx + dy * dy;
        x1 = v[2 * i];
        y1 = v[2 * i + 1];
        x2 = v[2 * i + 2];
        y2 = v[2 * i + 3];
    }
    return points;
}

bool PatchlineComponent::hitTestPoint(int x, int y, int *segment) {
    const int n =
        std::max(1, static_cast<int>(static_cast<float>(getZoomContext()->zoom) * kHitSide));
    const juce::Point<int> at = getBoundsInParent().getPosition();
    return hitTestRectangle({at.x + x - n / 2, at.y + y - n / 2, n, n}, segment);
}

// Takes a rectangle in the parent's coordinates. The segment is written once the cord has been
// asked, with -1 for a miss; the early returns leave it untouched, so a caller has to initialise
// it.
bool PatchlineComponent::hitTestRectangle(juce::Rectangle<int> r, int *segment) {
    const juce::Rectangle<int> shown = getBoundsInParent();
    if (!r.intersects(shown)) return false;
    // A rectangle around the whole component hits without asking the cord, and therefore names no
    // segment.
    if (r.contains(shown)) return true;
    juce::Component *layer = getParentComponent();
    if (!layer) return false;
    const juce::Point<double> a = owner.componentToCanvas(r.getTopLeft(), *layer);
    const juce::Point<double> b = owner.componentToCanvas(r.getBottomRight(), *layer);
    t_atom args[4];
    atom_setfloat(args, a.x);
    atom_setfloat(args + 1, a.y);
    atom_setfloat(args + 2, b.x - a.x);
    atom_setfloat(args + 3, b.y - a.y);
    // The cord answers the segment hit (-1 for a miss) as the message's result.
    const int index = narrow_clamped<int>(
        reinterpret_cast<t_ptr_int>(typedmess(cord, gensym("hittest"), 4, args)));
    if (segment) *segment = index;
    return index != -1;
}

std::vector<double> patchline_numbers(t_object *cord, const char *attribute) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> v;
    if (object_attr_getvalueof(cord, gensym(attribute), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            v.push_back(atom_getfloat(av + i));
    // The numbers have been copied, so the attribute's array is released here. A failed read gives
    // an empty vector.
    if (av) sysmem_freeptr(av);
    return v;
}
