// colour selector: the saturation-brightness square, the hue strip, the channel sliders with
// their number formats, the preview, the format and swatch buttons and the swatches, laid out
// in one component that reports each change to its listeners.
#include "ui/colorpanel/jcolourselector.h"

#include <algorithm>
#include <cmath>

#include "patcher/jdrag.h"
#include "ui/colorpanel/colorpanel.h"
#include "ui/ui_init.h"
#include "vek_path.h"

namespace {

// Shows one colour through several controls and keeps them in step. The colour is held both as RGB
// and as hue, saturation and brightness: the square and the strip change the second form, sliders
// and swatches the first. Both routes end in update(), which refreshes the controls and then tells
// the listeners unless a one-shot quiet flag is set. Layout flags decide which parts are visible,
// and resized() stacks them from top to bottom. A subclass supplies the swatches by overriding
// three virtual methods, here backed by the shared set of 56.
constexpr int kInnerEdge = 7; // of the colour space and the hue strip
// Twice the inner edge, so a marker's centre lies exactly on the value it marks. With saturation 0
// its left side is at 0 and its centre at 7, where along() also gives 0.
constexpr int kMarker = 14;
constexpr int kHueWidth = 50;
constexpr float kHueShare = 0.15f;
// Both come to 22 pixels a slider: 66 for three and 88 for four.
constexpr int kSliderSpace = 66, kSliderSpaceAlpha = 88;
constexpr float kSliderShare = 0.3f;
constexpr int kButtonHeight = 20;
constexpr int kPreviewSpace = 30;
constexpr float kPreviewShare = 0.2f;
constexpr int kLabelGap = 8;
constexpr float kBackgroundGrey = 0.9f;
constexpr int kPreviewCheck = 10, kSwatchCheck = 6;
constexpr int kDragImage = 16;
constexpr float kDragAlpha = 0.9f;
const juce::Colour kCheckGrey(221, 221, 221);
const char *const kSliderNames[4] = {"red", "green", "blue", "alpha"};

struct ButtonSpec {
    const char *text;
    int x; // from the left (positive) or the right edge (negative), past 2 edges
    int width;
    bool toggles;
};
// The position plus one is the button's id, and for the first three also the display mode, so the
// order matters. Negative positions count from the right: "store" covers -150 to -103 and "load"
// begins at -100, a gap of 3.
const ButtonSpec kButtons[6] = {{"0-255", 0, 47, true},    {"0-1", 50, 37, true},
                                {"hex", 90, 37, true},     {"store", -150, 47, true},
                                {"load", -100, 47, false}, {"save", -50, 47, false}};

int g_lastmode = COLOURMODE_UNIT; // the mode last chosen in any selector

float unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The position's share of the length inside the inner edges, clamped.
float along(int at, int length) {
    const int span = length - 2 * kInnerEdge;
    // With a length of 214 the span is 200, so position 107 gives 0.5, and anything at or before 7
    // gives 0. A length of 14 or less has no span and gives 0 instead of dividing by it.
    return span > 0 ? unit(static_cast<float>(at - kInnerEdge) / static_cast<float>(span)) : 0.0f;
}

// Lays the colour over a white and grey checkerboard so that its transparency can be seen. With a
// side of 10, even rows have grey squares at 0, 20, 40 and odd rows at 10, 30, 50.
void paint_checks(juce::Graphics &g, juce::Rectangle<int> area, int side, juce::Colour c) {
    g.setColour(juce::Colours::white);
    g.fillRect(area);
    g.setColour(kCheckGrey);
    for (int y = area.getY(), row = 0; y < area.getBottom(); y += side, ++row)
        for (int x = area.getX() + (row % 2) * side; x < area.getRight(); x += 2 * side)
            g.fillRect(juce::Rectangle<int>(x, y, side, side).getIntersection(area));
    g.setColour(c);
    g.fillRect(area);
}

} // namespace

