// fontpanelwindow.h: the font panel's floating window: the font families of this machine, a
// size box and a style box, each choice written into the application object's "fontpanelfont..."
// attributes, which the panel applies to its targets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "ui/fontpanel/fontpanel.h"

class FontPanelWindow : public juce::DocumentWindow,
                        private juce::ListBoxModel,
                        private juce::ComboBox::Listener {
  public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 360;
    static constexpr double kSizeTolerance = 0.05;

    FontPanelWindow();
    ~FontPanelWindow() override;
    // Shows the font (nothing selected where the targets differ, no size without targets); the
    // list holds only the fixed-pitch families while the targets want them.
    void showFont(const FontPanelCommon &font);
    const std::vector<std::string> &getFamilies() const { return families; }
    juce::ListBox &getList() { return list; }
    juce::ComboBox &getSizeBox() { return sizeBox; }
    juce::ComboBox &getStyleBox() { return styleBox; }
    // The choices as the user makes them (also what the controls call); a size within the
    // tolerance of the targets' shared size changes nothing.
    void chooseName(const juce::String &name);
    void chooseSize(const juce::String &text);
    void chooseFace(t_atom_long face);
    void closeButtonPressed() override;
    void moved() override;

  private:
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height,
                          bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void comboBoxChanged(juce::ComboBox *box) override;
    void fillFamilies(bool fixedwidth);

    juce::Component content;
    juce::ListBox list;
    juce::ComboBox sizeBox;
    juce::ComboBox styleBox;
    std::vector<std::string> families;
    bool fixedwidth = false;
    bool showing = false;  // the controls are being set from the targets
    FontPanelCommon shown; // the targets' font as last shown
};

// Shows the window (made on first use) in front without taking the focus; closes it.
void fontpanelwindow_show();
void fontpanelwindow_hide();
// The text of a size: "%f" without trailing zeros and point.
std::string fontpanelwindow_sizetext(double size);
