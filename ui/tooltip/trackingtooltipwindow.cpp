// tracking tooltip window: the program's one tooltip window, following the mouse on the
// program's millisecond clock, and the calls that show a component's tip in it.
#include "ui/tooltip/trackingtooltipwindow.h"

#include "graphics/framepump.h"
#include "ui/lookandfeel/uiclock.h"

namespace {

// Mouse events only start a timer; the decisions to show or hide by itself are made in
// timerCallback, which samples the mouse, notes what changed since the last poll and passes that
// to trackTip. displayTip and hideTip do the actual work and keep the state the next poll reads.
// The tooltip_ functions at the end bypass the delay and the suppression by calling displayTip on
// the shared window. This flag is raised while the desktop is searched for the component under the
// mouse.
bool g_finding = false;
TrackingTooltipWindow *g_window = nullptr;

bool toolkit_foreground() {
    return juce::Process::isForegroundProcess();
}

// Held as a replaceable function; setForegroundQuery puts the toolkit's answer back when given
// null.
TrackingTooltipWindow::ForegroundQuery g_foreground = toolkit_foreground;

juce::Point<float> mouse_position() {
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
}

} // namespace

TrackingTooltipWindow::TrackingTooltipWindow(int delay)
    : juce::Component("tooltip"), delayMs(delay) {
    setAlwaysOnTop(true);
    setOpaque(true);
    setInterceptsMouseClicks(false, false); // never found under the mouse itself
    framepump_addmouselistener(this);
}

TrackingTooltipWindow::~TrackingTooltipWindow() {
    hideTip();
    framepump_removemouselistener(this);
    // Only the shared window clears the shared pointer, so destroying another instance leaves it
    // in place.
    if (g_window == this) g_window = nullptr;
}

void TrackingTooltipWindow::displayTip(juce::Point<int> screenPosition, const juce::String &text) {
    if (text.isEmpty()) return;
    if (tipShowing != text) {
        tipShowing = text;
        repaint();
    }
    const juce::Displays::Display *display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screenPosition);
    const juce::Rectangle<int> area = display ? display->userArea : juce::Rectangle<int>();
    // Placed before it is made visible and put on the desktop, so the tip does not first appear at
    // its old position.
    setBounds(getLookAndFeel().getTooltipBounds(text, screenPosition, area));
    setVisible(true);
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowHasDropShadow |
                     juce::ComponentPeer::windowIsTemporary |
                     juce::ComponentPeer::windowIgnoresKeyPresses |
                     juce::ComponentPeer::windowIgnoresMouseClicks);
    toFront(false);
    // A tip just shown has not been dismissed yet; a flag left from the previous one would hide it
    // at the next poll.
    dismissed = false;
    framepump_request(); // the pump watches the tip's window from its first frame
}

// Clearing the text matters beyond the display: tipWaiting and trackTip compare it with lastTip,
// so the same tip can wait and show again after being hidden. The hide time opens the short span
// in which the next tip skips the delay.
void TrackingTooltipWindow::hideTip() {
    if (!isVisible()) return;
    tipShowing.clear();
    dismissed = false;
    removeFromDesktop();
    setVisible(false);
    lastHideTime = uiclock_now();
    hiddenOnce = true;
}

juce::Component *TrackingTooltipWindow::getComponentUnderMouse() {
    // Restores the former value on every way out, including the early return for touch.
    const juce::ScopedValueSetter<bool> finding(g_finding, true);
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    if (source.isTouch()) return nullptr;
    return juce::Desktop::getInstance().findComponentAt(source.getScreenPosition().roundToInt());
}

bool TrackingTooltipWindow::canShowTip() {
    return !suppressed;
}

bool TrackingTooltipWindow::canHideTip() {
    return !suppressed;
}

