// bubble: the speech-bubble window, its placement beside a target and its glossy painting.
#include "ui/bubble/mybubblecomponent.h"

#include <cmath>

#include "vek_jfont.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr int kGap = 6;        // between a target rectangle and the arrow's base
constexpr int kPointGapY = 10; // between a rectangle and a bubble placed near a point
constexpr int kPointGapX = 75; // between the point and the bubble's side
constexpr float kArrowWidth = 6.0f;
constexpr float kArrowPosition = 0.5f; // along the edge
constexpr float kOutlineWidth = 1.33f;
constexpr float kRingAlpha = 0.3f;
constexpr float kOutlineAlpha = 0.4f;

// Grey level from 0 to 255, the same in the three channels.
juce::Colour grey(juce::uint8 level) {
    return juce::Colour(level, level, level);
}

// The gradient stops in paint must lie in 0 to 1; a stop computed just outside the body is pulled
// back to its end.
float clamp01(double v) {
    return static_cast<float>(juce::jlimit(0.0, 1.0, v));
}

} // namespace

// Traces the outline clockwise from the left end of the top edge and breaks into it with three
// arrow points on the chosen side. A body at x 0 that is 100 wide, with corners of 3 and an arrow
// of 6, gets its base from 3 + (100 - 6 - 6) * 0.5 = 47 to 53, the middle of the edge.
juce::Path bubble_path(const juce::Rectangle<float> &body, float cornerSize, juce::Point<float> tip,
                       MyBubbleComponent::Side side, float arrowWidth) {
    using S = MyBubbleComponent::Side;
    const float x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const float r = body.getRight(), b = body.getBottom();
    // The corner is held to half the shorter side, so that the arcs of opposite corners can't
    // overlap on a small body.
    const float cs = juce::jmin(cornerSize, w * 0.5f, h * 0.5f), cs2 = cs * 2.0f;
    // On an edge too short for the arrow the offset would turn negative; at 0 the base starts
    // right where the corner ends.
    const float alongX = x + cs + juce::jmax(0.0f, (w - cs2 - arrowWidth) * kArrowPosition);
    const float alongY = y + cs + juce::jmax(0.0f, (h - cs2 - arrowWidth) * kArrowPosition);
    const float halfPi = juce::MathConstants<float>::halfPi;
    juce::Path p;
    p.startNewSubPath(x + cs, y);
    if (side == S::kFromTop) {
        p.lineTo(alongX, y);
        p.lineTo(tip);
        p.lineTo(alongX + arrowWidth, y);
    }
    p.lineTo(r - cs, y);
    // addArc takes angles clockwise from twelve o'clock and carries on the current sub-path, so
    // the four quarter turns follow one another from 0 to a full circle.
    p.addArc(r - cs2, y, cs2, cs2, 0.0f, halfPi);
    if (side == S::kFromRight) {
        p.lineTo(r, alongY);
        p.lineTo(tip);
        p.lineTo(r, alongY + arrowWidth);
    }
    p.lineTo(r, b - cs);
    p.addArc(r - cs2, b - cs2, cs2, cs2, halfPi, halfPi * 2.0f);
    // The bottom is travelled from right to left and the left edge upwards, so there the far end
    // of the arrow's base comes first. In the other order the arrow's two lines would cross.
    if (side == S::kFromBottom) {
        p.lineTo(alongX + arrowWidth, b);
        p.lineTo(tip);
        p.lineTo(alongX, b);
    }
    p.lineTo(x + cs, b);
    p.addArc(x, b - cs2, cs2, cs2, halfPi * 2.0f, halfPi * 3.0f);
    if (side == S::kFromLeft) {
        p.lineTo(x, alongY + arrowWidth);
        p.lineTo(tip);
        p.lineTo(x, alongY);
    }
    p.lineTo(x, y + cs);
    p.addArc(x, y, cs2, cs2, halfPi * 3.0f, halfPi * 4.0f);
    p.closeSubPath();
    return p;
}

// An absent and an empty preference both fall back to the system font's name.
juce::Font bubble_systemfont(float height, int styleFlags) {
    const t_symbol *name = preferences_getsym("system_fontname");
    const char *family = name && *name->s_name ? name->s_name : jfont_getsystemfontname();
    return juce::Font(juce::String::fromUTF8(family), height, styleFlags);
}

// Gives an empty rectangle at the origin when no display is found, so callers get numbers they can
// calculate with instead of a null pointer.
juce::Rectangle<int> bubble_workarea(juce::Point<int> point) {
    const juce::Displays::Display *d =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(point);
    return d ? d->userArea : juce::Rectangle<int>();
}