// Turns a channel of 0 to 255 into slider text: 128 reads "128", "0.50" or "80" depending on the
// mode.
juce::String jcolourselector_valuetext(int mode, int v) {
    switch (mode) {
    case COLOURMODE_BYTE: return juce::String(v);
    case COLOURMODE_UNIT: return juce::String::formatted("%.2f", v / 255.0);
    case COLOURMODE_HEX: return juce::String::toHexString(v).toUpperCase();
    default: return {};
    }
}

// The way back from typed text, limited to the channel's range. In unit mode "0.5" gives 127.5,
// which the slider's step of 1 turns into a whole number; in hex "1FF" is 511 and is held at 255.
double jcolourselector_textvalue(int mode, const juce::String &text) {
    const juce::String t = text.trim();
    switch (mode) {
    case COLOURMODE_BYTE: return std::clamp(t.getIntValue(), 0, 255);
    case COLOURMODE_UNIT: return std::clamp(t.getDoubleValue(), 0.0, 1.0) * 255;
    case COLOURMODE_HEX: return std::clamp(t.getHexValue32(), 0, 255);
    default: return 0;
    }
}

// Reads the display mode from its owner each time text is needed, so a change of mode requires
// only updateText() and leaves the value alone.
class JColourSelector::Slider : public juce::Slider {
  public:
    Slider(const juce::String &name, JColourSelector &o) : juce::Slider(name), owner(o) {
        setRange(0, 255, 1);
        setSliderStyle(juce::Slider::LinearBar);
    }
    juce::String getTextFromValue(double v) override {
        return jcolourselector_valuetext(owner.displayMode, juce::roundToInt(v));
    }
    double getValueFromText(const juce::String &text) override {
        return jcolourselector_textvalue(owner.displayMode, text);
    }

  private:
    JColourSelector &owner;
};

class JColourSelector::Button : public juce::TextButton {
  public:
    Button(const juce::String &label, int i) : juce::TextButton(label), id(i) {}
    // Numbered from 1 to 6, one more than the index in the buttons array.
    const int id;
};

// Saturation runs from left to right and brightness from bottom to top, at the owner's current
// hue.
class JColourSelector::ColourSpace : public juce::Component {
  public:
    explicit ColourSpace(JColourSelector &o) : owner(o) {
        setMouseCursor(juce::MouseCursor::CrosshairCursor);
        // The marker lets clicks through, so pressing on it still reaches the square underneath.
        marker.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(marker);
    }
    void paint(juce::Graphics &g) override {
        const float h = owner.hue;
        // Drawn in blocks of 2 by 2 pixels, which needs a quarter of the fills of a pixel-by-pixel
        // loop.
        for (int y = kInnerEdge; y < getHeight() - kInnerEdge; y += 2)
            for (int x = kInnerEdge; x < getWidth() - kInnerEdge; x += 2) {
                g.setColour(
                    juce::Colour(h, along(x, getWidth()), 1.0f - along(y, getHeight()), 1.0f));
                g.fillRect(x, y, 2, 2);
            }
    }
    // A press is handled as a drag of no distance, so a single click already picks a colour.
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override {
        const float s = along(e.x, getWidth()), b = 1.0f - along(e.y, getHeight());
        // Drags that do not change the value, such as those beyond the edge, are dropped here so
        // that listeners get no repeated messages.
        if (s != owner.saturation || b != owner.brightness) owner.setHSB(owner.hue, s, b);
    }
    // The inverse of along(). At a width of 214 and saturation 0.5 the marker starts at 100, and
    // its centre is at 107.
    void placeMarker() {
        marker.setBounds(
            juce::roundToInt(owner.saturation * static_cast<float>(getWidth() - kMarker)),
            juce::roundToInt((1 - owner.brightness) * static_cast<float>(getHeight() - kMarker)),
            kMarker, kMarker);
    }
    void resized() override { placeMarker(); }
    // The hue for which the last repaint was asked. Hues lie in 0..1, so -1 makes the first
    // update() repaint the square.
    float paintedHue = -1;

