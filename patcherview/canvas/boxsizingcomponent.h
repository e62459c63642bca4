// boxsizingcomponent.h: a small square handle on an edge or corner of one box. A drag on it is
// the patcher component's resize gesture; an inactive handle only shows where the edge is and
// takes a press as the box body would. Also the edges a handle moves, shared with the scaling
// frame.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/view/zoomable.h"
#include "vek_types.h"

class BoxComponent;

// Which edges a handle (or a scaling frame region) moves: each gets dx or dy, the others 0.
struct HandleEdges {
    double left = 0, top = 0, right = 0, bottom = 0;
};
HandleEdges handle_edges(int handle, double dx, double dy);
// Whether the handle moves the left edge (0, 6, 7) or the top edge (0, 1, 2).
bool handle_moves_left(int handle);
bool handle_moves_top(int handle);

class BoxSizingComponent : public ZoomableComponent, public juce::ComponentListener {
  public:
    static constexpr double kSize = 8.0;

    BoxSizingComponent(BoxComponent &box, int kind, bool active);
    ~BoxSizingComponent() override;

    // The box the handle belongs to (null once it is gone), its kind (0 top-left, 1 top,
    // 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left) and whether it
    // resizes.
    BoxComponent *getBoxComponent() const { return box; }
    int getKind() const { return kind; }
    bool isActive() const { return active; }

    // The side of a handle in canvas units: 8, or wide enough for 2 pixels at small zooms.
    static double handleSize(double zoom);
    // The square the kind has on the box in canvas units (in patching mode the grow box).
    static juce::Rectangle<double> handleSquare(BoxComponent &box, int kind);
    // Whether the canvas point lies in that square, right and bottom edges outside.
    static bool hitTestHandle(int kind, BoxComponent &box, juce::Point<double> canvas);

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &c) override;

  private:
    BoxComponent *box;
    int kind;
    bool active;
};