MyBubbleComponent::MyBubbleComponent()
    : outlineColour(juce::LookAndFeel::getDefaultLookAndFeel()
                        .findColour(juce::TooltipWindow::textColourId)
                        .withAlpha(kOutlineAlpha)),
      ringColour(juce::Colour(255, 0, 0).withAlpha(kRingAlpha)) {
    setAlwaysOnTop(true);
    // Mouse events pass through to what lies below, so the bubble does not block its target. A
    // subclass that needs the mouse turns this on again.
    setInterceptsMouseClicks(false, false);
}

MyBubbleComponent::~MyBubbleComponent() = default;

// Stores values and nothing else: the ring's path is built by setBubbleArea. Call it before
// placeNearPoint; placeRelativeTo switches the ring off again.
void MyBubbleComponent::setArrowTarget(double radius, double strokeWidth, int kind, bool blue) {
    ringRadius = radius;
    ringStrokeWidth = strokeWidth;
    targetKind = kind;
    ringShown = true;
    ringColour = (blue ? juce::Colour(0, 0, 255) : juce::Colour(255, 0, 0)).withAlpha(kRingAlpha);
}

// The margins are totals for both sides: content of 100 x 13 gives 116 x 29 with the default 16.
// getContentSize is asked here, so a subclass must have its content laid out before a placement.
// The extra height is left out, as setBubbleArea adds it.
juce::Point<int> MyBubbleComponent::bodySize() {
    int w = 0, h = 0;
    getContentSize(w, h);
    int width = static_cast<int>(w + horizontalMargin);
    const int height = static_cast<int>(h + verticalMargin);
    if (minimumWidth != 0.0 && minimumWidth > width) width = static_cast<int>(minimumWidth);
    return {width, height};
}

// Measures the free room on the four sides within the work area and takes the largest. The
// comparisons are strict, so equal rooms fall through to a later branch, in the end to below. In a
// work area of 1000 x 800 at the origin, a target at (100, 100) of 50 x 20 has 100 left, 850
// right, 100 above and 680 below: the bubble goes right, at x 156 with its tip at (150, 110).
void MyBubbleComponent::placeRelativeTo(const juce::Rectangle<int> &t) {
    ringShown = false;
    const juce::Point<int> size = bodySize();
    // hv is the height as drawn. Centring and placing above need it, or the extra room would hang
    // over the target; setBubbleArea is still given h, because it adds the extra height itself.
    const int w = size.x, h = size.y, hv = static_cast<int>(h + extraHeight);
    const juce::Rectangle<int> m = bubble_workarea(t.getCentre());
    const int left = t.getX() - m.getX(), right = m.getRight() - t.getRight();
    const int top = t.getY() - m.getY(), bottom = m.getBottom() - t.getBottom();
    const int cx = t.getX() + t.getWidth() / 2, cy = t.getY() + t.getHeight() / 2;
    const int sideY = static_cast<int>(cy - hv * 0.5);
    const int aboveX = static_cast<int>(cx - w * 0.5);
    if (left > right && left > top && left > bottom)
        setBubbleArea({t.getX() - w - kGap, sideY, w, h}, t.getX(), cy, kFromRight);
    else if (right > top && right > bottom)
        setBubbleArea({t.getRight() + kGap, sideY, w, h}, t.getRight(), cy, kFromLeft);
    else if (top > bottom)
        setBubbleArea({aboveX, t.getY() - hv - kGap, w, h}, cx, t.getY(), kFromBottom);
    else
        setBubbleArea({aboveX, t.getBottom() + kGap, w, h}, cx, t.getBottom(), kFromTop);
}

// The point decides the side and the rectangle the height. With the point at x 500 left of the
// centre, a width of 100 and a work area from 0, the left side has room (0 + 100 + 75 < 500), so
// the body starts at 325 and its tip is at 500.
void MyBubbleComponent::placeNearPoint(int px, int py, const juce::Rectangle<int> &t) {
    const juce::Point<int> size = bodySize();
    const int w = size.x, h = size.y;
    const juce::Rectangle<int> m = bubble_workarea({px, py});
    const int cx = t.getX() + t.getWidth() / 2, cy = t.getY() + t.getHeight() / 2;
    // Above is taken when the point is in the upper half and the bubble fits there, and also when
    // there is no room below the point, whether it fits above or not.
    const bool above =
        (py < cy && t.getY() - h - kPointGapY > m.getY()) || py + h + kPointGapY > m.getBottom();
    const int y = above ? t.getY() - h - kPointGapY : t.getBottom() + kPointGapY;
    const bool toLeft =
        (px < cx && m.getX() + w + kPointGapX < px) || px + w + kPointGapX > m.getRight();
    if (toLeft)
        setBubbleArea({px - w - kPointGapX, y, w, h}, px, py, kFromRight);
    else
        setBubbleArea({px + kPointGapX, y, w, h}, px, py, kFromLeft);
}