  private:
    struct Marker : juce::Component {
        void paint(juce::Graphics &g) override {
            const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
            // A dark ring with a light one inside it keeps the marker visible on both bright and
            // dark colours.
            g.setColour(juce::Colour::greyLevel(0.1f));
            g.drawEllipse(1, 1, w - 2, h - 2, 1);
            g.setColour(juce::Colour::greyLevel(0.9f));
            g.drawEllipse(2, 2, w - 4, h - 4, 1);
        }
    };
    JColourSelector &owner;
    Marker marker;
};

// Hue runs from 0 at the top to 1 at the bottom. Both ends are the same red, but the hue is kept
// as 1 at the bottom, so the marker does not jump back to the top.
class JColourSelector::HueStrip : public juce::Component {
  public:
    explicit HueStrip(JColourSelector &o) : owner(o) {
        marker.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(marker);
    }
    void paint(juce::Graphics &g) override {
        for (int y = kInnerEdge; y < getHeight() - kInnerEdge; ++y) {
            g.setColour(juce::Colour(along(y, getHeight()), 1.0f, 1.0f, 1.0f));
            g.fillRect(kInnerEdge, y, getWidth() - 2 * kInnerEdge, 1);
        }
    }
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override {
        const float h = along(e.y, getHeight());
        if (h != owner.hue) owner.setHSB(h, owner.saturation, owner.brightness);
    }
    void placeMarker() {
        marker.setBounds(0, juce::roundToInt(owner.hue * static_cast<float>(getHeight() - kMarker)),
                         getWidth(), kMarker);
    }
    void resized() override { placeMarker(); }

  private:
    struct Marker : juce::Component {
        void paint(juce::Graphics &g) override {
            const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
            juce::Path p;
            // Two triangles point inward from the sides and leave the middle of the strip
            // uncovered at the chosen hue.
            p.addTriangle(1, 1, 0.3f * w, 0.5f * h, 1, h - 1);
            p.addTriangle(w - 1, 1, 0.7f * w, 0.5f * h, w - 1, h - 1);
            g.setColour(juce::Colours::white.withAlpha(0.75f));
            g.fillPath(p);
            g.setColour(juce::Colours::black.withAlpha(0.75f));
            g.strokePath(p, juce::PathStrokeType(1.2f));
        }
    };
    JColourSelector &owner;
    Marker marker;
};

class JColourSelector::Preview : public juce::Component {
  public:
    explicit Preview(JColourSelector &o) : owner(o) {}
    void paint(juce::Graphics &g) override {
        paint_checks(g, getLocalBounds(), kPreviewCheck, owner.getCurrentColour());
    }
    void mouseDrag(const juce::MouseEvent &e) override {
        auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
        // Drag events keep arriving during a drag, so one already under way must not be started
        // again; without a container there is nothing to carry it.
        if (!container || container->isDragAndDropActive()) return;
        const juce::Colour c = owner.getCurrentColour();
        juce::Image image(juce::Image::ARGB, kDragImage, kDragImage, true);
        {
            juce::Graphics g(image);
            g.fillAll(c);
            g.setColour(juce::Colours::black);
            g.drawRect(0, 0, kDragImage, kDragImage, 1);
        }
        image.multiplyAllAlphas(kDragAlpha);
        // The colour travels as a string of its four float channels, which is the description a
        // drop target receives.
        const char *text = jdrag_colordragstring(c.getFloatRed(), c.getFloatGreen(),
                                                 c.getFloatBlue(), c.getFloatAlpha());
        const juce::Point<int> offset = e.getMouseDownPosition();
        container->startDragging(juce::String::fromUTF8(text ? text : ""), this,
                                 juce::ScaledImage(image), false, &offset);
    }

  private:
    JColourSelector &owner;
};

