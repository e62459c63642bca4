// mybubblecomponent.h: the program's speech bubble, a desktop window drawn as a dark glossy body
// with an arrow pointing at a target on the screen, and optionally a coloured ring around the
// arrow's tip. Subclasses give the content's size and paint it; owners set the look before
// placing the bubble. Bounds are screen coordinates.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MyBubbleComponent : public juce::Component {
  public:
    // The edge of the body the arrow leaves: from the top edge the bubble lies below the target,
    // from the left edge right of it, from the bottom edge above it, from the right edge left.
    enum Side { kFromTop = 0, kFromLeft = 1, kFromBottom = 2, kFromRight = 3 };

    MyBubbleComponent();
    ~MyBubbleComponent() override;

    // Shows a ring of the radius and stroke around the tip from the next placement: blue or red,
    // at alpha 0.3. The target kind is kept for the caller only.
    void setArrowTarget(double ringRadius, double ringStrokeWidth, int targetKind, bool blue);
    // Beside the screen rectangle on the side with the most room; hides the ring.
    void placeRelativeTo(const juce::Rectangle<int> &target);
    // Beside the point, above or below the rectangle and 75 pixels to one side; the ring stays.
    void placeNearPoint(int x, int y, const juce::Rectangle<int> &target);
    // Builds the shapes around the body (screen coordinates) and takes their bounds.
    void setBubbleArea(const juce::Rectangle<int> &body, int tipX, int tipY, Side side);

    // The content's size in pixels.
    virtual void getContentSize(int &width, int &height) = 0;
    // Paints the content, the origin at the content area's top-left, clipped to it.
    virtual void paintContent(juce::Graphics &g, int width, int height) = 0;
    void paint(juce::Graphics &g) override;

    // The look, set by owners before placing.
    juce::Colour outlineColour;
    double cornerSize = 3.0;
    double horizontalMargin = 16.0;
    double verticalMargin = 16.0;
    double extraHeight = 0.0;  // empty room below the content
    double minimumWidth = 0.0; // 0: none
    bool bodyShown = true;

    bool isRingShown() const { return ringShown; }
    double getRingRadius() const { return ringRadius; }
    double getRingStrokeWidth() const { return ringStrokeWidth; }
    int getTargetKind() const { return targetKind; }
    juce::Colour getRingColour() const { return ringColour; }
    const juce::Path &getBodyPath() const { return bodyPath; }
    const juce::Path &getRingPath() const { return ringPath; }
    // The body without arrow and extra height, in component coordinates.
    juce::Rectangle<int> getContentArea() const { return contentArea; }

  protected:
    // The content's size with the margins (and the minimum width).
    juce::Point<int> bodySize();

  private:
    juce::Path bodyPath;
    juce::Rectangle<int> contentArea;
    bool ringShown = false;
    double ringRadius = 0.0;
    double ringStrokeWidth = 3.0;
    int targetKind = 0;
    juce::Path ringPath;
    juce::Colour ringColour;
};

// The speech-bubble outline: the rounded body with an arrow of the base width from the middle of
// the side's edge to the tip.
juce::Path bubble_path(const juce::Rectangle<float> &body, float cornerSize, juce::Point<float> tip,
                       MyBubbleComponent::Side side, float arrowWidth);
// The font named by the preference "system_fontname" (the system font without it).
juce::Font bubble_systemfont(float height, int styleFlags);
// The work area of the display holding the point.
juce::Rectangle<int> bubble_workarea(juce::Point<int> point);
