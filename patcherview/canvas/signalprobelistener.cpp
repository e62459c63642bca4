// signal probe: the listener that probes the cord under the mouse and its bubble with a level
// meter.
#include "patcherview/canvas/signalprobelistener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_inout.h"
#include "vek_jbox.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Follows one cord at a time from hover to exit. Entering a cord calls start, which first ends any
// earlier probe, asks the cord to begin and reads it once; only a cord from a signal outlet gets a
// bubble and a timer. Each timer tick reads the cord again and passes text and level to the
// bubble, which draws the meter from them. Leaving or removing the cord calls end, which relies on
// the bubble or probeWithoutBubble to know that a probe is running.
constexpr int kCordHoverKind = 5;
constexpr int kLockedCordHoverKind = 6;
constexpr int kFadeMs = 250;
constexpr int kTargetHalf = 16;
constexpr int kMeterInset = 7;
constexpr int kMeterHeight = 5;
constexpr double kMinimumLevel = 0.000001;
constexpr double kDbPerSegment = 3.0;

// The ticks since the text last changed, for every probe of the program.
int g_refreshCount = 0;

// The cord's probe index, -1 when it cannot be probed: the cord answers with an error code and
// may write the index through the pointer.
t_atom_long start_probe(t_object *cord) {
    if (!object_getmethod(cord, gensym("startprobe"))) return -1;
    t_atom_long index = 0;
    // The method's result is an error code in pointer form, so null means success; a cord that
    // writes no index is then taken as index 0.
    if (object_method(cord, gensym("startprobe"), &index) != nullptr) return -1;
    return index;
}

bool carries_signal(t_object *cord) {
    t_object *box = object_attr_getobj(cord, gensym("box1"));
    if (!box) return false;
    // A box without a separate object is itself the owner of the outlets.
    t_object *source = jbox_get_object(box);
    t_outlet *o = outlet_nth(source ? source : box, object_attr_getlong(cord, gensym("outletnum")));
    return o && o->o_type == gensym("signal");
}

} // namespace

const juce::Colour SignalBubbleMessageComponent::kGreen(0, 153, 0);
const juce::Colour SignalBubbleMessageComponent::kYellow(214, 214, 0);
const juce::Colour SignalBubbleMessageComponent::kOrange(255, 153, 0);
const juce::Colour SignalBubbleMessageComponent::kRed(255, 0, 0);

int SignalBubbleMessageComponent::litSegments(double level, int segments) {
    // The floor keeps the logarithm finite for a level of zero.
    const double l = std::max(level, kMinimumLevel);
    // Counts down from the full meter in 3 dB steps, rounding to the nearest. With 12 segments,
    // 1.0 gives 12.5 and so 12 lit; 0.5 is about -6.02 dB, gives 10.49 and lights 10. The floor
    // level gives -27.5, clamped to 0.
    const double lit = std::trunc(20.0 * std::log10(l) / kDbPerSegment + segments + 0.5);
    return static_cast<int>(std::clamp(lit, 0.0, static_cast<double>(segments)));
}

juce::Rectangle<int> SignalBubbleMessageComponent::segmentBounds(int i, int contentWidth,
                                                                 int textHeight, int segments) {
    // Divides by one more than the segment count to leave a last slot for the overload mark. A
    // content width of 53 with 12 segments gives a step of 3, each segment 2 wide with a gap of 1.
    const int step = (contentWidth - 2 * kMeterInset) / (segments + 1);
    return {kMeterInset + i * step, textHeight + kMeterInset, step - 1, kMeterHeight};
}

void SignalBubbleMessageComponent::paintOverBubble(juce::Graphics &g) {
    const juce::Rectangle<int> area = getContentArea();
    const int textHeight = static_cast<int>(getTextLayout().getHeight());
    const int n = numSegments;
    const int lit = litSegments(level, n);
    for (int i = 0; i < lit; ++i) {
        // Counted from the top of the meter: with 12 segments, 0 to 5 are green, 6 to 8 yellow and
        // 9 to 11 orange.
        g.setColour(i >= n - 3 ? kOrange : i >= n - 6 ? kYellow : kGreen);
        g.fillRect(segmentBounds(i, area.getWidth(), textHeight, n) + area.getPosition());
    }
    // The extra slot past the last segment lights only at full level or above.
    if (level >= 1.0) {
        g.setColour(kRed);
        g.fillRect(segmentBounds(n, area.getWidth(), textHeight, n) + area.getPosition());
    }
}

SignalProbePatcherComponentListener::SignalProbePatcherComponentListener(PatcherComponent &) {}

SignalProbePatcherComponentListener::~SignalProbePatcherComponentListener() {
    stopTimer();
    if (auto *b = getBubble()) b->dismiss();
}

SignalProbePatcherComponentListener *
SignalProbePatcherComponentListener::of(const PatcherComponent &pc) {
    for (PatcherComponentListener *l : pc.getListeners())
        if (auto *found = dynamic_cast<SignalProbePatcherComponentListener *>(l)) return found;
    return nullptr;
}

