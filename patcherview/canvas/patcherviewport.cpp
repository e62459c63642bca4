// patcher viewport: scrolls the content of a patcher component, at once or in 33 ms steps
// towards a target, keeping the view inside the content, and tells the view when the visible
// area changes.
#include "patcherview/canvas/patcherviewport.h"

#include "graphics/veklookandfeel.h"
#include "patcherview/patchercomponent.h"
#include "ui/lookandfeel/uiclock.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Scrolls the patcher's content either directly or through a timer that moves it towards a target.
// A nonzero end time marks a running animation, and while it runs the public setter and the
// constraint change the target, not the view. The timer step calls the base class's setter by its
// qualified name, since the public one would merely move the target. Position changes come back
// through visibleAreaChanged, which notifies the patcher's view.
PatcherViewport::PatcherViewport(PatcherComponent &patchercomponent) : owner(patchercomponent) {
    setWantsKeyboardFocus(false);
}

PatcherViewport::~PatcherViewport() {
    stopTimer();
    setViewedComponent(nullptr, false);
}

void PatcherViewport::setViewPosition(int x, int y) {
    if (isAnimating()) {
        if (x != target.x) target.x = x;
        if (y != target.y) target.y = y;
        return;
    }
    juce::Viewport::setViewPosition(x, y);
}

void PatcherViewport::endAnimation() {
    stopTimer();
    animationEnd = 0;
}

void PatcherViewport::scrollTo(int x, int y, int durationMs) {
    // Stopped first, so that a jump with no duration is not pulled back to the old target by a
    // later tick.
    endAnimation();
    if (durationMs <= 0) {
        juce::Viewport::setViewPosition(x, y);
        return;
    }
    animationEnd = uiclock_now() + static_cast<juce::uint32>(durationMs);
    target = {x, y};
    startTimer(kAnimationTickMs);
}

void PatcherViewport::constrainViewPosition() {
    if (!constrainToContent || !getViewedComponent()) return;
    const juce::Point<int> at = isAnimating() ? target : getViewPosition();
    // Content smaller than the view gives a limit of 0 and stays at the origin. With content 1000
    // wide and 300 visible the limit is 700, so x = 750 becomes 700.
    const int limitX = std::max(0, getViewedComponent()->getWidth() - getMaximumVisibleWidth());
    const int limitY = std::max(0, getViewedComponent()->getHeight() - getMaximumVisibleHeight());
    const int x = juce::jlimit(0, limitX, at.x), y = juce::jlimit(0, limitY, at.y);
    if (x != at.x || y != at.y) setViewPosition(x, y);
}

// Each step covers the remaining distance shared among the steps left.
void PatcherViewport::timerCallback() {
    const juce::uint32 now = uiclock_now();
    // Whole ticks left: 100 ms give 3 steps, so 90 pixels to go move the view by 30 now. Less than
    // one tick gives 0 and ends the animation.
    const int steps =
        now < animationEnd ? static_cast<int>((animationEnd - now) / kAnimationTickMs) : 0;
    const juce::Point<int> at = getViewPosition();
    const int dx = steps < 1 ? 0 : juce::roundToInt((target.x - at.x) / double(steps) + 1.5e-8);
    const int dy = steps < 1 ? 0 : juce::roundToInt((target.y - at.y) / double(steps) + 1.5e-8);
    // Rounding can also end it early: 1 pixel over 3 steps rounds to 0 on both axes, and the view
    // goes straight to the target.
    if (steps < 1 || (dx == 0 && dy == 0)) {
        endAnimation();
        juce::Viewport::setViewPosition(target.x, target.y);
        return;
    }
    juce::Viewport::setViewPosition(at.x + dx, at.y + dy);
}

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &area) {
    VekViewport::visibleAreaChanged(area);
    t_object *view = owner.getView();
    if (view && zgetfn(view, gensym("visiblecanvasrectnotify")))
        object_method(view, gensym("visiblecanvasrectnotify"));
}

void PatcherViewport::paint(juce::Graphics &g) {
    const int vw = getMaximumVisibleWidth(), vh = getMaximumVisibleHeight();
    // The corner exists where both scroll bars take up room; with one bar or none there is nothing
    // to draw.
    if (getWidth() - vw <= 0 || getHeight() - vh <= 0) return;
    if (auto *look = dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        look->drawScrollbarCorner(g, vw, vh, getWidth() - vw, getHeight() - vh);
}