class JColourSelector::Swatch : public juce::Component {
  public:
    Swatch(JColourSelector &o, int i) : owner(o), index(i) {}
    void paint(juce::Graphics &g) override {
        juce::Rectangle<int> area = getLocalBounds();
        // The black frame appears only while a store is armed and the mouse is over the swatch,
        // showing which one a click would overwrite.
        if (owner.storeArmed && over) {
            g.setColour(juce::Colours::black);
            g.drawRect(area, 1);
            area = area.reduced(2);
        }
        const juce::Colour c = owner.getSwatchColour(index);
        paint_checks(g, area, kSwatchCheck, c);
        if (!over) return;
        g.setColour(c.contrasting());
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        // Numbers shown to the user begin at 1, so swatch 0 is labelled "1".
        g.drawSingleLineText(juce::String(index + 1), 3, 9);
    }
    void mouseEnter(const juce::MouseEvent &) override {
        over = true;
        repaint();
    }
    void mouseExit(const juce::MouseEvent &) override {
        over = false;
        repaint();
    }
    void mouseDown(const juce::MouseEvent &) override { owner.swatchClicked(index); }

  private:
    JColourSelector &owner;
    const int index;
    bool over = false;
};

// The mode is set before the body creates the sliders, because they ask this object for it when
// they format their text.
JColourSelector::JColourSelector(int f) : flags(f), displayMode(g_lastmode) {
    for (int i = 0; i < 4; ++i) {
        sliders[i] = std::make_unique<Slider>(juce::translate(kSliderNames[i]), *this);
        sliders[i]->addListener(this);
        // Children are added hidden; resized() shows the ones that the flags ask for.
        addChildComponent(*sliders[i]);
    }
    for (int i = 0; i < 6; ++i) {
        const ButtonSpec &b = kButtons[i];
        // Only the last three labels are words and get translated; the first three name number
        // formats.
        buttons[i] = std::make_unique<Button>(i >= 3 ? juce::translate(b.text) : b.text, i + 1);
        buttons[i]->setClickingTogglesState(b.toggles);
        buttons[i]->setToggleState(i + 1 == displayMode, juce::dontSendNotification);
        buttons[i]->addListener(this);
        addChildComponent(*buttons[i]);
    }
    colourSpace = std::make_unique<ColourSpace>(*this);
    hueStrip = std::make_unique<HueStrip>(*this);
    preview = std::make_unique<Preview>(*this);
    addChildComponent(*colourSpace);
    addChildComponent(*hueStrip);
    addChildComponent(*preview);
    // Has to follow the creation of all the parts, since update() uses the sliders, square, strip
    // and preview without null checks.
    update();
}

// Defined here because the nested classes are complete in this file, which the unique_ptr members
// need in order to delete them.
JColourSelector::~JColourSelector() = default;

// Without the alpha option callers get an opaque colour, whatever alpha is stored.
juce::Colour JColourSelector::getCurrentColour() const {
    return (flags & showAlpha) ? colour : colour.withAlpha(1.0f);
}

void JColourSelector::setCurrentColour(juce::Colour c, bool q) {
    if (!(flags & showAlpha)) c = c.withAlpha(1.0f);
    // An unchanged colour returns before the quiet flag is stored, so the flag cannot linger and
    // silence a later change.
    if (c == colour) return;
    colour = c;
    // Hue, saturation and brightness are derived anew from the RGB value, so a grey, which has no
    // hue of its own, does not keep the earlier one.
    c.getHSB(hue, saturation, brightness);
    quiet = q;
    update();
}

// Stores the three values as given and computes the RGB colour from them, not the reverse. At
// brightness 0 every hue is black, yet the hue stays where the user put it and returns when the
// brightness is raised.
void JColourSelector::setHSB(float h, float s, float b) {
    hue = unit(h);
    saturation = unit(s);
    brightness = unit(b);
    // Alpha is carried over from the old colour, as the square and the strip do not control it.
    colour = juce::Colour(hue, saturation, brightness, colour.getFloatAlpha());
    if (!(flags & showAlpha)) colour = colour.withAlpha(1.0f);
    update();
}

