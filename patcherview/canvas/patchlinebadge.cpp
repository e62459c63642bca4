// patch cord badge: the circle at the middle of a cord's longest segment that shows its
// watchpoint's id and mode, or an "x" for a disabled cord.
#include "graphics/jgraphics_internal.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Draws a round badge on a patch cord from the cord's "disabled" and "hidden" attributes and the
// id and flags of its wiretap. These are read anew at each paint, so the badge keeps no copy of
// them. The badge listens to its cord component: a change message makes it recompute its bounds
// around the middle of the longest segment. Painting first decides whether the badge shows at all,
// then picks the colours and text, with the disabled state taking precedence over the watchpoint.
constexpr t_atom_long kWatch = 1;
constexpr t_atom_long kBreak = 2;
constexpr float kUntracedAlpha = 0.4f;
constexpr float kInnerCircle = 0.2f; // the core of watch and break, inset by this of the size
const juce::Colour kOrange(234, 161, 88);
const juce::Colour kRed(221, 70, 82);
const juce::Colour kPaleGreen(204, 219, 204);
const juce::Colour kDarkGrey(0x55, 0x55, 0x55);

} // namespace

PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent &owner)
    : ZoomableComponent(owner.getZoomContext()), cord(owner) {
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {}));
    setComponentEffect(&shadow);
    setInterceptsMouseClicks(false, false);
    // The cord component must outlive the badge, because the destructor unregisters from it.
    cord.addChangeListener(this);
}

PatchlineBadgeComponent::~PatchlineBadgeComponent() {
    cord.removeChangeListener(this);
    // The effect is a member that the component merely points to, so it is detached before it is
    // destroyed.
    setComponentEffect(nullptr);
}

void PatchlineBadgeComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    updateBounds();
}

t_atom_long PatchlineBadgeComponent::watchpointMode() const {
    t_object *tap = object_attr_getobj(cord.getCord(), gensym("wiretap"));
    return tap ? object_attr_getlong(tap, gensym("flags")) : 0;
}

// For a longest segment from (0, 0) to (100, 0) the circle is centred on (50, 0). The bounds are 2
// units larger than the circle that paintZoomed draws, which leaves a margin at the right and
// bottom.
void PatchlineBadgeComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cord.longestSegment(x1, y1, x2, y2);
    const juce::Point<double> c((x1 + x2) / 2, (y1 + y2) / 2);
    x = c.x - kSize / 2.0;
    y = c.y - kSize / 2.0;
    width = height = kSize + 2;
    if (auto *path = static_cast<t_jpath *>(object_method(cord.getCord(), gensym("getpath")))) {
        juce::Point<float> on;
        // Distance along the cord's path to the point nearest the centre. It keeps its former
        // value if the cord returns no path.
        pathPosition = path->path.getNearestPoint(c.toFloat(), on);
    }
}

juce::String PatchlineBadgeComponent::getText() const {
    if (object_attr_getlong(cord.getCord(), gensym("disabled"))) return "x";
    t_object *tap = object_attr_getobj(cord.getCord(), gensym("wiretap"));
    // An id of -1 stands for no watchpoint and gives an empty text, as does a cord without a
    // wiretap.
    const t_atom_long id = tap ? object_attr_getlong(tap, gensym("id")) : -1;
    return id == -1 ? juce::String() : juce::String(id);
}

juce::Colour PatchlineBadgeComponent::getFillColour() const {
    const t_atom_long mode = watchpointMode();
    // Break wins over watch here, so flags of 3 give red; paintZoomed handles that combination
    // itself.
    if ((mode & kBreak) || object_attr_getlong(cord.getCord(), gensym("disabled"))) return kRed;
    return (mode & kWatch) ? kOrange : kPaleGreen;
}

bool PatchlineBadgeComponent::isDrawn() const {
    const PatcherComponent &owner = cord.getPatcherComponent();
    const bool unlocked = !owner.isLocked();
    const bool disabled = object_attr_getlong(cord.getCord(), gensym("disabled")) != 0;
    const bool hidden = object_attr_getlong(cord.getCord(), gensym("hidden")) != 0;
    // A hidden cord shows its badge in an unlocked view alone. In a locked view without tracing, a
    // visible cord needs to be disabled to show one.
    return (!hidden || unlocked) && (patchline_tracing() || unlocked || disabled);
}

void PatchlineBadgeComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &t) {
    if (!isDrawn()) return;
    const float alpha = patchline_tracing() ? 1.0f : kUntracedAlpha;
    const bool disabled = object_attr_getlong(cord.getCord(), gensym("disabled")) != 0;
    const t_atom_long mode = watchpointMode();
    const auto size = static_cast<float>(kSize);
    g.addTransform(t);
    // Flags of exactly 3 on an enabled cord give an orange disc with a red core.
    const bool ring = !disabled && mode == (kWatch | kBreak);
    g.setColour((ring ? kOrange : getFillColour()).withMultipliedAlpha(alpha));
    g.fillEllipse(0, 0, size, size);
    if (ring) {
        g.setColour(kRed.withMultipliedAlpha(alpha));
        // Insetting both sides by 0.2 leaves 0.6 of the size: a circle of 20 gets a core of 12
        // that starts at 4.
        g.fillEllipse(kInnerCircle * size, kInnerCircle * size, (1 - 2 * kInnerCircle) * size,
                      (1 - 2 * kInnerCircle) * size);
    }
    const juce::String text = getText();
    g.setFont(juce::Font("Arial", text.length() < 2 ? 14.0f : 12.0f, juce::Font::bold));
    g.setColour((mode || disabled ? juce::Colours::white : kDarkGrey).withMultipliedAlpha(alpha));
    g.drawFittedText(text, 0, 0, kSize, kSize, juce::Justification::centred, 1);
}
