// fade proxy: plays a component's fade out or in on a snapshot of it.
#include "ui/lookandfeel/fadeinoutproxycomponent.h"

#include <map>

#include "graphics/framepump.h"
#include "ui/lookandfeel/uiclock.h"

namespace {

// Plays a fade on a picture of a component while the component itself stays hidden. fadeOut() and
// fadeIn() look in a table keyed by the component's address: a live proxy found there is turned
// around from its present opacity, otherwise a new one takes a snapshot, stands behind the
// component and steps itself by timer. A proxy is a heap object that owns itself and is deleted
// past its target, with its parent, or at once for a fade of no length. Its destructor clears the
// table entry and, after a fade in, shows the component.
constexpr int kTickMs = 33;

// The proxy fading each component; an entry lives exactly as long as its proxy.
std::map<const juce::Component *, FadeInOutProxyComponent *> &proxies() {
    static std::map<const juce::Component *, FadeInOutProxyComponent *> table;
    return table;
}

juce::Image snapshotOf(juce::Component &c) {
    // The snapshot is taken with the component visible; it is left hidden whatever it was before,
    // as the proxy now stands in for it.
    c.setVisible(true);
    juce::Image image = c.createComponentSnapshot(c.getLocalBounds(), true);
    c.setVisible(false);
    return image;
}

// A fade of no length has nothing to play: the proxy ends at once.
void endIfInstant(FadeInOutProxyComponent *proxy, int durationMs) {
    if (durationMs <= 0) delete proxy;
}

} // namespace

FadeInOutProxyComponent::FadeInOutProxyComponent(juce::Component &faded, bool fadingIn,
                                                 int durationMs, float finalScale)
    : image(snapshotOf(faded)), alpha(fadingIn ? 0.0f : 1.0f), component(&faded), key(&faded) {
    place(faded);
    setInterceptsMouseClicks(false, false);
    aimAt(fadingIn ? 1.0f : 0.0f, durationMs, finalScale);
    proxies()[key] = this;
    startTimer(kTickMs);
}

FadeInOutProxyComponent::~FadeInOutProxyComponent() {
    image = {};
    const auto it = proxies().find(key);
    // The entry may belong to another proxy: when a faded component is deleted and a new one gets
    // the same address, the new one's proxy overwrites the entry while the old fade still plays.
    if (it != proxies().end() && it->second == this) proxies().erase(it);
    if (juce::Component *parent = holder.getComponent()) parent->removeComponentListener(this);
    juce::Component *faded = component.getComponent();
    if (faded && alphaChangePerMs > 0.0f) faded->setVisible(true);
}

// The parent goes mid-fade (its view closes): nothing is left to show the fade in, and no tick
// may come to delete the proxy.
void FadeInOutProxyComponent::componentBeingDeleted(juce::Component &parent) {
    parent.removeComponentListener(this);
    // Emptied before the delete, so that the destructor does not turn to the dying parent again.
    holder = nullptr;
    delete this;
}

void FadeInOutProxyComponent::place(juce::Component &faded) {
    setBounds(faded.getBounds());
    if (juce::Component *parent = faded.getParentComponent()) {
        parent->addAndMakeVisible(this);
        toBehind(&faded);
        holder = parent;
        parent->addComponentListener(this);
    } else if (juce::ComponentPeer *peer = faded.getPeer()) {
        addToDesktop(peer->getStyleFlags());
        setVisible(true);
        framepump_request(); // the pump watches the proxy's window from its first frame
    }
}

void FadeInOutProxyComponent::aimAt(float target, int durationMs, float finalScale) {
    const float duration = static_cast<float>(std::max(durationMs, 1));
    targetAlpha = target;
    // The speed starts from the present opacity: turning from 0.4 to 0 within 200 ms gives -0.002
    // per ms.
    alphaChangePerMs = (target - alpha) / duration;
    // With a speed of 0 the opacity would stay on its target, and passedTarget() asks for strictly
    // beyond it, so the proxy would never end. One unit per ms keeps the direction and ends it
    // within a tick or so.
    if (alphaChangePerMs == 0.0f) alphaChangePerMs = target > 0.0f ? 1.0f : -1.0f;
    if (juce::Component *faded = component.getComponent()) {
        centreX = static_cast<float>(faded->getX()) + static_cast<float>(faded->getWidth()) * 0.5f;
        centreY = static_cast<float>(faded->getY()) + static_cast<float>(faded->getHeight()) * 0.5f;
    }
    xChangePerMs = 0.0f;
    yChangePerMs = 0.0f;
    scaleChangePerMs = (finalScale - 1.0f) / duration;
}

void FadeInOutProxyComponent::turnAround(float target, int durationMs, float finalScale) {
    aimAt(target, durationMs, finalScale);
}

bool FadeInOutProxyComponent::passedTarget() const {
    return alphaChangePerMs > 0.0f ? alpha > targetAlpha : alpha < targetAlpha;
}

void FadeInOutProxyComponent::timerCallback() {
    const juce::uint32 now = uiclock_now();
    // The first tick just starts the clock: elapsed is 0, so time spent before it does not count
    // towards the fade.
    if (lastTime == 0) lastTime = now;
    const float elapsed = now > lastTime ? static_cast<float>(now - lastTime) : 0.0f;
    alpha += alphaChangePerMs * elapsed;
    lastTime = now;
    if (passedTarget()) {
        delete this;
        return;
    }
    if (xChangePerMs != 0.0f || yChangePerMs != 0.0f || scaleChangePerMs != 0.0f) {
        centreX += xChangePerMs * elapsed;
        centreY += yChangePerMs * elapsed;
        scale += scaleChangePerMs * elapsed;
        // The size changes about a fixed centre: an image 100 wide at scale 0.5 with centreX 200
        // gives w 50 and a left edge of 175.
        const int w = juce::roundToInt(static_cast<float>(image.getWidth()) * scale);
        const int h = juce::roundToInt(static_cast<float>(image.getHeight()) * scale);
        setBounds(juce::roundToInt(centreX) - w / 2, juce::roundToInt(centreY) - h / 2, w, h);
    }
    repaint();
}

void FadeInOutProxyComponent::paint(juce::Graphics &g) {
    g.setOpacity(juce::jlimit(0.0f, 1.0f, alpha));
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

FadeInOutProxyComponent *fadeProxy(const juce::Component &component) {
    const auto it = proxies().find(&component);
    if (it == proxies().end() || it->second->getFadedComponent() != &component) return nullptr;
    return it->second;
}

void fadeOut(juce::Component &component, int durationMs, float finalScale) {
    if (FadeInOutProxyComponent *proxy = fadeProxy(component)) {
        proxy->turnAround(0.0f, durationMs, finalScale);
        endIfInstant(proxy, durationMs);
    } else if (component.isShowing() && durationMs > 0) {
        new FadeInOutProxyComponent(component, false, durationMs, finalScale);
    }
    component.setVisible(false);
}

void fadeIn(juce::Component &component, int durationMs, float finalScale) {
    if (FadeInOutProxyComponent *proxy = fadeProxy(component)) {
        // Needed even when the proxy ends on the next line: it sets the sign of alphaChangePerMs,
        // by which the destructor decides whether to show the component.
        proxy->turnAround(1.0f, durationMs, finalScale);
        endIfInstant(proxy, durationMs);
    } else if (component.isShowing() || durationMs < 1) {
        component.setVisible(true);
    } else {
        new FadeInOutProxyComponent(component, true, durationMs, finalScale);
    }
}