// Builds the shapes in screen coordinates, takes the window's bounds from them, then moves the
// shapes and the content area by the bounds' origin, so that paint works in component coordinates.
// With path bounds of (150, 90, 106, 40) and a stroke of 3 the window becomes (147, 87, 112, 46),
// and a body at (156, 90) gets its content area at (9, 3).
void MyBubbleComponent::setBubbleArea(const juce::Rectangle<int> &body, int tipX, int tipY,
                                      Side side) {
    contentArea = body;
    const juce::Rectangle<float> shape(
        static_cast<float>(body.getX()), static_cast<float>(body.getY()),
        static_cast<float>(body.getWidth()), static_cast<float>(body.getHeight() + extraHeight));
    const juce::Point<float> tip(static_cast<float>(tipX), static_cast<float>(tipY));
    bodyPath = bubble_path(shape, static_cast<float>(cornerSize), tip, side, kArrowWidth);
    juce::Rectangle<int> bounds = bodyPath.getBounds().toType<int>();
    ringPath.clear();
    if (ringShown) {
        const auto r = static_cast<float>(ringRadius);
        ringPath.addEllipse(tip.x - r, tip.y - r, 2.0f * r, 2.0f * r);
        bounds = bounds.getUnion(ringPath.getBounds().toType<int>());
    }
    // The ring's stroke width pads the window even when no ring is shown. Half of a stroke lies
    // outside its path, so without the padding the body's outline would be cut off at the window's
    // edge.
    const int border = static_cast<int>(ringStrokeWidth);
    bounds = bounds.expanded(border);
    bounds.setSize(juce::jmax(0, bounds.getWidth()), juce::jmax(0, bounds.getHeight()));
    const auto shift = juce::AffineTransform::translation(static_cast<float>(-bounds.getX()),
                                                          static_cast<float>(-bounds.getY()));
    bodyPath.applyTransform(shift);
    ringPath.applyTransform(shift);
    contentArea.translate(-bounds.getX(), -bounds.getY());
    setBounds(bounds);
    repaint();
}

void MyBubbleComponent::paint(juce::Graphics &g) {
    if (bodyShown) {
        const juce::Rectangle<float> b = bodyPath.getBounds();
        // At least 1, because the stops below are divided by it and an unplaced bubble has an
        // empty path.
        const double top = b.getY(), height = juce::jmax(1.0f, b.getHeight());
        const double ctop = contentArea.getY(), ch = contentArea.getHeight();
        juce::ColourGradient fill(grey(151), 0.0f, b.getY(), grey(18), 0.0f, b.getBottom(), false);
        // The stops follow the content area rather than the whole shape, so an arrow on top stays
        // light and extra room below stays dark. With the shape from 3 to 49 and the content from
        // 9 to 49 they fall at 0.13, 0.52, 0.61 and 1; the short step from 0.52 to 0.61 makes the
        // glossy edge.
        fill.addColour(clamp01((ctop - top) / height), grey(151));
        fill.addColour(clamp01((ctop + 0.45 * ch - top) / height), grey(92));
        fill.addColour(clamp01((ctop + 0.55 * ch - top) / height), grey(56));
        fill.addColour(clamp01((ctop + ch - top) / height), grey(18));
        g.setGradientFill(fill);
        g.fillPath(bodyPath);
        g.setColour(outlineColour);
        g.strokePath(bodyPath, juce::PathStrokeType(kOutlineWidth));
    }
    if (ringShown) {
        g.setColour(ringColour);
        g.strokePath(ringPath, juce::PathStrokeType(static_cast<float>(ringStrokeWidth)));
    }
    // The ring can be shown on its own; without a body there is no content to paint.
    if (!bodyShown) return;
    // The origin moves before the save, so it stays for what the subclass draws afterwards.
    g.setOrigin(contentArea.getPosition());
    g.saveState();
    g.reduceClipRegion(0, 0, contentArea.getWidth(), contentArea.getHeight());
    paintContent(g, contentArea.getWidth(), contentArea.getHeight());
    g.restoreState();
}
