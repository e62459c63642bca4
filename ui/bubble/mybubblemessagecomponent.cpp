// message bubble: text in a speech bubble, its fades, its self-dismissal and the component it
// follows; and the activity dot of popups.
#include "ui/bubble/mybubblemessagecomponent.h"

#include "runtime/host/nativecall.h"
#include "ui/lookandfeel/uiclock.h"
#include "vek_oldstyle.h"

namespace {

constexpr float kFontHeight = 13.0f;
constexpr int kIndicatorWidth = 11;
constexpr float kDotSize = 7.0f;
constexpr float kDotX = 4.0f;
constexpr float kDotHalf = 3.5f;
const juce::Colour kDotLit(128, 255, 230);
const juce::Colour kDotDark(153, 153, 153);

bool toolkitForeground() {
    return juce::Process::isForegroundProcess();
}

// Shared by the bubbles of the whole program. It is not null, since setForegroundQuery puts the
// toolkit's query in place of a null one.
MyBubbleMessageComponent::ForegroundQuery g_foreground = toolkitForeground;

// Milliseconds from now to the deadline, at least 1; 0 once it has passed.
int remaining(juce::uint32 deadline) {
    // The signed difference stays right when the 32-bit clock wraps: with a deadline of 50 and the
    // clock at 4294967290 it gives 56. This holds for spans below 2^31 ms, about 24 days.
    const auto left = static_cast<juce::int32>(deadline - uiclock_now());
    return left > 0 ? left : 0;
}

// A bubble still shown or fading when the program quits goes with the toolkit's windows.
void delete_at_quit(MyBubbleMessageComponent *bubble) {
    delete bubble;
}

} // namespace

MyBubbleMessageComponent::MyBubbleMessageComponent()
    : font(bubble_systemfont(kFontHeight, juce::Font::bold)) {
    quittask_install(as_method(delete_at_quit), this);
}

MyBubbleMessageComponent::~MyBubbleMessageComponent() {
    // Takes back the pair the constructor installed; left in place, it would delete this bubble a
    // second time at quit.
    quittask_remove2(as_method(delete_at_quit), this);
    indicator.reset();
    detach();
}

// Returns the query used before, so that a caller can put it back afterwards.
MyBubbleMessageComponent::ForegroundQuery
MyBubbleMessageComponent::setForegroundQuery(ForegroundQuery query) {
    const ForegroundQuery previous = g_foreground;
    g_foreground = query ? query : toolkitForeground;
    return previous;
}

// The dot widens the content by kIndicatorWidth in getContentSize, so add it before the bubble is
// placed.
void MyBubbleMessageComponent::addActivityIndicator() {
    indicator = std::make_unique<ActivityIndicator>(*this);
}

void MyBubbleMessageComponent::lightIndicator() {
    if (indicator) indicator->light();
}

// The layout made here gives getContentSize its numbers, so it must run before a placement. The
// font and the text colour are read now; changing them later shows at the next text. Long text
// wraps within kMaxTextWidth into lines of similar length.
void MyBubbleMessageComponent::layOut(const juce::String &text) {
    shownText = text;
    juce::AttributedString s;
    s.append(text, font, textColour);
    s.setJustification(juce::Justification::centredLeft);
    layout.createLayoutWithBalancedLineLengths(s, static_cast<float>(kMaxTextWidth));
}

// Leaves the bounds as they are. A caller whose text may change size must place the bubble
// afterwards, as attachToComponent does.
void MyBubbleMessageComponent::setText(const juce::String &text) {
    layOut(text);
    toFront(false);
    repaint();
    lightIndicator();
}

// The order matters: the layout gives the size, the placement gives the bounds, and fadeIn takes
// its snapshot from those bounds.
void MyBubbleMessageComponent::showForComponentAt(const juce::String &text, int x, int y,
                                                  const juce::Rectangle<int> &target) {
    layOut(text);
    placeNearPoint(x, y, target);
    fadeIn();
    lightIndicator();
}

void MyBubbleMessageComponent::showAtPosition(const juce::String &text,
                                              const juce::Rectangle<int> &target) {
    layOut(text);
    placeRelativeTo(target);
    fadeIn();
    lightIndicator();
}

void MyBubbleMessageComponent::detach() {
    // The safe pointer is null once the component is gone, so the listener is removed from a live
    // component alone.
    if (juce::Component *c = attached.getComponent()) c->removeComponentListener(this);
    attached = nullptr;
}

