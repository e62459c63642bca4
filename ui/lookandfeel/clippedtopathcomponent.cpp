// The clipped component, its hidden holder and the holder's window-less peer.
#include "ui/lookandfeel/clippedtopathcomponent.h"

#include <algorithm>

namespace {

// Grey of the outline, and its width.
const juce::Colour clippedtopath_outlinecolour(128, 128, 128);
// The stroke is centred on the path, so about 2.5 units of the width fall inside the shape, over
// the content, and 2.5 outside it.
constexpr float clippedtopath_outlinewidth = 5.0f;

// The forwarded events come from a source of their own, so that they never disturb the state of
// the real mouse while it is delivering the event being forwarded.
constexpr auto clippedtopath_sourcetype = juce::MouseInputSource::InputSourceType::pen;

// A peer without a system window: it takes the place and the focus of the clipped component.
class ClippedToPathPeer : public juce::ComponentPeer {
  public:
    ClippedToPathPeer(PeerHolderComp &holderComp, ClippedToPathComponent &clippedComp)
        : juce::ComponentPeer(holderComp, 0), clipped(clippedComp) {}

    void *getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String &) override {}
    // The holder's setSize ends up here and moves nothing, because the place is read live from the
    // clipped component.
    void setBounds(const juce::Rectangle<int> &, bool) override {}
    juce::Rectangle<int> getBounds() const override { return clipped.getScreenBounds(); }
    juce::Point<int> getScreenPosition() const { return clipped.getScreenPosition(); }
    // Peer coordinates and the clipped component's coordinates share one origin and scale, so both
    // conversions can be left to that component.
    juce::Point<float> localToGlobal(juce::Point<float> p) override {
        return clipped.localPointToGlobal(p);
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override {
        return clipped.getLocalPoint(nullptr, p);
    }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    // The toolkit counts a desktop component as showing only while its peer is not minimised, so
    // the content depends on this answer.
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image &) override {}
    // Sharing the component's hit test makes points outside the path miss the content as well.
    bool contains(juce::Point<int> p, bool) const override { return clipped.hitTest(p.x, p.y); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override {
        return juce::ComponentPeer::OptionalBorderSize{juce::BorderSize<int>()};
    }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer *) override {}
    bool isFocused() const override { return clipped.hasKeyboardFocus(true); }
    // Focus has to come from a real window, so the request goes to the one around the clipped
    // component; outside a window it does nothing.
    void grabFocus() override {
        if (juce::ComponentPeer *outer = clipped.getPeer()) outer->grabFocus();
    }
    // The toolkit keeps a peer's text input request to itself; the window's own peer makes its
    // request when the focused content asks for text.
    void textInputRequired(juce::Point<int>, juce::TextInputTarget &) override {}
    // A dirty area of the content becomes the same area of the clipped component, whose paint then
    // draws the holder again.
    void repaint(const juce::Rectangle<int> &area) override { clipped.repaint(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

  private:
    ClippedToPathComponent &clipped;
};

} // namespace

PeerHolderComp::PeerHolderComp(ClippedToPathComponent &clipped) : owner(clipped) {
    setVisible(true);
}

// Called by the toolkit during addToDesktop; the holder's desktop registration then owns the
// returned peer and deletes it.
juce::ComponentPeer *PeerHolderComp::createNewPeer(int, void *) {
    return new ClippedToPathPeer(*this, owner);
}

// The holder has no parent, so a wheel move the content leaves unused would stop here. It goes to
// the owner's parent rather than the owner, which would forward it straight back into the holder.
void PeerHolderComp::mouseWheelMove(const juce::MouseEvent &e,
                                    const juce::MouseWheelDetails &wheel) {
    if (juce::Component *parent = owner.getParentComponent())
        parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
}

ClippedToPathComponent::ClippedToPathComponent() : holder(std::make_unique<PeerHolderComp>(*this)) {
    // The peer exists only after this call, so getPeer must follow it.
    holder->addToDesktop(0);
    peer = holder->getPeer();
    resized();
}

ClippedToPathComponent::~ClippedToPathComponent() {
    // The content is detached while the holder still exists, since the call reaches through it.
    setContentComponent(nullptr);
    holder.reset();
}

// Content is never deleted here: the replaced component is only detached, and null leaves the
// holder empty.
void ClippedToPathComponent::setContentComponent(juce::Component *component) {
    if (content != nullptr) holder->removeChildComponent(content);
    content = component;
    if (content != nullptr) {
        holder->addAndMakeVisible(content);
        resized();
    }
}

// The path is in this component's own coordinates and is not rescaled on resize, so a new size may
// call for a new path.
void ClippedToPathComponent::setClipPath(const juce::Path &newPath) {
    path = newPath;
    repaint();
}

void ClippedToPathComponent::resized() {
    holder->setSize(getWidth(), getHeight());
    if (content != nullptr) content->setBounds(holder->getLocalBounds());
}

// With an empty path no point hits, so the component gets no mouse events.
bool ClippedToPathComponent::hitTest(int x, int y) {
    return juce::Component::hitTest(x, y) &&
           path.contains(static_cast<float>(x), static_cast<float>(y), 1.0f);
}

void ClippedToPathComponent::paint(juce::Graphics &g) {
    if (holder->getWidth() <= 0 || holder->getHeight() <= 0) return;
    const juce::Rectangle<int> area = g.getClipBounds();
    if (area.isEmpty()) return;
    // The image starts at the component's origin and must reach the clip's far edges, because an
    // image fill repeats beyond its own size. A 200 by 100 holder with a clip ending at 210, 70
    // gives 210 by 100.
    juce::Image image(juce::Image::ARGB, std::max(holder->getWidth(), area.getRight()),
                      std::max(holder->getHeight(), area.getBottom()), true);
    {
        // The inner scope ends this context, and so completes its drawing, before the image is
        // used as a fill.
        juce::Graphics imageContext(image);
        imageContext.reduceClipRegion(area);
        holder->paintEntireComponent(imageContext, false);
    }
    g.setFillType(juce::FillType(image, juce::AffineTransform()));
    g.fillPath(path);
    g.setColour(clippedtopath_outlinecolour);
    g.strokePath(path, juce::PathStrokeType(clippedtopath_outlinewidth));
}

// Every kind of event takes this one route: the peer tells moves, presses, drags and releases
// apart by the buttons in mods and the position. The position needs no conversion, as the holder
// matches this component's size and origin.
void ClippedToPathComponent::forwardMouse(const juce::MouseEvent &e, juce::ModifierKeys mods) {
    if (peer == nullptr) return;
    peer->handleMouseEvent(
        clippedtopath_sourcetype, e.position, mods, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, e.eventTime.toMilliseconds());
}

// The keys and buttons held are the event's own (a release carries the button it releases, so
// the forwarded release holds none).
void ClippedToPathComponent::mouseMove(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseEnter(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseExit(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseDown(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseDrag(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods);
}
void ClippedToPathComponent::mouseUp(const juce::MouseEvent &e) {
    forwardMouse(e, e.mods.withoutMouseButtons());
}

void ClippedToPathComponent::mouseWheelMove(const juce::MouseEvent &e,
                                            const juce::MouseWheelDetails &wheel) {
    if (peer == nullptr) {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    // The received details are const, so a copy is scaled: a delta of 0.25 reaches the peer as 64.
    juce::MouseWheelDetails scaled = wheel;
    scaled.deltaX *= 256.0f;
    scaled.deltaY *= 256.0f;
    peer->handleMouseWheel(clippedtopath_sourcetype, e.position, e.eventTime.toMilliseconds(),
                           scaled);
}
