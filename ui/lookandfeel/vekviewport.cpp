// viewport: the toolkit's viewport with classic bars, or with self-hiding bars over its content.
#include "ui/lookandfeel/vekviewport.h"

#include "graphics/veklookandfeel.h"

namespace {

// Runs a viewport either with the toolkit's own bars or with two bars laid over content that fills
// the whole area. The default look, not one set on the viewport, picks the mode at construction
// and on a look change. In dynamic mode, scrolling, resizing and content changes lead to
// layoutDynamicBars(), which works out the needed bars, sets their ranges silently and reports to
// the manager. In the other direction the follower turns a moved bar into a view position; the
// layout this causes sends no notice back, so the two do not chase each other.
bool defaultLookIsDynamic() {
    return lookandfeel_arescrollbarsdynamic(juce::LookAndFeel::getDefaultLookAndFeel());
}

bool isVerticalKey(const juce::KeyPress &key) {
    return key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::downKey) ||
           key.isKeyCode(juce::KeyPress::pageUpKey) || key.isKeyCode(juce::KeyPress::pageDownKey) ||
           key.isKeyCode(juce::KeyPress::homeKey) || key.isKeyCode(juce::KeyPress::endKey);
}

bool isHorizontalKey(const juce::KeyPress &key) {
    return key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::rightKey);
}

} // namespace

VekViewport::VekViewport() {
    addChildComponent(horizontal);
    addChildComponent(vertical);
    horizontal.addListener(&follower);
    vertical.addListener(&follower);
    manager.setEnabled(defaultLookIsDynamic());
    applyMode();
}

VekViewport::~VekViewport() {
    // The follower is a member and is gone before the base class lets go of the content, so it has
    // to be taken off here.
    if (watched) watched->removeComponentListener(&follower);
}

void VekViewport::applyMode() {
    const bool dynamic = manager.isEnabled();
    // The toolkit's bars are switched off, while the last two arguments still allow scrolling
    // along each permitted axis without them.
    if (dynamic)
        setScrollBarsShown(false, false, allowVertical, allowHorizontal);
    else
        setScrollBarsShown(allowVertical, allowHorizontal);
    if (!dynamic || !allowHorizontal) horizontal.setVisible(false);
    if (!dynamic || !allowVertical) vertical.setVisible(false);
    layoutDynamicBars();
}

void VekViewport::setScrollBarsAllowed(bool verticalBar, bool horizontalBar) {
    allowVertical = verticalBar;
    allowHorizontal = horizontalBar;
    applyMode();
}

void VekViewport::layoutDynamicBars() {
    if (!manager.isEnabled()) return;
    const juce::Component *content = getViewedComponent();
    const int w = getWidth();
    const int h = getHeight();
    const int t = getScrollBarThickness();
    const bool room = w > t && h > t;
    // Both edges are tested so that the answer holds at any scroll position: content 500 wide in a
    // view of 300 ends at 500 when unscrolled, and starts at -200 when scrolled to the end.
    const bool needsH =
        allowHorizontal && room && content && (content->getX() < 0 || content->getRight() > w);
    const bool needsV =
        allowVertical && room && content && (content->getY() < 0 || content->getBottom() > h);
    // Each bar leaves the corner free when the other is needed: in a 300 by 200 view with
    // thickness 10 and both needed, they are 290 wide and 190 high.
    horizontal.setBounds(0, h - t, w - (needsV ? t : 0), t);
    vertical.setBounds(w - t, 0, t, h - (needsH ? t : 0));
    const juce::Point<int> origin = getViewPosition();
    // Without dontSendNotification the follower would move the view in the middle of its own
    // layout.
    horizontal.setRangeLimits(0.0, content ? content->getWidth() : 0, juce::dontSendNotification);
    horizontal.setCurrentRange(origin.x, w, juce::dontSendNotification);
    horizontal.setSingleStepSize(getHorizontalScrollBar().getSingleStepSize());
    vertical.setRangeLimits(0.0, content ? content->getHeight() : 0, juce::dontSendNotification);
    vertical.setCurrentRange(origin.y, h, juce::dontSendNotification);
    vertical.setSingleStepSize(getVerticalScrollBar().getSingleStepSize());
    horizontal.toFront(false);
    vertical.toFront(false);
    // Comes last, because update() reads the ranges set above to tell whether a bar has anything
    // to scroll.
    manager.update(needsH, needsV);
}

void VekViewport::resized() {
    juce::Viewport::resized();
    layoutDynamicBars();
}

void VekViewport::visibleAreaChanged(const juce::Rectangle<int> &) {
    layoutDynamicBars();
}

void VekViewport::viewedComponentChanged(juce::Component *content) {
    if (watched) watched->removeComponentListener(&follower);
    watched = content;
    if (content) content->addComponentListener(&follower);
    layoutDynamicBars();
}

void VekViewport::Follower::componentMovedOrResized(juce::Component &, bool, bool) {
    viewport.layoutDynamicBars();
}

void VekViewport::lookAndFeelChanged() {
    juce::Viewport::lookAndFeelChanged();
    manager.setEnabled(defaultLookIsDynamic());
    applyMode();
}

void VekViewport::Follower::scrollBarMoved(juce::ScrollBar *bar, double newStart) {
    const int start = juce::roundToInt(newStart);
    if (bar == &viewport.horizontal)
        viewport.setViewPosition(start, viewport.getViewPositionY());
    else
        viewport.setViewPosition(viewport.getViewPositionX(), start);
}

// The bar tells its listeners later; the view follows at once.
bool VekViewport::moveBy(juce::ScrollBar &bar, const juce::KeyPress &key) {
    const bool used = bar.keyPressed(key);
    follower.scrollBarMoved(&bar, bar.getCurrentRangeStart());
    return used;
}

bool VekViewport::keyPressed(const juce::KeyPress &key) {
    if (!manager.isEnabled()) return juce::Viewport::keyPressed(key);
    if (isVerticalKey(key) && manager.isVerticalNeeded()) {
        // Revealed before the move, since the toolkit's bar ignores keys while it is not visible.
        manager.revealVertical();
        return moveBy(vertical, key);
    }
    // Up, down, page, home and end keys fall through to the horizontal bar when the vertical one
    // is not needed.
    if ((isHorizontalKey(key) || isVerticalKey(key)) && manager.isHorizontalNeeded()) {
        manager.revealHorizontal();
        return moveBy(horizontal, key);
    }
    return false;
}
