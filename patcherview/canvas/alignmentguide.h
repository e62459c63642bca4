// alignmentguide.h: a blue line on the overlay layer that shows where an edge or centre of a
// moved or resized box lines up with another box or a straight cord. It lies between two canvas
// points, so it zooms with the patcher and stays one canvas unit thick.
#pragma once

#include "patcherview/view/zoomable.h"

class AlignmentGuideComponent : public ZoomableComponent {
  public:
    AlignmentGuideComponent(PatcherZoomContext *context, double x1, double y1, double x2,
                            double y2);

    // The rectangle between the points; a width or height of 0 or less becomes 1.
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;

    // Medium blue at 0.6.
    static juce::Colour colour();

  private:
    double x1, y1, x2, y2;
};