// The component of the front-most desktop window at the screen point, leaving the bubble out.
// The toolkit's own search asks the X server, which would find the bubble's window above the
// corner whatever its mouse interception says.
static juce::Component *componentAt(juce::Point<int> p, const juce::Component &bubble) {
    juce::Desktop &desktop = juce::Desktop::getInstance();
    // The desktop keeps its windows from back to front, so counting down meets the front-most one
    // first.
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *c = desktop.getComponent(i);
        if (c == &bubble || !c->isVisible()) continue;
        const juce::Point<int> local = c->getLocalPoint(nullptr, p);
        if (c->getLocalBounds().contains(local)) return c->getComponentAt(local);
    }
    return nullptr;
}

// True when each corner of the component's screen bounds shows its own window.
static bool cornersUncovered(const juce::Component &bubble, juce::Component &c) {
    const juce::Rectangle<int> r = c.getScreenBounds();
    for (juce::Point<int> p :
         {r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight()}) {
        juce::Component *found = componentAt(p, bubble);
        // Top-level windows are compared, so a sibling lying over the corner within the same
        // window does not count as covering it.
        if (!found || found->getTopLevelComponent() != c.getTopLevelComponent()) return false;
    }
    return true;
}

// Follows the component from here on even when the bubble isn't shown: the listener is added
// before the foreground test. Text and placement come first, so fadeIn finds the final bounds.
void MyBubbleMessageComponent::attachToComponent(juce::Component *c, const juce::String &text) {
    detach();
    setText(text);
    if (!c) return;
    placeRelativeTo(c->getScreenBounds());
    attached = c;
    c->addComponentListener(this);
    // Returning here leaves the visibility and a running dismissal timer untouched.
    if (!g_foreground() || !cornersUncovered(*this, *c)) return;
    fadeIn();
    lightIndicator();
    // While the mouse is over the bubble the countdown waits; mouseExit starts it.
    if (autoDismissDelay > 0 && !mouseOver) startDismissTimer();
}

void MyBubbleMessageComponent::startDismissTimer() {
    // The deadline is kept beside the timer because timerCallback checks it against the program's
    // clock. Starting again replaces the running countdown, so new text puts the dismissal off.
    dismissTime = uiclock_now() + static_cast<juce::uint32>(autoDismissDelay);
    startTimer(kDismissTimer, autoDismissDelay);
}

void MyBubbleMessageComponent::fadeIn() {
    // A bubble already fully shown stays as it is. The target opacity starts at 0, so the first
    // call passes this test.
    if (isVisible() && currentOpacity == 1.0 && targetOpacity == 1.0) return;
    // Dropping the old picture makes the snapshot below draw the live bubble, since paint uses a
    // valid snapshot while the opacity isn't 1. Clearing deleteWhenFaded calls off the deletion of
    // a fade-out under way.
    snapshot = {};
    deleteWhenFaded = false;
    if (fadeInTime < 1) {
        currentOpacity = targetOpacity = 1.0;
        stopTimer(kFadeTimer);
        setVisible(true);
        repaint();
        return;
    }
    snapshot = createComponentSnapshot(getLocalBounds(), true);
    currentOpacity = 0.0;
    targetOpacity = 1.0;
    fadeEndTime = uiclock_now() + static_cast<juce::uint32>(fadeInTime);
    startTimer(kFadeTimer, fadeStep);
    setVisible(true);
}

// The bubble may be gone when this returns, so a caller must not touch it afterwards.
void MyBubbleMessageComponent::dismiss() {
    if (fadeOutTime <= 0 || !isVisible()) {
        deleteNow();
        return;
    }
    // A fade-out under way goes on to its end; starting again would push the deadline back.
    if (targetOpacity == 0.0) return;
    // A bubble dismissed halfway through its fade-in keeps the picture it was fading with and goes
    // on from its current opacity.
    if (!snapshot.isValid()) snapshot = createComponentSnapshot(getLocalBounds(), true);
    targetOpacity = 0.0;
    fadeEndTime = uiclock_now() + static_cast<juce::uint32>(fadeOutTime);
    deleteWhenFaded = true;
    startTimer(kFadeTimer, fadeStep);
}

void MyBubbleMessageComponent::deleteNow() {
    // The bubble must have been made with new, and the methods that get here use no member
    // afterwards.
    delete this;
}

