// veklookandfeel.h: the program's look and feel, on the toolkit's old-school one. Popup menus
// size their rows by its item height factor and draw their tick and icon column as wide as its
// left border (as wide as a row is high when the border is 0).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VekLookAndFeel : public juce::LookAndFeel_V1 {
  public:
    VekLookAndFeel();
    ~VekLookAndFeel() override;

    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator,
                                   int standardMenuItemHeight, int &idealWidth,
                                   int &idealHeight) override;
    void drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String &text, const juce::String &shortcutKeyText,
                           const juce::Drawable *icon,
                           const juce::Colour *textColourToUse) override;

    double itemHeightFactor = 1.5; // row height as a multiple of the font height
    double leftBorder = 0.0;       // width of the tick and icon column; 0: the row's height
    bool menuBarStyle = false;     // menu backgrounds painted as a bar

  private:
    int tickColumnWidth(int rowHeight) const;
};
