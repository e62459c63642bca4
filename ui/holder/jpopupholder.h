// jpopupholder.h: the popup holder: a patcher view shown as a small borderless popup, dropped
// under a toolbar item of another patcher window and moved with that window. The class
// "jpopupholder" is what views and boxes use; JPopupHolderComponent is the popup and
// WindowFollower moves it with the owner's window.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class ClippedToPathComponent;

// Moves the popup by the change of the followed window's left and bottom edges, brings it to the
// front with the window and gives it the window's visibility.
class WindowFollower : public juce::ComponentListener {
  public:
    // Follows the top-level component of `given`.
    WindowFollower(juce::Component &popup, juce::Component &given);
    ~WindowFollower() override;
    juce::Component *getFollowedWindow() const { return window.getComponent(); }

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBroughtToFront(juce::Component &c) override;
    void componentVisibilityChanged(juce::Component &c) override;

  private:
    static constexpr int kAnchorFlags = 9; // left edge horizontally, bottom edge vertically
    juce::Component &popup;
    juce::Component::SafePointer<juce::Component> window;
    juce::Rectangle<int> last;
};

// It also hears the mouse events of the patcher's background and of the click blocker.
class JPopupHolderComponent : public juce::Component {
  public:
    explicit JPopupHolderComponent(t_object *view);
    ~JPopupHolderComponent() override;

    // The view's patcher component inside the popup (through the clip component when clipping).
    void setContent(juce::Component *component);
    juce::Component *getContent() const { return content.getComponent(); }
    // Wraps the content in an ellipse from now on.
    void applyClipping();
    bool isClipped() const { return clipped != 0; }
    ClippedToPathComponent *getClipComponent() const { return clip.get(); }
    // A transparent cover takes every press on the content while `block` holds.
    void setBlockMouse(bool block);
    juce::Component *getClickBlocker() const { return blocker.get(); }
    // Follows the top-level window of `given` from now on (replacing an earlier follower).
    void follow(juce::Component &given);
    juce::Component *getFollowedWindow() const;
    // Modal popups close on a click outside.
    void setModalPopup(bool on) { modal = on ? 1 : 0; }
    bool isModalPopup() const { return modal != 0; }
    // Hides the popup: the view turns invisible, the popup leaves the desktop.
    void hidePopup();
    // The popup drawn border, in pixels.
    int borderPixels() const { return static_cast<int>(borderThickness); }

    void resized() override;
    void paint(juce::Graphics &g) override;
    bool hitTest(int x, int y) override;
    void inputAttemptWhenModal() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;

    char canDragBackground = 0;
    char blockMouse = 0;
    juce::Colour borderColour{85, 85, 85};
    float borderThickness = 3.0f;
    float borderCornerSize = 10.0f;

  private:
    t_object *view;
    std::unique_ptr<WindowFollower> follower;
    std::unique_ptr<ClippedToPathComponent> clip;
    juce::Component::SafePointer<juce::Component> content; // the view frees it first
    juce::Component::SafePointer<juce::Component> contentListenerTarget;
    std::unique_ptr<juce::Component> blocker;
    char closing = 0;
    juce::Point<int> pressPosition;
    char modal = 0;
    char clipped = 0;
};

// The popup of a "jpopupholder" object, or null.
JPopupHolderComponent *jpopupholder_component(t_object *holder);
