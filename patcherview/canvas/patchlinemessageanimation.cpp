// patch cord pulse: a dot that runs along a pulsating cord from its start to the badge, rests
// there and starts again, and runs once from the badge to the end when the pulsing stops.
#include "graphics/jgraphics_internal.h"
#include "patcherview/patchlinecomponent.h"
#include "ui/lookandfeel/uiclock.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

const juce::Colour kPulseColour = juce::Colour(36, 145, 64).withAlpha(0.7f);

} // namespace

PatchlineMessageAnimation::PatchlineMessageAnimation(PatchlineComponent &owner)
    : ZoomableComponent(owner.getZoomContext()), cord(owner) {
    // Mouse events pass through the dot to whatever lies beneath it.
    setInterceptsMouseClicks(false, false);
    cord.addChangeListener(this);
}

PatchlineMessageAnimation::~PatchlineMessageAnimation() {
    stopTimer();
    cord.removeChangeListener(this);
}

// The dot runs along its own copy of the path, taken afresh at each start and each change of the
// cord; without a path it is empty.
void PatchlineMessageAnimation::copyPath() {
    auto *p = static_cast<t_jpath *>(object_method(cord.getCord(), gensym("getpath")));
    path = p ? p->path : juce::Path();
}

double PatchlineMessageAnimation::badgePosition() const {
    const PatchlineBadgeComponent *badge = cord.getBadge();
    return badge ? badge->getPathPosition() : 0.0;
}

void PatchlineMessageAnimation::start(double fromDistance, double toDistance, bool forwards) {
    copyPath();
    from = fromDistance;
    to = toDistance;
    current = from;
    startTime = uiclock_now();
    forward = forwards;
    restart = false;
    startTimer(kTickMs);
    updateBounds();
}

void PatchlineMessageAnimation::startForward() {
    start(0.0, badgePosition(), true);
}

void PatchlineMessageAnimation::startFinal() {
    // start copies the path too, but its length is needed before that, as an argument of the call.
    copyPath();
    start(badgePosition(), path.getLength(), false);
}

void PatchlineMessageAnimation::timerCallback() {
    juce::uint32 elapsed = uiclock_now() - startTime;
    // The first tick after the rest at the badge: the timer was slowed to kPauseMs for the rest,
    // so it is set back to kTickMs and the run begins again at its start.
    if (restart) {
        startTime = uiclock_now();
        current = from;
        restart = false;
        startTimer(kTickMs);
        elapsed = 0;
    }
    if (elapsed < static_cast<juce::uint32>(kDurationMs)) {
        // The distance grows evenly with time: from 0 to 200, the dot is at 100 after half of
        // kDurationMs.
        current = from + (to - from) * elapsed / kDurationMs;
        updateBounds();
    } else if (forward) {
        // Ticks seldom fall exactly on the end of the run, so the dot is put there before it
        // rests.
        current = to;
        restart = true;
        startTimer(kPauseMs);
        updateBounds();
    } else {
        // The final run does not repeat and the animation deletes itself, so nothing may follow
        // this in the callback.
        delete this;
    }
}

void PatchlineMessageAnimation::changeListenerCallback(juce::ChangeBroadcaster *) {
    copyPath();
    if (forward) {
        to = badgePosition();
        // A resting dot moves along with the badge; a running one picks up the new target at its
        // next tick.
        if (restart) current = to;
        updateBounds();
    } else {
        from = path.getLength();
    }
}

void PatchlineMessageAnimation::getCanvasBounds(double &x, double &y, double &width,
                                                double &height) {
    const juce::Point<float> p = path.getPointAlongPath(static_cast<float>(current));
    x = p.x - kSize / 2;
    y = p.y - kSize / 2;
    width = height = kSize + 2;
}

void PatchlineMessageAnimation::paintZoomed(juce::Graphics &g, const juce::AffineTransform &t) {
    g.addTransform(t);
    g.setColour(kPulseColour);
    g.fillEllipse(1.0f, 1.0f, static_cast<float>(kSize - 2), static_cast<float>(kSize - 2));
}
