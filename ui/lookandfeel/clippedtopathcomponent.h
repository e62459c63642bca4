// ClippedToPathComponent: shows a content component cut to an outline. The content lives in a
// hidden holder on the desktop whose window peer owns no system window and answers every question
// about place and focus from the clipped component; the clipped component paints the holder into
// an image, fills its outline with it and hands its own mouse events on to that peer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ClippedToPathComponent;

// The hidden holder of the content; its peer is a ClippedToPathPeer.
class PeerHolderComp : public juce::Component {
  public:
    explicit PeerHolderComp(ClippedToPathComponent &clipped);
    juce::ComponentPeer *createNewPeer(int styleFlags, void *nativeWindowToAttachTo) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

  private:
    ClippedToPathComponent &owner;
};

class ClippedToPathComponent : public juce::Component {
  public:
    ClippedToPathComponent();
    ~ClippedToPathComponent() override;

    // Replaces the content (the old one is taken out of the holder, not deleted); null for none.
    void setContentComponent(juce::Component *component);
    juce::Component *getContentComponent() const { return content; }
    // The outline in this component's own coordinates; empty at first.
    void setClipPath(const juce::Path &newPath);
    const juce::Path &getClipPath() const { return path; }
    PeerHolderComp &getHolder() { return *holder; }
    juce::ComponentPeer *getHolderPeer() const { return peer; }

    void resized() override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

  private:
    void forwardMouse(const juce::MouseEvent &e, juce::ModifierKeys mods);

    std::unique_ptr<PeerHolderComp> holder;
    juce::Component *content = nullptr;
    juce::Path path;
    juce::ComponentPeer *peer = nullptr;
};
