// look and feel scroll bars: classic bars with a grooved track, or dynamic ones whose thin
// translucent thumb floats over the content.
#include "graphics/veklookandfeel.h"

#include "graphics/lookandfeel.h"

#include "vek_preferences.h"

namespace {

// Tied to the thickness and inset below: a dynamic bar is 2 + 7 + 2 = 11 wide, a classic one 4 + 8
// + 3 = 15. Change them together to keep the thumb inside its bar.
constexpr int kDynamicWidth = 11;
constexpr int kClassicWidth = 15;
constexpr float kDynamicThickness = 7.0f;
constexpr float kDynamicInset = 2.0f;
constexpr float kClassicThickness = 8.0f;
constexpr float kClassicInset = 4.0f;
// Half the classic thickness, so a classic thumb of normal length ends in half circles.
constexpr float kThumbCorner = 4.0f;
constexpr float kThumbEnd = 4.0f; // the thumb stops this short of its range at each end
constexpr juce::uint8 kDynamicThumbGrey = 115;
constexpr float kDynamicThumbAlpha = 0.6f;
constexpr float kDynamicThumbPressedAlpha = 0.67f;
constexpr float kDynamicOutlineAlpha = 0.92f;
constexpr float kDynamicOutlineThickness = 0.4f;
constexpr juce::uint8 kTrackStartGrey = 242;
constexpr juce::uint8 kTrackEndGrey = 239;
constexpr juce::uint8 kTrackLightGrey = 253;
constexpr double kTrackLightAt = 0.7;
constexpr juce::uint8 kTrackEdgeGrey = 228;
constexpr juce::uint8 kClassicThumbGrey = 195;

// Starts at the origin of the graphics context, so callers must draw with the bar's corner at 0, 0
// and pass an end point on the axis across the bar. On a bar 15 wide the lightest grey lies at
// 10.5.
juce::ColourGradient trackGradient(float endx, float endy) {
    juce::ColourGradient gradient(lookandfeel_grey(kTrackStartGrey), 0.0f, 0.0f,
                                  lookandfeel_grey(kTrackEndGrey), endx, endy, false);
    gradient.addColour(kTrackLightAt, lookandfeel_grey(kTrackLightGrey));
    return gradient;
}

// Builds the thumb for either direction: x or y matters only across the bar, while thumbStart
// already holds the position along it. A start of 20 and a size of 50 give a shape from 24 to 66.
juce::Path thumbPath(bool dynamic, bool vertical, int x, int y, int thumbStart, int thumbSize) {
    const float thickness = dynamic ? kDynamicThickness : kClassicThickness;
    const float inset = dynamic ? kDynamicInset : kClassicInset;
    const float start = static_cast<float>(thumbStart) + kThumbEnd;
    const float length = static_cast<float>(thumbSize) - 2.0f * kThumbEnd;
    juce::Path p;
    if (vertical)
        p.addRoundedRectangle(static_cast<float>(x) + inset, start, thickness, length,
                              kThumbCorner);
    else
        p.addRoundedRectangle(start, static_cast<float>(y) + inset, length, thickness,
                              kThumbCorner);
    return p;
}

// The shading runs across the bar, not along it. The edge line lies on the left of a vertical bar
// and on the top of a horizontal one, the side facing the content.
void drawClassicTrack(juce::Graphics &g, int width, int height, bool vertical) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setGradientFill(vertical ? trackGradient(w, 0.0f) : trackGradient(0.0f, h));
    g.fillRect(0, 0, width, height);
    g.setColour(lookandfeel_grey(kTrackEdgeGrey));
    g.drawLine(0.0f, 0.0f, vertical ? 0.0f : w, vertical ? h : 0.0f);
}

} // namespace

// Reads the preference on each call and keeps no copy here, so width and drawing both follow the
// current setting the next time they are asked.
bool VekLookAndFeel::areScrollbarsDynamic() {
    return preferences_getlong("setscrollbarmode") == 0;
}

int VekLookAndFeel::getDefaultScrollbarWidth() {
    return areScrollbarsDynamic() ? kDynamicWidth : kClassicWidth;
}

// No arrow buttons: a size of zero leaves the whole length of the bar to the thumb, and
// drawScrollbarButton paints nothing.
int VekLookAndFeel::getScrollbarButtonSize(juce::ScrollBar &) {
    return 0;
}

void VekLookAndFeel::drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int, int, int, bool,
                                         bool, bool) {}

// The dynamic branch paints the thumb alone, so the content shows through everywhere else. The
// classic branch paints its track even when there is no thumb to show.
void VekLookAndFeel::drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width,
                                   int height, bool vertical, int thumbStart, int thumbSize, bool,
                                   bool down) {
    const bool dynamic = areScrollbarsDynamic();
    const juce::Path thumb = thumbPath(dynamic, vertical, x, y, thumbStart, thumbSize);
    if (dynamic) {
        if (thumbSize <= 0) return;
        g.setColour(lookandfeel_grey(kDynamicThumbGrey)
                        .withAlpha(down ? kDynamicThumbPressedAlpha : kDynamicThumbAlpha));
        g.fillPath(thumb);
        // The hairline of nearly opaque white keeps the grey thumb visible over dark content.
        g.setColour(juce::Colours::white.withAlpha(kDynamicOutlineAlpha));
        g.strokePath(thumb, juce::PathStrokeType(kDynamicOutlineThickness));
        return;
    }
    drawClassicTrack(g, width, height, vertical);
    // A view that already shows the whole range gets an empty track: with a limit of 100 and a
    // visible range of 100 nothing can scroll.
    if (thumbSize > 0 && bar.getRangeLimit().getLength() > bar.getCurrentRangeSize()) {
        g.setColour(lookandfeel_grey(kClassicThumbGrey));
        g.fillPath(thumb);
    }
}

// Splits the square along the diagonal from top left to bottom right. The upper half continues the
// shading of the vertical bar above, the lower half that of the horizontal bar to its left. In a
// square both gradients have the same grey at each point of the diagonal, so no seam shows.
void VekLookAndFeel::drawScrollbarCorner(juce::Graphics &g, int x, int y, int width, int height) {
    // The origin moves to the corner because trackGradient starts at 0, 0; the saved state puts it
    // back for the caller on return.
    const juce::Graphics::ScopedSaveState restore(g);
    g.setOrigin(x, y);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    juce::Path upper;
    upper.addTriangle(0.0f, 0.0f, w, 0.0f, w, h);
    g.setGradientFill(trackGradient(w, 0.0f));
    g.fillPath(upper);
    juce::Path lower;
    lower.addTriangle(0.0f, 0.0f, 0.0f, h, w, h);
    g.setGradientFill(trackGradient(0.0f, h));
    g.fillPath(lower);
}

// The cast also accepts classes derived from VekLookAndFeel, and the call is virtual, so their own
// answer counts.
bool lookandfeel_arescrollbarsdynamic(juce::LookAndFeel &look) {
    auto *vek = dynamic_cast<VekLookAndFeel *>(&look);
    return vek && vek->areScrollbarsDynamic();
}

void lookandfeel_drawscrollbarcorner(juce::LookAndFeel &look, juce::Graphics &g, int x, int y,
                                     int width, int height) {
    if (auto *vek = dynamic_cast<VekLookAndFeel *>(&look))
        vek->drawScrollbarCorner(g, x, y, width, height);
}
