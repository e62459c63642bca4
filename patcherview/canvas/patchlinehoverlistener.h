// patchlinehoverlistener.h: the patch cord under the mouse in an unlocked view: highlighted, with
// a cursor showing how its segment drags and a small menu button on its longest segment that
// selects the cord alone. The highlight lingers a moment after the mouse leaves the cord.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/view/zoomable.h"

class PatchlineComponent;

class PatchlineMenuButtonComponent : public ZoomableComponent, private juce::ChangeListener {
  public:
    static constexpr int kSize = 12;
    static constexpr double kMinimumSegment = kSize + 1 + 20; // shorter segments show no button

    explicit PatchlineMenuButtonComponent(PatchlineComponent &cord);
    ~PatchlineMenuButtonComponent() override;
    PatchlineComponent &getCord() const { return cord; }
    bool isMouseOverButton() const { return mouseOver; }

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;

  private:
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    bool mayAct() const;

    PatchlineComponent &cord;
    juce::DropShadowEffect shadow;
    bool mouseOver = false;
};

// The fourth listener of every patcher component.
class PatchlinePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
  public:
    static constexpr int kLingerMs = 350;

    explicit PatchlinePatcherComponentListener(PatcherComponent &owner);
    ~PatchlinePatcherComponentListener() override;
    PatchlineComponent *getHoveredCord() const { return hovered.getComponent(); }
    PatchlineMenuButtonComponent *getMenuButton() const { return button.getComponent(); }

    void outletEntered(PatcherComponent &) override { clear(); }
    void inletEntered(PatcherComponent &) override { clear(); }
    void boxEntered(PatcherComponent &) override { clear(); }
    void patchlineEntered(PatcherComponent &pc) override;
    void patchlineMouseDown(PatcherComponent &pc) override;
    void patchlineMouseUp(PatcherComponent &pc) override;
    void patchlineExited(PatcherComponent &pc) override;
    void patchlineComponentRemoved(PatcherComponent &pc, PatchlineComponent &cord) override;
    void patcherComponentDeleted(PatcherComponent &pc) override;
    // The linger's end: the highlight goes.
    void timerCallback() override { clear(); }

  private:
    void clear();
    void showMenuButton();
    void deleteMenuButton();
    void setSegmentCursor(PatchlineComponent &cord, int segment);

    PatcherComponent &owner;
    juce::Component::SafePointer<PatchlineComponent> hovered;
    juce::Component::SafePointer<PatchlineMenuButtonComponent> button;
};
