// veklookandfeel.h: the program's look and feel, on the toolkit's old-school one: grey flat bars,
// thin translucent outlines, tabs, table headers, tooltips and scroll bars that are either classic
// or dynamic (thin, translucent, shown only while the user scrolls). Popup menus size their rows
// by its item height factor and draw their tick and icon column as wide as its left border (as
// wide as a row is high when the border is 0).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

class VekLookAndFeel : public juce::LookAndFeel_V1 {
  public:
    VekLookAndFeel();
    ~VekLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;
    // The family of the default sans-serif font: the font map's name for "Tahoma" when the system
    // has that family, else empty (the toolkit's default). Chosen once, when first asked, after
    // the installed fonts are listed (it waits for them).
    const juce::String &sansSerifFamily();

    void drawButtonBackground(juce::Graphics &g, juce::Button &button,
                              const juce::Colour &backgroundColour, bool over, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton &button, int buttonHeight) override;
    void drawButtonText(juce::Graphics &g, juce::TextButton &button, bool over, bool down) override;

    void drawScrollbarButton(juce::Graphics &g, juce::ScrollBar &bar, int width, int height,
                             int direction, bool vertical, bool over, bool down) override;
    void drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height,
                       bool vertical, int thumbStart, int thumbSize, bool over, bool down) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize(juce::ScrollBar &bar) override;
    // True when the preference "setscrollbarmode" is 0 ("Dynamically").
    virtual bool areScrollbarsDynamic();
    // The square where a vertical and a horizontal scroll bar meet.
    virtual void drawScrollbarCorner(juce::Graphics &g, int x, int y, int width, int height);

    void drawPopupMenuBackground(juce::Graphics &g, int width, int height) override;
    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator,
                                   int standardMenuItemHeight, int &idealWidth,
                                   int &idealHeight) override;
    void drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String &text, const juce::String &shortcutKeyText,
                           const juce::Drawable *icon,
                           const juce::Colour *textColourToUse) override;
    // Reports a highlighted item to the windows (the hint of its command), then draws it.
    void drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area,
                                      bool isHighlighted, const juce::PopupMenu::Item &item,
                                      const juce::PopupMenu::Options &options) override;
    juce::Font getPopupMenuFont() override;
    int getMenuWindowFlags() override;
    // A menu's window, just put on the desktop: the frame pump watches it from its first frame.
    void preparePopupMenuWindow(juce::Component &window) override;

    juce::Label *createSliderTextBox(juce::Slider &slider) override;

    // No cursor while the pointer is hidden (jmouse_setcursorvisible), else the component's own.
    juce::MouseCursor getMouseCursorFor(juce::Component &component) override;

    // The tooltip's laid-out size, 8 wider and 4 higher than its text.
    juce::Rectangle<int> getTooltipSize(const juce::String &text);
    juce::Rectangle<int> getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) override;

    void drawResizableWindowBorder(juce::Graphics &g, int w, int h,
                                   const juce::BorderSize<int> &border,
                                   juce::ResizableWindow &window) override;

    void createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool over,
                              bool down) override;
    void fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path,
                            bool over, bool down) override;
    void drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool over,
                           bool down) override;
    int getTabButtonOverlap(int tabDepth) override;
    int getTabButtonSpaceAroundImage() override;
    int getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth) override;
    void drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool over,
                       bool down) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar &bar, juce::Graphics &g, int w,
                                      int h) override;
    juce::Button *createTabBarExtrasButton() override;

    void drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) override;
    void drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &header,
                               const juce::String &name, int columnId, int width, int height,
                               bool over, bool down, int flags) override;

    void paintToolbarBackground(juce::Graphics &g, int width, int height,
                                juce::Toolbar &toolbar) override;
    void paintToolbarButtonBackground(juce::Graphics &g, int width, int height, bool over,
                                      bool down, juce::ToolbarItemComponent &item) override;

    double itemHeightFactor = 1.5; // row height as a multiple of the font height
    double leftBorder = 0.0;       // width of the tick and icon column; 0: the row's height
    bool menuBarStyle = false;     // menu backgrounds painted as a bar

  private:
    int tickColumnWidth(int rowHeight) const;

    std::once_flag sansChosen;
    juce::String sansFamily;
};

// Makes the program's one look and feel the toolkit's default and answers it, without listing the
// installed fonts: its sans-serif family is chosen when the first typeface is made. Uninstalling
// restores the toolkit's own look with that sans-serif and deletes the program's; components
// holding it fall back to the default.
VekLookAndFeel &lookandfeel_install();
void lookandfeel_uninstall();

// What any look and feel answers for the two scroll-bar operations: the program's look and feel
// its own; another look and feel classic bars and no corner.
bool lookandfeel_arescrollbarsdynamic(juce::LookAndFeel &look);
void lookandfeel_drawscrollbarcorner(juce::LookAndFeel &look, juce::Graphics &g, int x, int y,
                                     int width, int height);

// The rounded rectangle of the buttons: a quarter circle of radius cornerSize at each corner
// whose flag is set, a square corner at each other.
juce::Path lookandfeel_roundedrectangle(float x, float y, float w, float h, float cornerSize,
                                        bool topLeft, bool topRight, bool bottomLeft,
                                        bool bottomRight);
