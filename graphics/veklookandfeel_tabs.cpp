// look and feel tabs, table headers and toolbars.
#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"

namespace {

// Used in four places that must agree: the overlap reported to the toolkit, the slope of the tab
// shape, the inset of its text and the best width.
constexpr int kTabOverlap = 4;
constexpr int kTabSpaceAroundImage = 4;
// How far a tab's base reaches beyond the button's bounds, so that it runs into its neighbours and
// the content.
constexpr float kTabOuter = 4.5f;
constexpr float kTabCorner = 5.0f;
constexpr float kTabFontHeight = 13.6f;
constexpr int kTabMinWidth = 60;
constexpr int kTabExtraWidth = 30;
constexpr float kTabMinScale = 0.7f;
constexpr float kBehindTabShadowAlpha = 0.15f;
constexpr juce::uint8 kTabEdgeGrey = 228;
constexpr float kHeaderFontHeight = 14.0f;
// These two equal the toolkit's sortedForwards and sortedBackwards column flags, which arrive in
// the flags of drawTableHeaderColumn; other values would hide the sort arrow.
constexpr int kSortedForwards = 0x20;
constexpr int kSortedBackwards = 0x40;
constexpr float kToolbarButtonCorner = 4.0f;

bool isSideways(juce::TabbedButtonBar::Orientation o) {
    return o == juce::TabbedButtonBar::TabsAtLeft || o == juce::TabbedButtonBar::TabsAtRight;
}

// Shared by getTabButtonBestWidth and drawTabButtonText: measuring with another font than the one
// drawn would squeeze or cut the titles.
juce::Font tabFont() {
    return juce::Font("Lucida Sans", kTabFontHeight, juce::Font::bold);
}

// Outlines a tab in the button's own coordinates, with its base towards the content. Left, right
// and bottom tabs are trapezoids whose flared base leaves the button by 4.5. A top tab is an
// upright body on a foot 2 high: at a width of 100 the body runs from 4.5 to 95.5 and the foot
// from -4.5 to 104.5.
juce::Path tabPolygon(juce::TabbedButtonBar::Orientation o, float w, float h) {
    const float v = static_cast<float>(kTabOverlap) + 0.5f;
    const float e = kTabOuter;
    juce::Path p;
    // Needs at least one point, since the first is read without a test; the path is closed back to
    // it.
    auto poly = [&p](std::initializer_list<juce::Point<float>> points) {
        p.startNewSubPath(*points.begin());
        for (auto it = points.begin() + 1; it != points.end(); ++it)
            p.lineTo(*it);
        p.closeSubPath();
    };
    switch (o) {
    case juce::TabbedButtonBar::TabsAtLeft:
        poly({{w, 0}, {0, v}, {0, h - v}, {w, h}, {w + e, h + e}, {w + e, -e}});
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        poly({{0, 0}, {w, v}, {w, h - v}, {0, h}, {-e, h + e}, {-e, -e}});
        break;
    case juce::TabbedButtonBar::TabsAtBottom:
        poly({{0, 0}, {v, h}, {w - v, h}, {w, 0}, {w + e, -e}, {-e, -e}});
        break;
    default:
        // Also serves any orientation not named above, that is, tabs at the top.
        poly({{-e, h + 0.5f},
              {w + e, h + 0.5f},
              {w + e, h - 1.5f},
              {w - v, h - 1.5f},
              {w - v, 0.5f},
              {v, 0.5f},
              {v, h - 1.5f},
              {-e, h - 1.5f}});
        break;
    }
    return p;
}

// Leaves its grey as the context's current colour, so later drawing must set its own.
void hline(juce::Graphics &g, juce::uint8 level, float x1, float x2, float y) {
    g.setColour(lookandfeel_grey(level));
    g.drawLine(x1, y, x2, y);
}

// Offsets count from the bounds of the path, flare included. On a top tab the left bound is -4.5,
// so x + 13 is 8.5, 4 inside the body's edge at 4.5, which keeps the highlight off the rounded
// corner. The dark line at b - 2 is drawn only at the two ends, leaving the middle open towards
// the content.
void drawFrontTabLines(juce::Graphics &g, juce::Rectangle<float> r, bool active) {
    const float x = r.getX(), y = r.getY(), right = r.getRight(), b = r.getBottom();
    hline(g, 251, x + 13, right - 13, y + 1);
    hline(g, 216, x + 8, right - 8, b - 1);
    hline(g, 220, x + 4, x + 8, b - 1);
    hline(g, 220, right - 8, right - 4, b - 1);
    hline(g, active ? 79 : 180, x + 1, x + 5, b - 2);
    hline(g, active ? 79 : 180, right - 5, right - 1, b - 2);
}

// Unlike on the front tab, the line at b - 2 runs nearly the full width and closes the tab off
// from the content.
void drawBackTabLines(juce::Graphics &g, juce::Rectangle<float> r, bool active) {
    const float x = r.getX(), y = r.getY(), right = r.getRight(), b = r.getBottom();
    hline(g, active ? 208 : 240, x + 13, right - 13, y + 1);
    hline(g, active ? 79 : 180, x + 4, right - 4, b - 2);
    hline(g, 228, x + 8, right - 8, b - 1);
}

// The fifth of the bar next to the content. For a top bar 200 by 32, h8 is 25 and the strip is 7
// high; taking the height as h - h8 makes it reach the edge despite the rounding down.
juce::Rectangle<int> shadowStrip(juce::TabbedButtonBar::Orientation o, int w, int h) {
    const int w8 = static_cast<int>(0.8 * w), h8 = static_cast<int>(0.8 * h);
    const int w2 = static_cast<int>(0.2 * w), h2 = static_cast<int>(0.2 * h);
    switch (o) {
    case juce::TabbedButtonBar::TabsAtBottom: return {0, 0, w, h2};
    case juce::TabbedButtonBar::TabsAtLeft: return {w8, 0, w - w8, h};
    case juce::TabbedButtonBar::TabsAtRight: return {0, 0, w2, h};
    default: return {0, h8, w, h - h8};
    }
}

} // namespace

