// patcher frame, window animations: a bar or the drawer that comes or goes moves the window's
// edge over one step of the animation sequence while the patcher keeps its place on screen;
// at the end the bars that went are hidden and the window is pulled back onto the display.
#include "patcherview/frame/patcherframecomponent.h"

#include "patcherview/patchercomponent.h"
#include "vek_attr.h"
#include "vek_symbol.h"

juce::Component *PatcherFrameComponent::window() const {
    return getTopLevelComponent();
}

juce::Component *PatcherFrameComponent::barComponent(Bar bar) {
    switch (bar) {
    case Bar::bookmarks: return &bookmarksBar;
    case Bar::status: return &statusBar;
    case Bar::toolbar: return toolbar.get();
    }
    return nullptr;
}

bool &PatcherFrameComponent::shownFlag(Bar bar) {
    switch (bar) {
    case Bar::bookmarks: return bookmarksShown;
    case Bar::status: return statusShown;
    case Bar::toolbar: break;
    }
    return toolbarShown;
}

void PatcherFrameComponent::setBookmarksBarVisible(bool show) {
    setBarVisible(Bar::bookmarks, show);
}

void PatcherFrameComponent::setStatusBarVisible(bool show) {
    setBarVisible(Bar::status, show);
}

void PatcherFrameComponent::setToolbarVisible(bool show) {
    setBarVisible(Bar::toolbar, show);
}

// Where the window's next animation starts: where the one queued ends, else where it is.
juce::Rectangle<int> PatcherFrameComponent::animationStart() const {
    if (animation.isPlaying()) return animation.getLastStepBounds();
    return window()->getBounds();
}

void PatcherFrameComponent::setBarVisible(Bar bar, bool show) {
    juce::Component *c = barComponent(bar);
    if (!c || shownFlag(bar) == show) return;
    juce::Rectangle<int> target = animationStart();
    windowBoundsBefore = window()->getScreenBounds();
    if (show) c->setVisible(true);
    const int change = show ? c->getHeight() : -c->getHeight();
    if (bar == Bar::bookmarks)
        target.setTop(target.getY() - change);
    else
        target.setHeight(target.getHeight() + change);
    shownFlag(bar) = show;
    animating = true;
    bookmarksAbsorbs = bookmarksAbsorbs || bar == Bar::bookmarks;
    statusAbsorbs = statusAbsorbs || bar == Bar::status;
    if (bar == Bar::status && !isShowing()) {
        // Nothing on screen to animate: the window takes its bounds and the change ends now.
        animation.stop();
        window()->setBounds(target);
        endAnimation();
        return;
    }
    animateWindowTo(target);
}

void PatcherFrameComponent::animateWindowTo(juce::Rectangle<int> target) {
    animation.stop();
    animation.clearSteps();
    animatedWindow = window();
    animation.addStep(*window(), target, 1.0f, 1.0, 1.0);
    animation.play();
}

void PatcherFrameComponent::openDrawer(juce::Component &component) {
    if (!drawer) {
        t_object *controller =
            view ? object_attr_getobj(view, gensym("drawercontroller")) : nullptr;
        drawer = std::make_unique<DrawerComponent>(controller);
        drawer->setSize(drawer->getWidth(), getHeight());
        addChildComponent(*drawer);
        divider = std::make_unique<DividerComponent>(*drawer);
        addChildComponent(*divider);
    }
    drawer->setContent(&component);
    animating = true;
    drawerOpen = true;
    divider->setVisible(true);
    drawer->setVisible(true);
    resized();
    windowBoundsBefore = window()->getScreenBounds();
    resizeWindowBy(centre().getWidth() + divider->getWidth() + drawer->getWidth() - getWidth());
}

// The window around the frame may be taller than the frame (a menu bar, a title bar): it
// changes by what the frame's width changes by, and keeps its height.
void PatcherFrameComponent::resizeWindowBy(int widthChange) {
    juce::Rectangle<int> target = window()->getBounds();
    target.setWidth(target.getWidth() + widthChange);
    animateWindowTo(target);
}

void PatcherFrameComponent::closeDrawer() {
    if (!drawerOpen || !drawer) return;
    animating = true;
    drawerOpen = false;
    windowBoundsBefore = window()->getScreenBounds();
    resizeWindowBy(centre().getWidth() - getWidth());
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster *source) {
    if (source == &animation && animating && !animation.isPlaying()) endAnimation();
}

void PatcherFrameComponent::hideWhatIsOff() {
    if (divider) divider->setVisible(drawerOpen);
    if (drawer) drawer->setVisible(drawerOpen);
    if (!bookmarksShown) bookmarksBar.setVisible(false);
    if (!statusShown) statusBar.setVisible(false);
    if (toolbar && !toolbarShown) toolbar->setVisible(false);
}

void PatcherFrameComponent::endAnimation() {
    animating = clamped = bookmarksAbsorbs = statusAbsorbs = false;
    hideWhatIsOff();
    juce::Component *top = window();
    if (top != this && top->isOnDesktop()) {
        juce::Rectangle<int> pulled = top->getScreenBounds();
        clamped = pullOntoScreen(pulled);
        windowBoundsBefore = top->getScreenBounds();
        if (pulled != windowBoundsBefore) {
            animating = true;
            animateWindowTo(pulled);
        }
    }
    if (!clamped) resized();
}

// Moves the window bounds w back onto the work area of its display where they went off it past
// where they were when the animation started; true when they had to shrink to fit.
bool PatcherFrameComponent::pullOntoScreen(juce::Rectangle<int> &w) const {
    const juce::Point<int> middle = getScreenBounds().getCentre();
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(middle);
    juce::Rectangle<int> a = display ? display->userArea : w;
    if (juce::ComponentPeer *peer = window()->getPeer(); peer && !isFullScreen())
        if (const auto border = peer->getFrameSizeIfPresent()) a = border->subtractedFrom(a);
    const juce::Rectangle<int> p = windowBoundsBefore;
    bool cut = false;
    if (w.getRight() > p.getRight() && w.getRight() > a.getRight()) {
        w.setX(a.getRight() - w.getWidth());
        if (w.getX() < a.getX()) w.setLeft(a.getX()), cut = true;
    }
    if (w.getBottom() > p.getBottom() && w.getBottom() > a.getBottom()) {
        w.setY(a.getBottom() - w.getHeight());
        if (w.getY() < a.getY()) w.setTop(a.getY()), cut = true;
    }
    if (w.getY() < p.getY() && w.getY() < a.getY()) {
        w.setY(a.getY());
        if (w.getHeight() > a.getHeight()) w.setHeight(a.getHeight()), cut = true;
    }
    return cut;
}
