// inspectorbutton.h: the small wheel button at the left edge of the hovered box in an unlocked
// patcher; a click on it opens the box's circle menu.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"

class BoxComponent;
class PatcherComponent;

// 15 screen pixels square at any zoom, just left of the box and centred on its height; it follows
// the box component's moves and resizes.
class InspectorButtonComponent : public ZoomableComponent, private juce::ComponentListener {
  public:
    static constexpr double kPixels = 15.0;
    static constexpr double kOffset = 4.5; // canvas units from the box component's left edge

    explicit InspectorButtonComponent(BoxComponent &box);
    ~InspectorButtonComponent() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    bool isPressed() const { return pressed; }
    bool isMouseOverButton() const { return mouseOver; }

  private:
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    // The button goes with its box.
    void componentBeingDeleted(juce::Component &c) override;
    bool inside(const juce::MouseEvent &e) const;
    bool editingObjectBox() const;

    bool mouseOver = false;
    bool pressed = false;
    BoxComponent &box;
    // Kept apart: while the box goes it is only a component.
    juce::Component &watched;
    PatcherComponent &owner;
    juce::DropShadowEffect shadow;
};
