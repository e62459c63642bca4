// look and feel bars: the backgrounds of bars and the rows and items of lists.
#include "graphics/lookandfeel.h"

namespace {

// Paints bars and list rows straight into the context it is given and keeps no state of its own.
// The two bar fills share one pair of greys, and rows and items share their text colours. A list
// row paints its background first, then the triangle and the texts over it. The context's colour,
// fill and font are left changed afterwards.
constexpr juce::uint32 kBarEdge = 0x4c000000;
constexpr juce::uint8 kActiveBarGrey = 202;
constexpr juce::uint8 kInactiveBarGrey = 232;
constexpr juce::uint8 kRowLineGrey = 153;
constexpr juce::uint8 kRowTextGrey = 60;
// Clears the triangle, whose right edge reaches 18.
constexpr int kTriangleTextX = 23;
constexpr int kPlainTextX = 4;
constexpr int kRightTextGap = 5;
constexpr int kItemIconX = 12;
constexpr int kItemIconY = 4;
constexpr int kItemTextX = 36;

juce::Colour barGrey(bool active) {
    return lookandfeel_grey(active ? kActiveBarGrey : kInactiveBarGrey);
}

juce::Colour rowTextColour(bool selected) {
    return selected ? juce::Colours::white : lookandfeel_grey(kRowTextGrey);
}

// darker(0.4f) divides the channels by 1.4, so 236 becomes about 168.
juce::Colour maybeDarker(juce::Colour c, bool darken) {
    return darken ? c.darker(0.4f) : c;
}

// m is the middle of the row. An open triangle points down with its tip at m + 4, a closed one
// points right with its tip at (17, m).
juce::Path rowTriangle(float m, bool open) {
    juce::Path p;
    if (open)
        p.addTriangle(9.0f, m - 4.0f, 13.5f, m + 4.0f, 18.0f, m - 4.0f);
    else
        p.addTriangle(10.0f, m - 4.5f, 17.0f, m, 10.0f, m + 4.5f);
    return p;
}

} // namespace

juce::Colour lookandfeel_grey(juce::uint8 level) {
    return juce::Colour(level, level, level);
}

bool lookandfeel_windowisactive(const juce::Component &c) {
    const juce::Component *top = c.getTopLevelComponent();
    // A component without a window has no peer, so the peer is tested before it is asked for the
    // focus.
    return top && top->isOnDesktop() && top->getPeer() && top->getPeer()->isFocused();
}

void lookandfeel_fillbarbackground(juce::Graphics &g, int width, int height, bool active) {
    g.fillAll(barGrey(active));
    // Black with alpha 0x4c, 76 of 255, so the edge darkens whichever grey lies under it.
    g.setColour(juce::Colour(kBarEdge));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Both strips are half a unit high: at a height of 24 they cover 0.5 to 1 and 23.5 to 24.
    g.fillRect(juce::Rectangle<float>(0.5f, 0.5f, w - 1.0f, 0.5f));
    g.fillRect(juce::Rectangle<float>(0.5f, h - 0.5f, w - 1.0f, 0.5f));
}

void lookandfeel_fillbargradient(juce::Graphics &g, int width, int height, bool vertical,
                                 bool active) {
    const juce::Colour c1 = barGrey(active);
    // Active bars run from 202 to about 161, inactive ones from 232 to about 210.
    const juce::Colour c2 = c1.darker(active ? 0.25f : 0.1f);
    const float endx = vertical ? static_cast<float>(width - 1) : 0.0f;
    const float endy = vertical ? 0.0f : static_cast<float>(height - 1);
    g.setGradientFill(juce::ColourGradient(c1, 0.0f, 0.0f, c2, endx, endy, false));
    // Fills the whole clip region, not just width by height, so the context must be clipped to the
    // bar.
    g.fillAll();
}

void lookandfeel_drawlistrowbackground(juce::Graphics &g, int width, int height, bool darken,
                                       bool bottomLine) {
    juce::ColourGradient gradient(maybeDarker(juce::Colour(236, 237, 250), darken), 0.0f, 0.0f,
                                  maybeDarker(juce::Colour(189, 192, 212), darken), 0.0f,
                                  static_cast<float>(height - 1), false);
    // Two stops this close make a visible step at mid height instead of a smooth blend.
    gradient.addColour(0.5, maybeDarker(juce::Colour(225, 228, 243), darken));
    gradient.addColour(0.51, maybeDarker(juce::Colour(219, 221, 239), darken));
    g.setGradientFill(gradient);
    g.fillAll();
    g.setColour(maybeDarker(lookandfeel_grey(kRowLineGrey), darken));
    g.fillRect(0, 0, width, 1);
    if (bottomLine) g.fillRect(0, height - 1, width, 1);
}

void lookandfeel_drawlistrow(juce::Graphics &g, int width, int height, bool selected,
                             const juce::String &text, bool hasTriangle, bool open,
                             const juce::String &rightText, bool bottomLine,
                             const juce::Font &font) {
    lookandfeel_drawlistrowbackground(g, width, height, selected, bottomLine);
    g.setColour(rowTextColour(selected));
    if (hasTriangle) g.fillPath(rowTriangle(static_cast<float>(height / 2), open));
    const int x0 = hasTriangle ? kTriangleTextX : kPlainTextX;
    g.setFont(font);
    g.drawText(text, x0, 0, width - x0, height, juce::Justification::centredLeft, true);
    if (!open || rightText.isEmpty()) return;
    const int rx = width - font.getStringWidth(rightText) - kRightTextGap;
    // At width 200 a right text 40 wide starts at 155. After a triangle, a text 120 wide ends at
    // 143 and leaves room; one 140 wide ends at 163, and the right text is dropped.
    if (rx > x0 + font.getStringWidth(text))
        g.drawText(rightText, rx, 0, width - rx, height, juce::Justification::centredLeft, true);
}

void lookandfeel_drawlistitem(const juce::Image &icon, juce::Graphics &g, int width, int height,
                              bool selected, bool alternate, const juce::String &title,
                              const juce::String &description, const juce::Font &font) {
    // Selection wins over the alternate shade.
    const juce::Colour back = selected    ? juce::Colour(70, 136, 197)
                              : alternate ? juce::Colours::white
                                          : juce::Colour(243, 246, 249);
    g.setColour(back);
    g.fillRect(0, 0, width, height);
    if (icon.isValid()) g.drawImageAt(icon, kItemIconX, kItemIconY);
    g.setColour(rowTextColour(selected));
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(title, kItemTextX, 0, width - kItemTextX, height, juce::Justification::centredLeft,
               true);
    if (description.isEmpty()) return;
    // Measured in the bold font the title was drawn with; the plain font would put the description
    // in the wrong place.
    const int x = kItemTextX + bold.getStringWidth(title);
    g.setFont(font);
    g.drawText(" - " + description, x, 0, width - x, height, juce::Justification::centredLeft,
               true);
}