// Brings all controls in line with the stored colour, then notifies. The message is synchronous,
// so listeners run before this returns and already find the controls up to date.
void JColourSelector::update() {
    // While this is set, sliderValueChanged() ignores the sliders, so values written here are not
    // taken for user input halfway through the loop.
    updating = true;
    const juce::uint8 bytes[4] = {colour.getRed(), colour.getGreen(), colour.getBlue(),
                                  colour.getAlpha()};
    for (int i = 0; i < 4; ++i)
        sliders[i]->setValue(bytes[i], juce::dontSendNotification);
    updating = false;
    // Repainting the square is costly and its picture depends only on the hue, so changes of
    // saturation or brightness just move the marker.
    if (colourSpace->paintedHue != hue) {
        colourSpace->paintedHue = hue;
        colourSpace->repaint();
    }
    colourSpace->placeMarker();
    hueStrip->placeMarker();
    if (flags & showPreview) preview->repaint();
    if (!quiet) sendSynchronousChangeMessage();
    // The flag covers one update and is then cleared, so the next change is reported again.
    quiet = false;
}

void JColourSelector::sliderValueChanged(juce::Slider *) {
    if (updating) return;
    // Builds the colour from all four sliders, whichever one moved. Their range of 0 to 255 fits
    // the byte casts.
    setCurrentColour(
        juce::Colour(static_cast<juce::uint8>(juce::roundToInt(sliders[0]->getValue())),
                     static_cast<juce::uint8>(juce::roundToInt(sliders[1]->getValue())),
                     static_cast<juce::uint8>(juce::roundToInt(sliders[2]->getValue())),
                     static_cast<juce::uint8>(juce::roundToInt(sliders[3]->getValue()))),
        false);
}

void JColourSelector::chooseMode(int id) {
    displayMode = std::max(1, id);
    g_lastmode = displayMode;
    // The other format buttons are released without notification, so buttonClicked() is not
    // entered again from here.
    for (int i = 0; i < 3; ++i)
        if (i + 1 != id) buttons[i]->setToggleState(false, juce::dontSendNotification);
    for (auto &s : sliders)
        s->updateText();
}

void JColourSelector::buttonClicked(juce::Button *b) {
    const int id = static_cast<Button *>(b)->id;
    if (id <= COLOURMODE_HEX) {
        // The click has already flipped the button, so this tells a newly pressed format from the
        // active one pressed again.
        if (b->getToggleState())
            chooseMode(id);
        else
            b->setToggleState(true, juce::dontSendNotification); // the mode's button stays down
    } else if (id == 4) {
        storeArmed = b->getToggleState();
        // Disarming repaints to remove the frame from a swatch under the mouse.
        if (!storeArmed) repaint();
    } else if (id == 5) {
        loadSwatches();
    } else {
        saveSwatches();
    }
}

void JColourSelector::loadSwatches() {
    // Kept in a member because launchAsync returns at once and the chooser must live on until the
    // user has answered.
    chooser = std::make_unique<juce::FileChooser>(juce::translate("load"), juce::File(), "*");
    // The selector may be deleted while the dialog is open; the safe pointer turns null then and
    // the callback stops.
    juce::Component::SafePointer<JColourSelector> alive(this);
    chooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [alive](const juce::FileChooser &fc) {
            const juce::File f = fc.getResult();
            if (!alive || f == juce::File()) return;
            t_pathid folder = 0;
            char leaf[MAX_PATH_CHARS] = "";
            if (path_frompathname(f.getFullPathName().toRawUTF8(), &folder, leaf) != 0) return;
            colorpanel_readswatches(leaf, folder);
            // The selected colour has not changed, only the swatches, so listeners are not told.
            alive->quiet = true;
            alive->update();
            alive->repaint();
        });
}

void JColourSelector::saveSwatches() {
    chooser = std::make_unique<juce::FileChooser>(
        juce::translate("save"),
        juce::File::getCurrentWorkingDirectory().getChildFile("untitled.vekswatches"), "*");
    chooser->launchAsync(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
        [](const juce::FileChooser &fc) {
            const juce::File f = fc.getResult();
            t_pathid folder = 0;
            char leaf[MAX_PATH_CHARS] = "";
            // A cancelled dialog gives an empty file, which is tested before the path is split.
            if (f == juce::File() ||
                path_frompathname(f.getFullPathName().toRawUTF8(), &folder, leaf) != 0)
                return;
            colorpanel_saveswatches(leaf, folder);
        });
}