void VekLookAndFeel::createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool,
                                          bool) {
    const juce::Path polygon =
        tabPolygon(button.getTabbedButtonBar().getOrientation(),
                   static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()));
    // Replaces whatever the path held. The toolkit rounds at most half of each side, so the foot
    // of a top tab, only 2 high, gets smaller corners than the body.
    path = polygon.createPathWithRoundedCorners(kTabCorner);
}

void VekLookAndFeel::fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g,
                                        const juce::Path &path, bool, bool) {
    const bool active = lookandfeel_windowisactive(button);
    const bool front = button.isFrontTab();
    const juce::Rectangle<float> r = path.getBounds();
    const float x = r.getX(), y = r.getY(), b = r.getBottom();
    // Back tabs are darker only while the window is active. In an inactive window front and back
    // share the same greys and differ only in where the gradient ends and in their lines.
    if (front || !active)
        g.setGradientFill(juce::ColourGradient(lookandfeel_grey(234), x, y, lookandfeel_grey(204),
                                               x, front ? b - 2.0f : b, false));
    else
        g.setGradientFill(
            juce::ColourGradient(lookandfeel_grey(200), x, y, lookandfeel_grey(165), x, b, false));
    g.fillPath(path);
    g.setColour(lookandfeel_grey(active ? 125 : 190));
    g.strokePath(path, juce::PathStrokeType(0.5f));
    if (front)
        drawFrontTabLines(g, r, active);
    else
        drawBackTabLines(g, r, active);
}