void MyBubbleMessageComponent::timerCallback(int timerID) {
    if (timerID == kDismissTimer) {
        if (const int left = remaining(dismissTime)) {
            startTimer(kDismissTimer, left); // the clock is behind the toolkit's timer
            return;
        }
        stopTimer(kDismissTimer);
        dismiss();
        return;
    }
    // Read before remaining() reads the clock again: if time is left then, the difference below is
    // above 0 and the division holds.
    const juce::uint32 now = uiclock_now();
    if (remaining(fadeEndTime) > 0) {
        // Moves by the distance left divided by the steps left, which makes an even fade. For 250
        // ms out at a step of 33, the tick with 217 ms left has 6.58 steps and goes from 1 to
        // 0.848, and the one with 184 left to 0.696.
        const double steps = static_cast<double>(fadeEndTime - now) / fadeStep;
        currentOpacity += (targetOpacity - currentOpacity) / steps;
        // With less than one step left the divisor is below 1 and the move would overshoot; the
        // limit stops it at the end value.
        currentOpacity = juce::jlimit(0.0, 1.0, currentOpacity);
        repaint();
        return;
    }
    currentOpacity = targetOpacity;
    stopTimer(kFadeTimer);
    if (deleteWhenFaded)
        deleteNow();
    else
        repaint();
}

void MyBubbleMessageComponent::getContentSize(int &width, int &height) {
    width = static_cast<int>(layout.getWidth()) + (indicator ? kIndicatorWidth : 0);
    height = static_cast<int>(layout.getHeight());
}

// The width and height are those of the whole body, margins included, and centring the text is
// what makes the margins. Text 80 wide with a dot gives a body of 80 + 11 + 16 = 107; the area
// after the dot is 96 wide, so the text starts at 11 + 8 = 19.
void MyBubbleMessageComponent::paintContent(juce::Graphics &g, int width, int height) {
    int textX = 0;
    if (indicator) {
        g.setColour(indicator->isLit() ? kDotLit : kDotDark);
        g.fillEllipse(kDotX, static_cast<float>(height / 2) - kDotHalf, kDotSize, kDotSize);
        textX = kIndicatorWidth;
    }
    const juce::Rectangle<float> area(static_cast<float>(textX), 0.0f,
                                      static_cast<float>(width - textX),
                                      static_cast<float>(height));
    const float dx = (area.getWidth() - layout.getWidth()) * 0.5f;
    const float dy = (area.getHeight() - layout.getHeight()) * 0.5f;
    layout.draw(g, {area.getX() + dx, dy, layout.getWidth(), layout.getHeight()});
}

void MyBubbleMessageComponent::paint(juce::Graphics &g) {
    // Drawing one picture fades body, outline and text together; painted separately, they would
    // show through one another. While the snapshot itself is being taken there is no valid one
    // yet, so the live drawing below runs.
    if (currentOpacity != 1.0 && snapshot.isValid()) {
        g.setOpacity(static_cast<float>(currentOpacity));
        g.drawImage(snapshot, getLocalBounds().toFloat());
        return;
    }
    MyBubbleComponent::paint(g);
    paintOverBubble(g);
}

void MyBubbleMessageComponent::paintOverBubble(juce::Graphics &) {}

void MyBubbleMessageComponent::mouseEnter(const juce::MouseEvent &) {
    mouseOver = true;
    if (autoDismissDelay > 0) stopTimer(kDismissTimer);
}

void MyBubbleMessageComponent::mouseExit(const juce::MouseEvent &) {
    mouseOver = false;
    // The full delay starts over, not what was left when the mouse came in.
    if (autoDismissDelay > 0) startDismissTimer();
}

void MyBubbleMessageComponent::componentMovedOrResized(juce::Component &c, bool, bool) {
    placeRelativeTo(c.getScreenBounds());
}

void MyBubbleMessageComponent::componentVisibilityChanged(juce::Component &c) {
    // A hidden target ends the bubble the same way as a deleted one, at once and without a fade.
    if (!c.isVisible()) componentBeingDeleted(c);
}

void MyBubbleMessageComponent::componentParentHierarchyChanged(juce::Component &c) {
    if (!c.isShowing()) componentBeingDeleted(c);
}

void MyBubbleMessageComponent::componentBeingDeleted(juce::Component &) {
    // Stops listening before the deletion, so the component keeps no pointer to a dead bubble; the
    // destructor's own detach then finds nothing to do.
    detach();
    deleteNow();
}

ActivityIndicator::ActivityIndicator(juce::Component &bubble) : owner(bubble) {}

// A second call while the dot is lit moves the deadline, so quick changes of text keep it lit
// until 175 ms after the last one.
void ActivityIndicator::light() {
    lit = true;
    litUntil = uiclock_now() + kLitMs;
    owner.repaint();
    startTimer(kLitMs);
}

void ActivityIndicator::timerCallback() {
    // The program's clock may be behind the toolkit's timer; the dot then waits for the rest.
    if (const int left = remaining(litUntil)) {
        startTimer(left);
        return;
    }
    stopTimer();
    lit = false;
    owner.repaint();
}
