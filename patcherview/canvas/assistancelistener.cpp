// assistance listener: the bubble, ring and clue text of the inlet or outlet under the mouse.
#include "patcherview/canvas/assistancelistener.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "ui/translation/translation.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr size_t kAssistMax = 512;
// These two are the hover kinds that showBubble acts on; they must agree with the values
// PatcherComponent puts in its Hover.
constexpr int kInletKind = 2;
constexpr int kOutletKind = 3;

// Without an installed hook the clue is silently dropped.
void set_clue(const char *headline, const char *text, t_atom_long flag) {
    if (auto set = sizing_cluehooks().set) set(headline, text, flag);
}

// Returns its own copy, so a caller may pass c_str() on within the same expression but must not
// keep that pointer.
std::string translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out.toStdString();
}

// The connect hint: not connecting, connecting with a button down, connecting without.
const char *connect_hint(bool outlet, bool connecting) {
    if (!connecting)
        return outlet ? "Click and drag to connect from the outlet"
                      : "Drag to connect from this inlet";
    // The button state is read at the moment of entry; pressing or releasing later does not by
    // itself change the hint.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return outlet ? "Release mouse button to connect to highlighted outlet"
                      : "Release mouse button to connect to highlighted inlet";
    return outlet ? "Click and drag to connect to highlighted outlet"
                  : "Click to connect to highlighted inlet";
}

juce::Rectangle<double> patching_rect(t_object *box) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, gensym("patching_rect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

} // namespace

AssistanceComponent::AssistanceComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {}

// The bubble is a child of the top-level window, not of this component, so it has to be dismissed
// here or it would outlive its inlet or outlet. The clue is cleared only with the "assistance"
// preference off, the case in which showBubble set one.
AssistanceComponent::~AssistanceComponent() {
    if (bubble) bubble->dismiss();
    bubble = nullptr;
    if (!preferences_getchar("assistance")) set_clue("", "", -1);
}

MyBubbleMessageComponent *AssistanceComponent::getBubble() const {
    return bubble.getComponent();
}

void AssistanceComponent::showBubble() {
    const PatcherComponent::Hover &hover = owner.getHover();
    auto *boxc = dynamic_cast<BoxComponent *>(hover.component);
    // Without a hovered box, or over another part of it, no bubble is made and the component stays
    // empty.
    if (!boxc || (hover.kind != kInletKind && hover.kind != kOutletKind)) return;
    const bool outlet = hover.kind == kOutletKind;
    t_object *box = boxc->getBox();
    auto *b = reinterpret_cast<t_jbox *>(box);
    const juce::Rectangle<double> rect = patching_rect(box);
    const juce::Rectangle<int> screen = owner.canvasToScreen(rect);
    t_rect iolet{0, 0, 0, 0};
    jbox_getioletrect(b, owner.getView(), hover.index, &iolet, nullptr, outlet ? 1 : 0);
    // The inlet or outlet rectangle is relative to the box, so the tip adds the box origin and
    // half the size: a box at x 100 with an inlet at x 10, 8 wide, gives 114. The zero-sized
    // rectangle serves to convert a single point.
    const juce::Point<int> tip =
        owner
            .canvasToScreen({rect.getX() + iolet.x + iolet.width / 2,
                             rect.getY() + iolet.y + iolet.height / 2, 0, 0})
            .getPosition();
    char text[kAssistMax] = "";
    char cold = 0;
    // Here the direction is coded 1 for an inlet and 2 for an outlet, unlike the 0 and 1 of
    // jbox_getioletrect and setArrowTarget.
    jbox_getassist(text, b, outlet ? 2 : 1, hover.index, &cold);
    const double zoom = owner.getZoomContext().zoom;
    // The bubble lies inside the window over the inlet or outlet it names and takes no clicks,
    // so that a drag from there still starts a cord.
    juce::Component *top = owner.getTopLevelComponent();
    if (!bubble) {
        auto *made = new MyBubbleMessageComponent();
        made->setInterceptsMouseClicks(false, false);
        top->addChildComponent(made);
        made->setAlwaysOnTop(true);
        bubble = made;
    }
    bubble->textColour = canvaspreferences_assistancecolour(true);
    bubble->fadeInTime = kFadeInMs;
    bubble->fadeOutTime = kFadeOutMs;
    // The arrow target is in screen size, hence the zoom: a width of 8 at zoom 1.5 becomes 12,
    // with fractions cut off. The cold mark is passed on for inlets only.
    bubble->setArrowTarget(static_cast<int>(iolet.width * zoom), kRingStroke * zoom, outlet ? 1 : 0,
                           !outlet && cold);
    // With the preference off, the assistance text goes to the clue under the box's class name,
    // and the bubble is still shown with bodyShown cleared.
    if (!preferences_getchar("assistance")) {
        bubble->bodyShown = false;
        t_symbol *cls = object_classname(box);
        set_clue(cls ? cls->s_name : "", text, 0);
    }
    // A null source means screen coordinates in JUCE; both the tip and the box area are converted
    // to the window's own, since the bubble is its child.
    const juce::Point<int> at = top->getLocalPoint(nullptr, tip);
    bubble->showForComponentAt(juce::String::fromUTF8(text), at.x, at.y,
                               top->getLocalArea(nullptr, screen));
}

AssistancePatcherComponentListener::~AssistancePatcherComponentListener() = default;

// The old assistance goes first, even in presentation mode, where nothing replaces it. The
// unique_ptr owns the new component; addChildComponent only links it to the parent.
void AssistancePatcherComponentListener::showAssistance(PatcherComponent &pc) {
    assistance.reset();
    if (pc.isPresentation()) return;
    assistance = std::make_unique<AssistanceComponent>(pc);
    assistance->setInterceptsMouseClicks(false, false);
    pc.addChildComponent(*assistance);
    assistance->showBubble();
}

// The connect hint is sent after showAssistance, so it follows any clue that showBubble sets. It
// is sent in presentation mode too.
void AssistancePatcherComponentListener::ioletEntered(PatcherComponent &pc, bool outlet) {
    showAssistance(pc);
    set_clue("connect", translated(connect_hint(outlet, connecting)).c_str(), 0);
}

void AssistancePatcherComponentListener::exited() {
    assistance.reset();
    set_clue("", "", -1);
}

// The listener owns itself and so must be made with new; nothing may use it after this call. Its
// assistance goes with it, which dismisses the bubble.
void AssistancePatcherComponentListener::patcherComponentDeleted(PatcherComponent &) {
    delete this;
}

void AssistancePatcherComponentListener::outletEntered(PatcherComponent &pc) {
    ioletEntered(pc, true);
}

void AssistancePatcherComponentListener::inletEntered(PatcherComponent &pc) {
    ioletEntered(pc, false);
}

void AssistancePatcherComponentListener::outletExited(PatcherComponent &) {
    exited();
}

void AssistancePatcherComponentListener::inletExited(PatcherComponent &) {
    exited();
}

// The flag selects the hint for the next inlet or outlet entered, and the bubble of the one where
// the drag began is removed.
void AssistancePatcherComponentListener::connectionStarted(PatcherComponent &) {
    connecting = true;
    assistance.reset();
}

void AssistancePatcherComponentListener::connectionEnded(PatcherComponent &) {
    connecting = false;
    assistance.reset();
}