// Lays the title out flat in a box at the origin, as long as the tab and as deep as the bar, then
// moves it into place with one transform. That way a single layout serves all four orientations.
void VekLookAndFeel::drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool, bool) {
    const auto o = button.getTabbedButtonBar().getOrientation();
    const juce::Rectangle<int> area = isSideways(o)
                                          ? button.getLocalBounds().reduced(0, kTabOverlap)
                                          : button.getLocalBounds().reduced(kTabOverlap, 0);
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float length = static_cast<float>(isSideways(o) ? h : w);
    const float depth = static_cast<float>(isSideways(o) ? w : h);
    juce::Font font = tabFont();
    font.setUnderline(button.hasKeyboardFocus(false));
    juce::GlyphArrangement glyphs;
    // One line of text per 12 of depth, and at least one: a depth of 25 allows 2 lines, a depth of
    // 11 still 1. Long titles are squeezed to 0.7 of their width before they are cut.
    glyphs.addFittedText(font, button.getButtonText().trim(), 0.0f, 0.0f, length, depth,
                         juce::Justification::centredTop, std::max(1, static_cast<int>(depth) / 12),
                         kTabMinScale);
    // The glyphs start at the top of their box, so this offset centres one line: a height of 25
    // and a font of 13.6 give 5.
    const int yc = static_cast<int>(static_cast<float>(y) + static_cast<float>(h) / 2.0f -
                                    font.getHeight() / 2.0f);
    juce::AffineTransform place;
    // Left tabs read upwards and right tabs downwards. Turning about the origin swings the box to
    // negative y or negative x, and adding h or w brings it back over the button.
    if (o == juce::TabbedButtonBar::TabsAtLeft)
        place = juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                    .translated(static_cast<float>(x), static_cast<float>(yc + h));
    else if (o == juce::TabbedButtonBar::TabsAtRight)
        place = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                    .translated(static_cast<float>(x + w), static_cast<float>(yc));
    else
        place =
            juce::AffineTransform::translation(static_cast<float>(x), static_cast<float>(yc + 1));
    // The light copy must come first: the dark text, one pixel higher, then covers it and leaves a
    // pale edge below, an engraved look. The shift is added after the rotation, so it is upwards
    // on the screen for sideways tabs too.
    g.setColour(lookandfeel_grey(215));
    glyphs.draw(g, place);
    g.setColour(lookandfeel_windowisactive(button) ? juce::Colours::black : lookandfeel_grey(120));
    glyphs.draw(g, place.translated(0.0f, -1.0f));
}

int VekLookAndFeel::getTabButtonOverlap(int) {
    return kTabOverlap;
}

int VekLookAndFeel::getTabButtonSpaceAroundImage() {
    return kTabSpaceAroundImage;
}

// Text 40 wide asks for 40 + 8 + 30 = 78, and text 10 wide is raised from 48 to the minimum of 60.
// A tab titled just "?" keeps its 48. The title is trimmed here as it is in drawing, so stray
// spaces take no room.
int VekLookAndFeel::getTabButtonBestWidth(juce::TabBarButton &button, int) {
    const juce::String text = button.getButtonText().trim();
    const int width = tabFont().getStringWidth(text) + 2 * kTabOverlap + kTabExtraWidth;
    return text == "?" ? width : std::max(width, kTabMinWidth);
}

// The order matters: the fill needs the finished shape and would cover a text drawn before it.
void VekLookAndFeel::drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool over,
                                   bool down) {
    juce::Path shape;
    createTabButtonShape(button, shape, over, down);
    fillTabButtonShape(button, g, shape, over, down);
    drawTabButtonText(button, g, over, down);
}

// Shades the side of the bar that meets the content, then rules a line of one pixel along it. The
// toolkit paints this behind the front tab and over the others, so the front tab's base covers the
// line and looks joined to the content.
void VekLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar &bar, juce::Graphics &g,
                                                  int w, int h) {
    const auto o = bar.getOrientation();
    const juce::Rectangle<int> strip = shadowStrip(o, w, h);
    // Two pixels more on each side than the strip, so rounding leaves no unshaded gap; beyond the
    // gradient's end the colour is transparent and the extra shows nothing.
    const juce::Rectangle<float> area = strip.expanded(2).toFloat();
    const juce::Colour edge = juce::Colours::black.withAlpha(kBehindTabShadowAlpha);
    const juce::Colour inner = juce::Colours::transparentBlack;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    juce::ColourGradient shadow;
    // Each gradient begins at the content edge and fades out after a fifth of the bar, matching
    // shadowStrip. On a top bar 30 high it runs from y = 30 up to 24.
    switch (o) {
    case juce::TabbedButtonBar::TabsAtBottom:
        shadow = juce::ColourGradient(edge, 0, 0, inner, 0, 0.2f * fh, false);
        break;
    case juce::TabbedButtonBar::TabsAtLeft:
        shadow = juce::ColourGradient(edge, fw, 0, inner, 0.8f * fw, 0, false);
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        shadow = juce::ColourGradient(edge, 0, 0, inner, 0.2f * fw, 0, false);
        break;
    default: shadow = juce::ColourGradient(edge, 0, fh, inner, 0, 0.8f * fh, false); break;
    }
    g.setGradientFill(shadow);
    g.fillRect(area);
    g.setColour(lookandfeel_grey(kTabEdgeGrey));
    switch (o) {
    case juce::TabbedButtonBar::TabsAtBottom: g.fillRect(0, 0, w, 1); break;
    case juce::TabbedButtonBar::TabsAtLeft: g.fillRect(w - 1, 0, 1, h); break;
    case juce::TabbedButtonBar::TabsAtRight: g.fillRect(0, 0, 1, h); break;
    default: g.fillRect(0, h - 1, w, 1); break;
    }
}

