// boxscalingcomponent.h: the frame with nine handles around the selected boxes. Dragging its
// inside moves them; dragging an edge or corner spreads or squeezes their positions in
// proportion and, unless ctrl is held, scales their sizes, carrying the bends of the cords
// between them. One drag is one undoable step.
#pragma once

#include <array>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "vek_types.h"

class PatcherComponent;
class MyBubbleMessageComponent;

class BoxScalingComponent : public ZoomableComponent {
  public:
    static constexpr int kInside = 8;

    // Takes the selected boxes of the patcher component and the cords between them.
    explicit BoxScalingComponent(PatcherComponent &owner);
    ~BoxScalingComponent() override;

    // The span of the boxes (canvas units) and the region under a point of this component: 0-7
    // the handles as the sizing handles are numbered, 8 the inside, -1 none.
    juce::Rectangle<double> getRect() const { return rect; }
    int regionAt(int x, int y) const;
    bool isGestureOpen() const { return gestureOpen; }
    // The text last shown in the layout bubble or the clue window while a gesture runs.
    const juce::String &getMeasureText() const { return shownText; }
    MyBubbleMessageComponent *getLayoutBubble() const;

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

  private:
    void beginGesture();
    void scaleBoxes(double left, double top, double right, double bottom, bool scaleSizes);
    void scaleCords(double left, double top, double right, double bottom);
    juce::Point<double> mapPoint(juce::Point<double> p, double left, double top, double right,
                                 double bottom) const;
    void keepMidpoints();
    void refreshBounds();
    void showMeasure();
    void hideBubble();

    PatcherComponent &owner;
    std::vector<t_atom> boxes;
    std::vector<t_object *> cords;
    std::vector<std::vector<t_atom>> startMidpoints;
    bool midpointsRead = false;
    juce::Rectangle<double> rect;
    juce::Rectangle<double> startRect;
    double margin = 6;
    double handleSize = 8;
    int hitRegion = -1;
    bool gestureOpen = false;
    bool midpointsSaved = false;
    bool spacingOnly = false;
    std::array<juce::Rectangle<int>, 9> regions;
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
    juce::String shownText;
};
