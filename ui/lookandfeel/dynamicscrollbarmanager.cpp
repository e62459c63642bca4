// dynamic scroll bars: the manager of a viewport's self-hiding bars and the listener that watches
// the viewport for it.
#include "ui/lookandfeel/dynamicscrollbarmanager.h"

#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "ui/lookandfeel/uiclock.h"

namespace {

// Shows two scroll bars while they are of use and hides them after a quiet spell. The viewport
// reports through update() which bars its content needs; wheel, keys and pointer then reveal a
// needed bar. The listener's restart() stamps time and size, sets the shared hold flag and starts
// the timer. While hold is set, showBar() hides neither bar and does not show the horizontal one,
// so the key and wheel paths clear hold before showBar() and let restart() set it again.
// hideAfterActivity() ends the spell once the time is up or the size has changed.
constexpr int kHideCheckMs = 100;
constexpr juce::uint32 kActivityMs = 401; // bars stay while less than this has passed
constexpr int kHideFadeMs = 250;

// The bar's range is longer than 0 and shorter than its whole.
bool hasSomethingToScroll(const juce::ScrollBar &bar) {
    return bar.getCurrentRangeSize() > 0.0 &&
           bar.getRangeLimit().getLength() > bar.getCurrentRangeSize();
}

} // namespace

DynamicScrollBarManager::DynamicScrollBarManager(juce::ScrollBar &horizontal,
                                                 juce::ScrollBar &vertical, juce::Component &owner)
    : horizontalBar(horizontal), verticalBar(vertical), viewport(owner) {}

DynamicScrollBarManager::~DynamicScrollBarManager() = default;

void DynamicScrollBarManager::setEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    if (!on) {
        listener.reset();
        return;
    }
    listener = std::make_unique<DSBMMouseListener>(*this);
    verticalBar.setVisible(false);
    horizontalBar.setVisible(false);
}

bool DynamicScrollBarManager::isActive() const {
    // The unsigned difference stays right when the counter wraps: now 100 and last activity
    // 4294967196 give 200 ms.
    return enabled && listener &&
           (listener->isMouseDown() || uiclock_now() - listener->getLastActivity() < kActivityMs);
}

void DynamicScrollBarManager::update(bool needsHorizontal, bool needsVertical) {
    if (!isActive()) {
        // With dynamic mode on, !enabled is false, so a layout in a quiet spell hides both bars at
        // once; during activity it leaves them as they are.
        horizontalBar.setVisible(!enabled && needsHorizontal);
        verticalBar.setVisible(!enabled && needsVertical);
    }
    if (!enabled) return;
    // The old needs are read before they are overwritten, because a bar is revealed here just on
    // the change from not needed to needed; repeated layouts do not bring it back.
    const bool hadHorizontal = horizontalNeeded;
    const bool hadVertical = verticalNeeded;
    horizontalNeeded = needsHorizontal;
    verticalNeeded = needsVertical;
    const bool newHorizontal =
        !hadHorizontal && needsHorizontal && hasSomethingToScroll(horizontalBar);
    const bool newVertical = !hadVertical && needsVertical && hasSomethingToScroll(verticalBar);
    if (newHorizontal) showBar(horizontalBar, true, 0);
    if (newVertical) showBar(verticalBar, true, 0);
    if (newHorizontal || newVertical) listener->restart();
}

void DynamicScrollBarManager::revealHorizontal() {
    if (!enabled || !horizontalNeeded) return;
    hold = false;
    showBar(horizontalBar, true, 0);
    listener->restart();
}

void DynamicScrollBarManager::revealVertical() {
    if (!enabled || !verticalNeeded) return;
    hold = false;
    showBar(verticalBar, true, 0);
    listener->restart();
}

void DynamicScrollBarManager::showBar(juce::ScrollBar &bar, bool visible, int fadeMs) {
    if (hold && (&bar == &horizontalBar || !visible)) return;
    if (bar.isVisible() == visible) return;
    // fadeOut() hides the bar itself at once and plays on a snapshot, so a show that comes
    // mid-fade still passes the isVisible() test above.
    if (visible || fadeMs == 0)
        bar.setVisible(visible);
    else
        fadeOut(bar, fadeMs, 1.0f);
}