// The qualified call takes the toolkit's ready-made button. The caller owns the result.
juce::Button *VekLookAndFeel::createTabBarExtrasButton() {
    return juce::LookAndFeel_V2::createTabBarExtrasButton();
}

void VekLookAndFeel::drawTableHeaderBackground(juce::Graphics &g,
                                               juce::TableHeaderComponent &header) {
    const int w = header.getWidth(), h = header.getHeight();
    g.fillAll(juce::Colours::white);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd4d4d4), 0.0f, static_cast<float>(h),
                                           juce::Colour(0xffededed), 0.0f, 0.0f, false));
    g.fillRect(0, 0, w, h);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(0, h - 1, w, 1);
    // Counts visible columns only, because getColumnPosition takes an index among those. The
    // separators stop at h - 1 so that their translucent black does not darken the bottom line a
    // second time where they meet.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, h - 1);
}

void VekLookAndFeel::drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &,
                                           const juce::String &name, int, int width, int height,
                                           bool over, bool down, int flags) {
    // Both tints are translucent, so the header's gradient stays visible beneath; pressed wins
    // over hovered and is stronger.
    if (down)
        g.fillAll(juce::Colour(0x8899aadd));
    else if (over)
        g.fillAll(juce::Colour(0x5599aadd));
    int right = width;
    // The arrow claims its room before the name is drawn. For a column 100 by 20, side is 6 and x
    // is 86.5, so right becomes 86 and the name gets 82 instead of 96. If both flags were set,
    // forwards would win.
    if (flags & (kSortedForwards | kSortedBackwards)) {
        const float h = static_cast<float>(height);
        const float side = 0.3f * h;
        const float x = static_cast<float>(width - 6) - 1.25f * side;
        const bool up = (flags & kSortedForwards) != 0;
        juce::Path triangle;
        // Ascending order points up: at a height of 20 the base lies at y = 12 and the tip at 8.
        if (up)
            triangle.addTriangle(x, 0.6f * h, x + side, 0.6f * h, x + side / 2.0f, 0.4f * h);
        else
            triangle.addTriangle(x, 0.4f * h, x + side, 0.4f * h, x + side / 2.0f, 0.6f * h);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.fillPath(triangle);
        right = static_cast<int>(x);
    }
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font("Arial", kHeaderFontHeight, juce::Font::bold));
    g.drawFittedText(name, 4, 0, right - 4, height, juce::Justification::centredLeft, 1, 0.7f);
}

void VekLookAndFeel::paintToolbarBackground(juce::Graphics &g, int width, int height,
                                            juce::Toolbar &toolbar) {
    lookandfeel_fillbargradient(g, width, height, toolbar.isVertical(),
                                lookandfeel_windowisactive(toolbar));
}

// Draws only an outline, the same for hovered and pressed; an idle button shows the bare toolbar.
void VekLookAndFeel::paintToolbarButtonBackground(juce::Graphics &g, int width, int height,
                                                  bool over, bool down,
                                                  juce::ToolbarItemComponent &) {
    if (!over && !down) return;
    g.setColour(juce::Colours::white);
    // The line is 2 thick and centred on its path, so an inset of 1.5 keeps it whole: on a button
    // 30 wide it spans 0.5 to 29.5.
    g.drawRoundedRectangle(1.5f, 1.5f, static_cast<float>(width) - 3.0f,
                           static_cast<float>(height) - 3.0f, kToolbarButtonCorner, 2.0f);
}
