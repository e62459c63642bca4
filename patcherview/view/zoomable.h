// zoomable.h: the zoom model of a patcher view. Components on a view's canvas are placed from
// their canvas rectangles through one zoom context per view: canvas (document doubles) to world
// (the integer space of the world component, canvas (0, 0) at the origin) to the local
// coordinates of any component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

struct PatcherZoomContext {
    static constexpr int kOrigin = 32768; // world position of canvas (0, 0) on both axes

    juce::Component *owner = nullptr; // root of the tree a zoom change walks
    juce::Component *world = nullptr; // its integer coordinates are the world space
    double zoom = 1.0;
    juce::AffineTransform transform; // canvas to world offset: a uniform scale by zoom
    juce::AffineTransform inverse;   // world offset to canvas
    int originX = kOrigin;
    int originY = kOrigin;
    juce::ComponentAnimator animator; // moves visible components when animationTime is not 0
    int animationTime = 0;            // milliseconds

    // Sets the zoom of the whole view and re-places every zoomable component under the owner.
    void setZoom(double z);
    // Re-places every zoomable component of the subtree, each before its children.
    void updateComponentTree(juce::Component &component);
    // The canvas point in the target's coordinates, rounded in world space.
    juce::Point<int> canvasToComponent(double x, double y, const juce::Component &target) const;
};

// A component placed and painted in canvas coordinates. It owns its children.
class ZoomableComponent : public juce::Component {
  public:
    explicit ZoomableComponent(PatcherZoomContext *context);
    ~ZoomableComponent() override;

    virtual void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform);
    virtual void paintOverChildrenZoomed(juce::Graphics &g, const juce::AffineTransform &transform);
    // The component's rectangle in canvas coordinates.
    virtual void getCanvasBounds(double &x, double &y, double &width, double &height) = 0;

    // Places the component in its parent from its canvas rectangle, rounding the two corners
    // (not the size) so that adjacent components stay flush.
    void updateBounds();

    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;

    PatcherZoomContext *getZoomContext() const { return zoomContext; }

  private:
    PatcherZoomContext *zoomContext; // not owned
};

// What the selection holds: a box component or a patch cord component.
class SelectableComponent : public ZoomableComponent {
  public:
    using ZoomableComponent::ZoomableComponent;

    // The document object shown: a box or a patch cord.
    virtual t_object *getObject() = 0;
    // "box" or "patchline".
    virtual t_symbol *getObjectKind() = 0;
    virtual bool isSelectable();
    // Called after the component's "selected" property changed.
    virtual void selectedStateChanged(bool selected);
};

// The named properties by which the view's components mark themselves and carry gesture state.
namespace componentproperty {
extern const juce::Identifier zoomableComponent;  // true on every ZoomableComponent
extern const juce::Identifier boxComponent;       // marks a box component
extern const juce::Identifier patchlineComponent; // marks a patch cord component
extern const juce::Identifier selected;           // true while selected
extern const juce::Identifier startX;             // canvas rectangle when a gesture began
extern const juce::Identifier startY;
extern const juce::Identifier startWidth;
extern const juce::Identifier startHeight;
extern const juce::Identifier startFontsize;       // font size when a sizing gesture began
extern const juce::Identifier sizingBox;           // the component is being resized
extern const juce::Identifier selectedAtDragStart; // selection state when a rubber band began
} // namespace componentproperty