juce::String SignalProbePatcherComponentListener::valueText(const t_atom *atoms,
                                                            t_atom_long count) {
    if (count < 1) return {};
    // A number in front is shown alone with four decimals, and further atoms such as the level
    // stay out of the text. Anything else is turned into text with all its atoms.
    if (atom_gettype(atoms) == ATOM_FLOAT || atom_gettype(atoms) == ATOM_LONG) {
        char text[64];
        std::snprintf(text, sizeof text, "%.4f", atom_getfloat(atoms));
        return text;
    }
    char *text = nullptr;
    t_atom_long size = 0;
    if (atom_gettext(count, atoms, &size, &text, 0) != VEK_ERR_NONE || !text) return {};
    juce::String s = juce::String::fromUTF8(text);
    // The string holds its own copy by now, so the buffer can go.
    sysmem_freeptr(text);
    return s;
}

double SignalProbePatcherComponentListener::valueLevel(const t_atom *atoms, t_atom_long count) {
    // The level must be a float in second place; a lone value or an integer there leaves the meter
    // dark.
    return count >= 2 && atom_gettype(atoms + 1) == ATOM_FLOAT ? atom_getfloat(atoms + 1) : 0.0;
}

bool SignalProbePatcherComponentListener::probe(juce::String &text, double &level) {
    PatchlineComponent *cord = probedCord.getComponent();
    t_object *x = cord ? cord->getObject() : nullptr;
    if (!x || !object_getmethod(x, gensym("getprobevalue"))) return false;
    double value = 0;
    // Starts zeroed, so a count still below 1 after the call means no atoms were answered and the
    // single value is used.
    SignalProbeAnswer answer{};
    object_method(x, gensym("getprobevalue"), &value, &answer);
    if (answer.count < 1) {
        atom_setfloat(answer.atoms, value);
        answer.count = 1;
    }
    // The count comes from the answering object, so it is capped at the size of the array before
    // anything reads by it.
    const t_atom_long count = std::min<t_atom_long>(answer.count, kMaxAtoms);
    text = valueText(answer.atoms, count);
    level = valueLevel(answer.atoms, count);
    return true;
}

void SignalProbePatcherComponentListener::start(PatcherComponent &pc) {
    // Comes before the preference check, so a running probe ends even if probing has since been
    // switched off.
    end();
    if (!preferences_getlong("probeenable")) return;
    const PatcherComponent::Hover &hover = pc.getHover();
    const bool onCord = hover.kind == kCordHoverKind || hover.kind == kLockedCordHoverKind;
    auto *cord = onCord ? dynamic_cast<PatchlineComponent *>(hover.component) : nullptr;
    t_object *x = cord ? cord->getObject() : nullptr;
    if (!x) return;
    probeIndex = start_probe(x);
    if (probeIndex == -1) return;
    // Must be set before probe, which takes its cord from here.
    probedCord = cord;
    juce::String text;
    double level = 0;
    if (!probe(text, level)) {
        // A probe that was started is ended, even when it gave nothing.
        object_method(x, gensym("endprobe"));
        probedCord = nullptr;
        return;
    }
    if (!carries_signal(x)) {
        // Tells end that a probe is running although there is no bubble; without it the cord would
        // not get its "endprobe".
        probeWithoutBubble = true;
        return;
    }
    auto *made = new SignalBubbleMessageComponent();
    made->fadeInTime = kFadeMs;
    made->fadeOutTime = kFadeMs;
    made->cornerSize = 8.0;
    made->horizontalMargin = 12.0;
    made->verticalMargin = 8.0;
    made->extraHeight = 10.0;
    made->minimumWidth = 53.0;
    made->level = level;
    made->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                       juce::ComponentPeer::windowIgnoresMouseClicks |
                       juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble = made;
    const juce::Point<int> mouse = juce::Desktop::getMousePosition();
    // The target is a square of 32 around the mouse: at 100, 100 it spans 84 to 116 both ways,
    // which keeps the bubble off the pointer's spot.
    made->showForComponentAt(
        text, mouse.x, mouse.y,
        {mouse.x - kTargetHalf, mouse.y - kTargetHalf, 2 * kTargetHalf, 2 * kTargetHalf});
    startTimer(kRefreshMs);
}

void SignalProbePatcherComponentListener::end() {
    stopTimer();
    // Makes repeated calls harmless: once both marks are cleared, a second call sends no further
    // "endprobe".
    if (!bubble && !probeWithoutBubble) return;
    // The cord may already be gone; the safe pointer then reads null and only the bubble and the
    // state are cleared.
    if (PatchlineComponent *cord = probedCord.getComponent())
        if (t_object *x = cord->getObject()) object_method(x, gensym("endprobe"));
    if (auto *b = getBubble()) b->dismiss();
    bubble = nullptr;
    probedCord = nullptr;
    probeWithoutBubble = false;
}

void SignalProbePatcherComponentListener::timerCallback() {
    auto *b = getBubble();
    juce::String text;
    double level = 0;
    if (!b || !probe(text, level)) return;
    // The text changes on every third tick, about every 300 ms, so that digits stay readable,
    // while the meter moves on each tick. The counter is shared and not reset by start, so a new
    // probe's first text change may come sooner.
    if (++g_refreshCount > kTextEveryTicks - 1) {
        b->setText(text);
        g_refreshCount = 0;
    }
    b->level = level;
    b->repaint();
}

void SignalProbePatcherComponentListener::patchlineComponentRemoved(PatcherComponent &,
                                                                    PatchlineComponent &cord) {
    // Other cords may go without disturbing the probe.
    if (probedCord.getComponent() == &cord) end();
}

void SignalProbePatcherComponentListener::patcherComponentDeleted(PatcherComponent &) {
    // The listener must therefore live on the heap, and nothing may use it after this call.
    delete this;
}