juce::String TrackingTooltipWindow::getTipFor(juce::Component &component) {
    auto *client = dynamic_cast<juce::TooltipClient *>(&component);
    if (!client || !g_foreground() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ||
        component.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    return client->getTooltip();
}

bool TrackingTooltipWindow::isFindingComponent() {
    return g_finding;
}

TrackingTooltipWindow::ForegroundQuery
TrackingTooltipWindow::setForegroundQuery(ForegroundQuery query) {
    const ForegroundQuery previous = g_foreground;
    g_foreground = query ? query : toolkit_foreground;
    return previous;
}

// Polls until the mouse rests with no tip waiting to show: mouse events start it again.
void TrackingTooltipWindow::timerCallback() {
    juce::Component *under = getComponentUnderMouse();
    const juce::String tip = under ? getTipFor(*under) : juce::String();
    const juce::Point<float> mouse = mouse_position();
    const bool moved = mouse != lastMouse;
    const bool movedQuickly = mouse.getDistanceFrom(lastMouse) > kQuickMove;
    // The component is compared as well as the text, so moving between two neighbours with equal
    // tips still counts as a change. lastComponent turns null if its component is deleted.
    const bool changed = tip != lastTip || under != lastComponent.getComponent();
    lastMouse = mouse;
    lastTip = tip;
    lastComponent = under;
    // Slow drift does not restart the wait: a step of 3 by 4 pixels between polls is 5 and lets it
    // run on, while 9 by 12 is 15, above kQuickMove, and restarts it.
    if (changed || dismissed || movedQuickly) lastChangeTime = uiclock_now();
    trackTip(under, changed ? tip : juce::String(), mouse);
    // Has to follow trackTip, which may have just shown or hidden the tip and so settled whether
    // one still waits.
    if (!moved && !changed && !tipWaiting()) stopTimer();
}

bool TrackingTooltipWindow::tipWaiting() {
    // Asking canShowTip keeps a suppressed window from polling on for a tip it may not show.
    return dismissed || (lastTip.isNotEmpty() && lastTip != tipShowing && canShowTip());
}

void TrackingTooltipWindow::track() {
    // Starting a running timer would reset its countdown, and mouse events closer together than
    // kPollMs would then keep putting off the poll.
    if (!isTimerRunning()) startTimer(kPollMs);
}

// A tip that shows (or has just gone) gives way to the next at once; otherwise a tip waits until
// the mouse has rested for the delay. The tip given is empty when it did not change.
void TrackingTooltipWindow::trackTip(juce::Component *under, const juce::String &changedTip,
                                     juce::Point<float> mouse) {
    // Unsigned subtraction stays right when the clock wraps: a hide at 4294967196 and a now of 100
    // give 200 ms.
    const juce::uint32 now = uiclock_now();
    // Without hiddenOnce, the initial hide time of 0 would look like a recent hide while the clock
    // is still below 500.
    if (isVisible() || (hiddenOnce && now - lastHideTime < kRecentHideMs)) {
        if (!under || dismissed || lastTip.isEmpty()) {
            if (canHideTip()) hideTip();
        } else if (changedTip.isNotEmpty() && canShowTip()) {
            displayTip(mouse.roundToInt(), changedTip);
        }
        return;
    }
    // The delay is checked only at polls, so with 123 ms steps a wait of 700 ms ends at about 738.
    // After the wheel dismisses a tip, the same text comes back this way if the mouse stays put.
    if (lastTip.isNotEmpty() && lastTip != tipShowing &&
        now - lastChangeTime >= static_cast<juce::uint32>(delayMs) && canShowTip())
        displayTip(mouse.roundToInt(), lastTip);
}

void TrackingTooltipWindow::paint(juce::Graphics &g) {
    getLookAndFeel().drawTooltip(g, tipShowing, getWidth(), getHeight());
}

void TrackingTooltipWindow::mouseMove(const juce::MouseEvent &) {
    track();
}

void TrackingTooltipWindow::mouseEnter(const juce::MouseEvent &) {
    track();
}

void TrackingTooltipWindow::mouseExit(const juce::MouseEvent &) {
    track();
}

void TrackingTooltipWindow::mouseDrag(const juce::MouseEvent &) {
    track();
}

void TrackingTooltipWindow::mouseUp(const juce::MouseEvent &) {
    track();
}

void TrackingTooltipWindow::mouseDown(const juce::MouseEvent &) {
    // Only marks the tip; the next poll hides it and restarts the wait, which is why the timer
    // must be running.
    if (isVisible()) dismissed = true;
    track();
}

void TrackingTooltipWindow::mouseWheelMove(const juce::MouseEvent &,
                                           const juce::MouseWheelDetails &) {
    if (isVisible()) dismissed = true;
    track();
}

TrackingTooltipWindow *tooltip_window() {
    return g_window;
}

void tooltip_setwindow(TrackingTooltipWindow *window) {
    g_window = window;
}

namespace {

juce::TooltipClient *tooltip_client(juce::Component *component) {
    return dynamic_cast<juce::TooltipClient *>(component);
}

} // namespace

bool tooltip_showfor(juce::Component *component) {
    juce::TooltipClient *client = tooltip_client(component);
    const juce::String tip = client ? client->getTooltip() : juce::String();
    if (!g_window || tip.isEmpty()) return false;
    g_window->displayTip(mouse_position().roundToInt(), tip);
    return true;
}

// Without a window the shown text counts as empty. The test is for difference only: a client with
// an empty tip gives true while another text shows.
bool tooltip_hastext(juce::Component *component) {
    juce::TooltipClient *client = tooltip_client(component);
    const juce::String shown = g_window ? g_window->getTipShowing() : juce::String();
    return client && client->getTooltip() != shown;
}