// A plain click takes the swatch's colour and notifies. With a store armed the click writes the
// current colour into the swatch instead and disarms, so each press of "store" serves one swatch.
void JColourSelector::swatchClicked(int index) {
    if (!storeArmed) {
        setCurrentColour(getSwatchColour(index), false);
        return;
    }
    storeArmed = false;
    buttons[3]->setToggleState(false, juce::dontSendNotification);
    setSwatchColour(index, getCurrentColour());
    repaint();
}

// Reserves heights for the swatches, sliders, buttons and preview first and leaves the rest to the
// colour square. The caps are shares of the height: at 420, sliders get at most 126 and the
// preview strip at most 84.
void JColourSelector::resized() {
    const int W = getWidth(), H = getHeight(), e = kEdge, n = getNumSwatches();
    const int swatchSpace = n > 0 ? ((n + 7) / kSwatchColumns) * kSwatchRow + 2 * e : 0;
    const int sliderCount = (flags & showAlpha) ? 4 : 3;
    const int sliderSpace =
        (flags & showSliders)
            ? std::min(((flags & showAlpha) ? kSliderSpaceAlpha : kSliderSpace) + e,
                       static_cast<int>(kSliderShare * static_cast<float>(H)))
            : 0;
    const int buttonSpace = (flags & showButtons) ? e + kButtonHeight : 0;
    topSpace = (flags & showPreview)
                   ? std::min(2 * e + kPreviewSpace,
                              static_cast<int>(kPreviewShare * static_cast<float>(H)))
                   : e;
    int y = topSpace;
    colourSpace->setVisible(flags & showColourSpace);
    hueStrip->setVisible(flags & showColourSpace);
    if (flags & showColourSpace) {
        // At a width of 300 this is 45, below the limit of 50. It includes the right margin, so
        // the strip starts at 255 and ends one edge before the window's side.
        const int hueWidth =
            std::min(kHueWidth, static_cast<int>(kHueShare * static_cast<float>(W)));
        const int h = H - e - topSpace - buttonSpace - sliderSpace - swatchSpace;
        colourSpace->setBounds(e, topSpace, W - e - hueWidth - 4, h);
        hueStrip->setBounds(colourSpace->getRight() + 4, topSpace,
                            W - e - colourSpace->getRight() - 4, h);
        // Equals the bottom of the square, so the sliders start right below it; without the square
        // they start under the preview space.
        y = H - e - buttonSpace - sliderSpace - swatchSpace;
    }
    for (int i = 0; i < 4; ++i) {
        const bool shown = (flags & showSliders) && i < sliderCount;
        sliders[i]->setVisible(shown);
        if (!shown) continue;
        const int h = std::max(4, sliderSpace / sliderCount);
        // Starting at a fifth of the width leaves room on the left for the labels that paint()
        // draws: at 300 the slider begins at 60.
        sliders[i]->setBounds(static_cast<int>(0.2 * W), y, static_cast<int>(0.72 * W), h - 2);
        y += h;
    }
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setVisible(flags & showButtons);
        const int x = kButtons[i].x >= 0 ? 2 * e + kButtons[i].x : W - 2 * e + kButtons[i].x;
        buttons[i]->setBounds(x, y + e, kButtons[i].width, kButtonHeight);
    }
    if (flags & showButtons) y += 2 * e + kButtonHeight;
    preview->setVisible(flags & showPreview);
    preview->setBounds(2 * e, 2 * e, W - 4 * e, topSpace - 4 * e);
    layoutSwatches(y);
}

void JColourSelector::layoutSwatches(int y) {
    const int n = getNumSwatches();
    // Swatch components are rebuilt only when their number changes, so an ordinary resize moves
    // the existing ones.
    if (static_cast<int>(swatches.size()) != n) {
        swatches.clear();
        for (int i = 0; i < n; ++i) {
            swatches.push_back(std::make_unique<Swatch>(*this, i));
            addAndMakeVisible(*swatches.back());
        }
    }
    // Takes off a margin of 8 on each side. Each swatch is then 4 narrower than its column and set
    // in by 2, which makes the gaps.
    const int column = (getWidth() - 16) / kSwatchColumns;
    y += kEdge + 2;
    int x = 8;
    for (int i = 0; i < n; ++i) {
        swatches[static_cast<size_t>(i)]->setBounds(x + 2, y, column - 4, kSwatchHeight);
        x += column;
        if ((i + 1) % kSwatchColumns) continue;
        x = 8;
        y += kSwatchRow;
    }
}

