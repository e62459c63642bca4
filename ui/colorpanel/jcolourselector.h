// jcolourselector.h: the colour-picking component: a saturation-brightness square with a hue
// strip, red, green, blue and alpha sliders whose numbers show as 0-255, 0-1 or hexadecimal, a
// preview that drags as a colour, buttons for the number format and the swatches, and (in
// ColourSelectorWithSwatches) the program's 56 shared swatches.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Number formats of the sliders.
enum : int { COLOURMODE_BYTE = 1, COLOURMODE_UNIT = 2, COLOURMODE_HEX = 3 };

// The slider text of a byte value v in the mode: "%d", "%.2f" of v / 255, "%X"; else empty.
juce::String jcolourselector_valuetext(int mode, int v);
// The byte value of a slider text in the mode, clamped to 0..255 (0..1 times 255 for mode 2);
// 0 for another mode.
double jcolourselector_textvalue(int mode, const juce::String &text);

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        private juce::Slider::Listener,
                        private juce::Button::Listener {
  public:
    enum Flags : int {
        showAlpha = 1,
        showPreview = 2,
        showSliders = 4,
        showColourSpace = 8,
        showButtons = 16
    };
    static constexpr int kEdge = 4;
    static constexpr int kSwatchHeight = 18;
    static constexpr int kSwatchRow = 22;
    static constexpr int kSwatchColumns = 8;

    explicit JColourSelector(int flags = showAlpha | showPreview | showSliders | showColourSpace |
                                         showButtons);
    ~JColourSelector() override;

    // The colour, opaque unless alpha shows.
    juce::Colour getCurrentColour() const;
    // Takes a different colour; quiet: the update sends no change message.
    void setCurrentColour(juce::Colour c, bool quiet);
    // Takes hue, saturation and brightness (from the colour space and the hue strip).
    void setHSB(float h, float s, float b);
    float getHue() const { return hue; }
    float getSaturation() const { return saturation; }
    float getBrightness() const { return brightness; }
    int getDisplayMode() const { return displayMode; }
    void setEmbedded(bool e) { embedded = e; }
    bool isStoreArmed() const { return storeArmed; }
    // A swatch was clicked: stores the colour into it when store is armed, else takes its colour.
    void swatchClicked(int index);
    juce::Slider *getSlider(int i) const;
    juce::Button *getButton(int id) const;
    juce::Component *getSwatch(int i) const;
    juce::Component *getColourSpace() const;
    juce::Component *getHueStrip() const;
    juce::Component *getPreview() const;

    virtual int getNumSwatches() const;
    virtual juce::Colour getSwatchColour(int index) const;
    virtual void setSwatchColour(int index, juce::Colour c);

    void resized() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    bool keyPressed(const juce::KeyPress &key) override;

  private:
    class Slider;
    class Button;
    class ColourSpace;
    class HueStrip;
    class Preview;
    class Swatch;

    void sliderValueChanged(juce::Slider *s) override;
    void buttonClicked(juce::Button *b) override;
    void update();
    void layoutSwatches(int y);
    void chooseMode(int id);
    void loadSwatches();
    void saveSwatches();

    juce::Colour colour = juce::Colours::white;
    float hue = 0, saturation = 0, brightness = 1;
    std::unique_ptr<Slider> sliders[4];
    std::unique_ptr<Button> buttons[6];
    std::unique_ptr<ColourSpace> colourSpace;
    std::unique_ptr<HueStrip> hueStrip;
    std::unique_ptr<Preview> preview;
    std::vector<std::unique_ptr<Swatch>> swatches;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Point<int> dragOrigin;
    int flags;
    int topSpace = 0;
    int displayMode;
    bool storeArmed = false;
    bool embedded = false;
    bool quiet = false;
    bool updating = false; // the sliders are being set from the colour
};

// The selector of the colour panel: opaque, 300 x 420, with the 56 shared swatches.
class ColourSelectorWithSwatches : public JColourSelector {
  public:
    ColourSelectorWithSwatches();
    int getNumSwatches() const override;
    juce::Colour getSwatchColour(int index) const override;
    void setSwatchColour(int index, juce::Colour c) override;
};