void DynamicScrollBarManager::showIfNeeded(juce::ScrollBar &bar, bool needed,
                                           juce::Point<int> mouse) {
    showBar(bar, needed && bar.getBounds().contains(mouse), 0);
}

void DynamicScrollBarManager::hideBoth() {
    showBar(horizontalBar, false, 0);
    showBar(verticalBar, false, 0);
}

void DynamicScrollBarManager::hideAfterActivity(bool sizeUnchanged) {
    // Cleared first, since showBar() refuses to hide a held bar.
    hold = false;
    showBar(verticalBar, false, sizeUnchanged && verticalNeeded ? kHideFadeMs : 0);
    showBar(horizontalBar, false, sizeUnchanged && horizontalNeeded ? kHideFadeMs : 0);
    viewport.repaint();
}

DSBMMouseListener::DSBMMouseListener(DynamicScrollBarManager &owner) : manager(owner) {
    manager.viewport.addMouseListener(this, true);
    manager.viewport.addComponentListener(this);
}

DSBMMouseListener::~DSBMMouseListener() {
    manager.viewport.removeMouseListener(this);
    manager.viewport.removeComponentListener(this);
}

void DSBMMouseListener::restart() {
    lastWidth = manager.viewport.getWidth();
    lastHeight = manager.viewport.getHeight();
    lastActivity = uiclock_now();
    manager.hold = true;
    startTimer(kHideCheckMs);
}

bool DSBMMouseListener::sizeUnchanged() const {
    return manager.viewport.getWidth() == lastWidth && manager.viewport.getHeight() == lastHeight;
}

void DSBMMouseListener::timerCallback() {
    // With a tick about every 100 ms, bars revealed at 0 outlast the tick at 400 (400 < 401) and
    // go at the one near 500. A changed size ends the wait at any tick.
    if (sizeUnchanged() && uiclock_now() - lastActivity < kActivityMs) return;
    stopTimer();
    manager.hideAfterActivity(sizeUnchanged());
}

void DSBMMouseListener::mouseMove(const juce::MouseEvent &e) {
    // Events also come from the viewport's nested children, so the position is converted to the
    // viewport's coordinates, in which the bars' bounds are given.
    const juce::Point<int> mouse = e.getEventRelativeTo(&manager.viewport).getPosition();
    manager.showIfNeeded(manager.horizontalBar, manager.horizontalNeeded, mouse);
    manager.showIfNeeded(manager.verticalBar, manager.verticalNeeded, mouse);
}

void DSBMMouseListener::mouseEnter(const juce::MouseEvent &e) {
    mouseMove(e);
}

void DSBMMouseListener::mouseExit(const juce::MouseEvent &) {
    manager.hideBoth();
}

void DSBMMouseListener::mouseDown(const juce::MouseEvent &) {
    mouseIsDown = true;
}

void DSBMMouseListener::mouseUp(const juce::MouseEvent &) {
    mouseIsDown = false;
    manager.hideBoth();
}

void DSBMMouseListener::mouseWheelMove(const juce::MouseEvent &,
                                       const juce::MouseWheelDetails &wheel) {
    bool shown = false;
    if (wheel.deltaX != 0.0f && manager.horizontalNeeded) {
        manager.hold = false;
        manager.showBar(manager.horizontalBar, true, 0);
        shown = true;
    }
    if (wheel.deltaY != 0.0f && manager.verticalNeeded) {
        manager.hold = false;
        manager.showBar(manager.verticalBar, true, 0);
        shown = true;
    }
    if (shown) restart();
}

void DSBMMouseListener::componentMovedOrResized(juce::Component &, bool, bool resized) {
    // The size now differs from the one restart() recorded, so the callback passes its early
    // return and hides the bars without a fade or a wait for the next tick.
    if (resized && manager.hold) timerCallback();
}
