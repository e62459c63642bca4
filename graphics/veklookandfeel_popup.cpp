// look and feel popup rows: the sizes and drawing of popup-menu items.
#include "graphics/veklookandfeel.h"

#include "graphics/sysmenu.h"

namespace {

// Separators report this width whatever the other rows need, so a divider does not widen a menu
// whose text rows are broader.
constexpr int kSeparatorWidth = 50;
constexpr int kSeparatorHeightWithoutStandard = 10;
constexpr double kStandardHeightToFont = 1.5; // a standard row holds a font this much smaller

} // namespace

// Answers the size of one row. A positive standard height is binding and the font is shrunk to fit
// it; otherwise the font decides the height. With a standard height of 24 the font may be at most
// 24 / 1.5 = 16 high; without one, a font 14 high and the default factor 1.5 give a row of 21.
void VekLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator,
                                               int standardMenuItemHeight, int &idealWidth,
                                               int &idealHeight) {
    if (isSeparator) {
        // With a standard height of 24 a separator is 12 high; with none it is 10.
        idealWidth = kSeparatorWidth;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2
                                                 : kSeparatorHeightWithoutStandard;
        return;
    }
    juce::Font font(getPopupMenuFont());
    if (standardMenuItemHeight > 0) {
        const float limit = static_cast<float>(standardMenuItemHeight / kStandardHeightToFont);
        if (font.getHeight() > limit) font.setHeight(limit);
        idealHeight = standardMenuItemHeight;
    } else {
        idealHeight = juce::roundToInt(font.getHeight() * itemHeightFactor);
    }
    // Room for the tick column is reserved on both sides of the text. Without a border the row
    // height stands in, the same rule as in tickColumnWidth: text 100 wide in a row 21 high asks
    // for 142.
    const double border = leftBorder > 0.0 ? leftBorder : idealHeight;
    idealWidth = font.getStringWidth(text) + static_cast<int>(2.0 * border);
}

void VekLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics &g,
                                                  const juce::Rectangle<int> &area,
                                                  bool isHighlighted,
                                                  const juce::PopupMenu::Item &item,
                                                  const juce::PopupMenu::Options &options) {
    // This runs on painting, so the same command may be reported again on each repaint and the
    // hook must tolerate repeats. Submenu parents, separators and items with id 0 are not
    // reported; a disabled item is. The hook may be unset, hence the test.
    if (isHighlighted && item.itemID != 0 && !item.subMenu && !item.isSeparator)
        if (auto *hint = sysmenu_windowhooks().itemhighlighted) hint(item.itemID);
    // The toolkit's version unpacks the item and calls the virtual drawPopupMenuItem, which brings
    // the row back to the override below.
    juce::LookAndFeel_V1::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

void VekLookAndFeel::drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area,
                                       bool isSeparator, bool isActive, bool isHighlighted,
                                       bool isTicked, bool hasSubMenu, const juce::String &text,
                                       const juce::String &shortcutKeyText,
                                       const juce::Drawable *icon,
                                       const juce::Colour *textColourToUse) {
    if (isSeparator) {
        juce::LookAndFeel_V1::drawPopupMenuItem(g, area, true, isActive, isHighlighted, isTicked,
                                                hasSubMenu, text, shortcutKeyText, icon,
                                                textColourToUse);
        return;
    }
    // A colour given by the caller replaces the theme's, but the highlight colour replaces both,
    // so highlighted text stays readable on its background.
    juce::Colour textColour =
        textColourToUse ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    juce::Rectangle<int> r = area.reduced(1);
    if (isHighlighted) {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        textColour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    // Set once for the tick, the arrow and the texts, so a disabled row fades them all to 0.3 of
    // their opacity. The icon is drawn with its own opacity of 1 and does not fade.
    g.setColour(isActive ? textColour : textColour.withMultipliedAlpha(0.3f));
    juce::Font font(getPopupMenuFont());
    // The limit comes from the full row, not from the rectangle reduced above: a row 26 high
    // allows a font of 20.
    const float maxFontHeight = static_cast<float>(area.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight) font.setHeight(maxFontHeight);
    g.setFont(font);

    // Taking the column off r moves the start of the text too. A row 22 high with no border gives
    // up 22 on the left, and the tick or icon gets 16 by 14 of it.
    const auto column = r.removeFromLeft(tickColumnWidth(area.getHeight())).reduced(3).toFloat();
    // An icon takes the place of the tick, so a ticked item with an icon shows no tick. The
    // placement only shrinks icons; small ones keep their size.
    if (icon) {
        icon->drawWithin(
            g, column,
            juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    } else if (isTicked) {
        const juce::Path tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(column, true));
    }
    if (hasSubMenu) {
        // The arrow's strip is cut from r before the text is drawn, so the text ends left of it.
        // An ascent of 15 gives a strip 9 wide holding a triangle 9 high and 5.4 wide.
        const float arrowH = 0.6f * font.getAscent();
        const float x = static_cast<float>(r.removeFromRight(static_cast<int>(arrowH)).getX());
        const float halfH = static_cast<float>(r.getCentreY());
        juce::Path arrow;
        arrow.addTriangle(x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f,
                          halfH);
        g.fillPath(arrow);
    }
    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
}

// Must follow the same rule as the border in getIdealPopupMenuItemSize, or the reserved width and
// the drawn column drift apart.
int VekLookAndFeel::tickColumnWidth(int rowHeight) const {
    return leftBorder > 0.0 ? static_cast<int>(leftBorder) : rowHeight;
}
