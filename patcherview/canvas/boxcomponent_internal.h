// boxcomponent_internal.h: what the files of the box component share: the box record, its
// flags, the calls to its object, and the tracker of hints and box listeners.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/boxcomponent.h"
#include "vek_jbox.h"

// The box record (a box object begins with it).
t_jbox *boxcomponent_jbox(t_object *box);
// The box's attribute as a flag.
bool boxcomponent_flag(t_object *box, const char *attribute);
// Calls the object's method of that name with (box, view), when it has one.
void boxcomponent_tell(t_object *box, t_object *view, const char *selector);

// Sees the box component and all its descendants: tells the patcher's box listeners where the
// mouse is.
class BoxComponent::MouseTracker : public juce::MouseListener {
  public:
    explicit MouseTracker(BoxComponent &box) : owner(box) {}
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;

  private:
    void tellListeners(const char *selector);
    bool tracksHint() const;
    void armTooltip(bool arm);
    BoxComponent &owner;
};

// Tells the object when the box moves on the screen or is shown or hidden, for objects that
// answer "boxscreenrectchanged" or "boxvisibilitychanged".
class BoxComponent::MovementWatcher : public juce::ComponentMovementWatcher {
  public:
    explicit MovementWatcher(BoxComponent &box);
    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

  private:
    BoxComponent &owner;
};
