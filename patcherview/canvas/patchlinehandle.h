// patchlinehandle.h: the diamond at one end of a selected patch cord. Dragging it re-attaches the
// cord's end (or, with alt, copies the connection); the handle only draws itself and passes its
// mouse events to the patcher component, which does the editing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "vek_types.h"

class PatcherComponent;
class PatchlineComponent;

class PatchlineHandleComponent : public ZoomableComponent, private juce::ComponentListener {
  public:
    // End 0 is the outlet end ("box1"), 1 the inlet end ("box2").
    PatchlineHandleComponent(PatcherComponent &owner, PatchlineComponent &cord, int end);
    ~PatchlineHandleComponent() override;

    // The cord component, null once it is gone; a handle may move to another cord.
    PatchlineComponent *getCord() const { return cord; }
    void setCord(PatchlineComponent *cord);
    int getEnd() const { return end; }
    // The box and the inlet or outlet index at the handle's end.
    t_object *getBox() const;
    int getIoletIndex() const;
    juce::Point<float> getCentre() const { return centre; }
    juce::Colour getFillColour() const { return fill; }
    juce::Colour getOutlineColour() const { return outline; }
    // The diamond around the axis, in canvas coordinates.
    const juce::Path &getOutline();

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    bool hitTest(int x, int y) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

  private:
    void componentMovedOrResized(juce::Component &, bool, bool) override;
    void componentBeingDeleted(juce::Component &) override;
    bool placeAxis();

    PatcherComponent &owner;
    PatchlineComponent *cord;
    int end;
    juce::Point<float> centre;
    juce::Line<float> axis;
    juce::Path outlinePath; // built on demand, dropped when the handle moves
    juce::Colour outline;
    juce::Colour fill;
};