void JColourSelector::paint(juce::Graphics &g) {
    g.fillAll(juce::Colour::greyLevel(kBackgroundGrey));
    if (flags & showSliders) {
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
        // Labels belong to this component and not to the sliders, so they follow the slider bounds
        // and are drawn only for visible ones.
        for (auto &s : sliders)
            if (s->isVisible())
                g.drawText(s->getName() + ":", 0, s->getY(), s->getX() - kLabelGap, s->getHeight(),
                           juce::Justification::centredRight, false);
    }
    if (embedded) return;
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
}

void JColourSelector::mouseDown(const juce::MouseEvent &) {
    dragOrigin = getPosition();
}

void JColourSelector::mouseDrag(const juce::MouseEvent &e) {
    if (!embedded) setTopLeftPosition(dragOrigin + e.getOffsetFromDragStart());
}

// Return closes the selector only while it is modal; other keys report false so that they can be
// handled elsewhere.
bool JColourSelector::keyPressed(const juce::KeyPress &key) {
    if (key != juce::KeyPress::returnKey || !isCurrentlyModal()) return false;
    exitModalState(0);
    return true;
}

// The base class has no swatches, so resized() reserves no room and layoutSwatches() creates none.
// A subclass that returns a count should also override the two colour methods below.
int JColourSelector::getNumSwatches() const {
    return 0;
}

juce::Colour JColourSelector::getSwatchColour(int) const {
    return juce::Colours::black;
}

void JColourSelector::setSwatchColour(int, juce::Colour) {}

juce::Slider *JColourSelector::getSlider(int i) const {
    return i >= 0 && i < 4 ? sliders[i].get() : nullptr;
}

// Takes the button's id from 1 to 6, unlike the slider and swatch getters, which count from 0.
juce::Button *JColourSelector::getButton(int id) const {
    return id >= 1 && id <= 6 ? buttons[id - 1].get() : nullptr;
}

// Gives null until the first layout has created the swatches. The pointer ends with the component
// when a changed count rebuilds them.
juce::Component *JColourSelector::getSwatch(int i) const {
    return i >= 0 && i < static_cast<int>(swatches.size()) ? swatches[static_cast<size_t>(i)].get()
                                                           : nullptr;
}

juce::Component *JColourSelector::getColourSpace() const {
    return colourSpace.get();
}

juce::Component *JColourSelector::getHueStrip() const {
    return hueStrip.get();
}

juce::Component *JColourSelector::getPreview() const {
    return preview.get();
}

ColourSelectorWithSwatches::ColourSelectorWithSwatches() {
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBroughtToFrontOnMouseClick(true);
    setMouseClickGrabsKeyboardFocus(true);
    setName("Colour");
    // Setting the size runs resized(). Done in this constructor, it reaches the overrides below;
    // during the base constructor the virtual count would still be 0.
    setSize(300, 420);
}

// Asking for the count also loads the saved swatches, so they are in place before the first swatch
// is painted. Later calls find them loaded and only return the number.
int ColourSelectorWithSwatches::getNumSwatches() const {
    colorpanel_loadswatches();
    return kColorPanelSwatches;
}

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const {
    double c[4];
    colorpanel_getswatch(index, c);
    return juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                       static_cast<float>(c[2]), static_cast<float>(c[3]));
}

// Stores byte channels as shares of 1, so 51 becomes 0.2, and marks the shared set as changed.
void ColourSelectorWithSwatches::setSwatchColour(int index, juce::Colour c) {
    const double rgba[4] = {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0,
                            c.getAlpha() / 255.0};
    colorpanel_setswatch(index, rgba);
}
