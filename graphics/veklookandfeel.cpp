// look and feel: the program's colours, buttons, popup menus, sliders, tooltips and window border.
#include "graphics/veklookandfeel.h"

#include <memory>
#include <mutex>

#include "graphics/fontinfo.h"
#include "graphics/fontlist.h"
#include "graphics/framepump.h"
#include "graphics/graphics_init.h"
#include "graphics/jmouse.h"
#include "graphics/lookandfeel.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Sets how the toolkit draws for the whole program, through one look object that is created on
// demand and made the toolkit's default. Fonts have an order to keep: the listing of installed
// fonts is begun at start-up, and the first typeface asked for waits for it before the sans-serif
// family is chosen, once for the life of the look. Uninstalling hands that family to the toolkit's
// own look before the object is destroyed. The drawing methods work from the constants here, and
// tooltips are measured and drawn from the same layout.
constexpr juce::uint8 kHeaderTextGrey = 128;
constexpr juce::uint8 kMenuBackgroundGrey = 198;
constexpr float kMenuBackgroundAlpha = 0.95f;
constexpr float kMenuFontHeight = 14.0f;
constexpr float kMenuCornerSize = 3.0f;
constexpr juce::uint8 kMenuBarGrey = 202;
// The toolkit's semi-transparent window flag and its drop-shadow flag.
constexpr int kMenuWindowFlags = static_cast<int>(0x80000100u);
constexpr float kButtonCornerSize = 3.0f;
constexpr juce::uint32 kButtonOutline = 0x4c000000;
constexpr juce::uint8 kButtonOnGrey = 250;
constexpr juce::uint8 kButtonOffGrey = 202;
constexpr float kSliderFontHeight = 14.0f;
constexpr float kTooltipFontHeight = 13.0f;
constexpr float kTooltipMaxWidth = 400.0f;
// Where a tooltip goes beside the pointer, as the toolkit places them: right of and below it, or
// left of and above it in the far half of the area.
constexpr int kTipRightOfPointer = 24;
constexpr int kTipLeftOfPointer = 12;
constexpr int kTipBesidePointerY = 6;
constexpr float kWindowBorderCorner = 15.0f;
constexpr juce::uint32 kWindowBorderColour = 0xff555555;

// The preference is read at each call, so a font made later follows a changed name.
juce::Font systemFont(float height, int style) {
    const t_symbol *name = preferences_getsym("system_fontname");
    return juce::Font(juce::String::fromUTF8(name ? name->s_name : ""), height, style);
}

// Both the measuring and the drawing of a tooltip build their layout here, so the lines break
// alike in each; the colour does not affect the size.
juce::TextLayout tooltipLayout(const juce::String &text, juce::Colour colour) {
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.append(text, systemFont(kTooltipFontHeight, juce::Font::plain), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, kTooltipMaxWidth);
    return layout;
}

constexpr const char *kDefaultTypeface = "Tahoma";
// The name under which older code asks for the toolkit's default sans-serif font.
constexpr const char *kSansSerifAlias = "Sans Serif";

// The font map's name for the default typeface, when the system has that family; else empty, and
// the toolkit's own default stays (a typeface the system lacks would draw no text). Waits for the
// installed fonts.
juce::String mappedDefaultTypeface() {
    long mapped = 0;
    const t_symbol *name = fontmap_getmapping(gensym(kDefaultTypeface), &mapped);
    // Without an answer from the font map, the default typeface's own name is looked for among the
    // families.
    const juce::String family = juce::String::fromUTF8(name ? name->s_name : kDefaultTypeface);
    return fontlist_families().contains(family) ? family : juce::String();
}

// An empty name means no usable family was found, and the look keeps its own default.
void setTypeface(juce::LookAndFeel &look, const juce::String &typeface) {
    if (typeface.isNotEmpty()) look.setDefaultSansSerifTypefaceName(typeface);
}

// The sole owner of the look: empty before the first install and again after the uninstall.
std::unique_ptr<VekLookAndFeel> &installed() {
    static std::unique_ptr<VekLookAndFeel> look;
    return look;
}

} // namespace

// A repeated call keeps the same object and only makes it the toolkit's default again.
VekLookAndFeel &lookandfeel_install() {
    if (!installed()) installed() = std::make_unique<VekLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(installed().get());
    return *installed();
}

void lookandfeel_startup() {
    lookandfeel_install();
    fontlist_begin();
}

// The toolkit's own look, the default again, draws with the same sans-serif. A listing of the
// fonts still running ends first: typefaces made through the toolkit's look do not wait for it.
void lookandfeel_uninstall() {
    if (!installed()) return;
    fontlist_wait();
    // The toolkit is moved off this look, and the family name read from it, before the reset
    // destroys the object that holds both.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    setTypeface(juce::LookAndFeel::getDefaultLookAndFeel(), installed()->sansSerifFamily());
    installed().reset();
}

VekLookAndFeel::VekLookAndFeel() {
    setColour(juce::PopupMenu::headerTextColourId,
              juce::Colour::greyLevel(kHeaderTextGrey / 255.0f));
    setColour(juce::PopupMenu::backgroundColourId,
              juce::Colour(kMenuBackgroundGrey, kMenuBackgroundGrey, kMenuBackgroundGrey,
                           kMenuBackgroundAlpha));
}

VekLookAndFeel::~VekLookAndFeel() = default;

// Every typeface the toolkit makes comes here (this look being the default), so the first one
// waits for the installed fonts, and the sans-serif is chosen then, with the font map of that
// moment. The toolkit's cache is being filled while this runs: the look's own default sans-serif
// name, whose change empties that cache, is never set.
juce::Typeface::Ptr VekLookAndFeel::getTypefaceForFont(const juce::Font &font) {
    const juce::String &sans = sansSerifFamily();
    juce::Font f(font);
    // The alias is turned into the toolkit's default sans-serif name, so it takes the same path
    // below as a font that names no family of its own.
    if (f.getTypefaceName() == kSansSerifAlias)
        f.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
    // Fonts that name another family are left to the toolkit, and so is everything when no family
    // was found.
    if (f.getTypefaceName() != juce::Font::getDefaultSansSerifFontName() || sans.isEmpty())
        return LookAndFeel_V1::getTypefaceForFont(f);
    // The family is put on a local copy and the typeface made directly from the system, so the
    // request does not come back to this method.
    f.setTypefaceName(sans);
    return juce::Typeface::createSystemTypefaceFor(f);
}

// The wait comes first because the choice is checked against the list of installed families. The
// choice is made once even when several threads ask together, and later changes of the font map do
// not alter it.
const juce::String &VekLookAndFeel::sansSerifFamily() {
    fontlist_wait();
    std::call_once(sansChosen, [this] { sansFamily = mappedDefaultTypeface(); });
    return sansFamily;
}

juce::Path lookandfeel_roundedrectangle(float x, float y, float w, float h, float cornerSize,
                                        bool topLeft, bool topRight, bool bottomLeft,
                                        bool bottomRight) {
    juce::Path p;
    p.addRoundedRectangle(x, y, w, h, cornerSize, cornerSize, topLeft, topRight, bottomLeft,
                          bottomRight);
    return p;
}

void VekLookAndFeel::drawButtonBackground(juce::Graphics &g, juce::Button &button,
                                          const juce::Colour &, bool, bool down) {
    // A side joined to a neighbouring button gets square corners, so that a row of buttons reads
    // as one shape.
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    // An 80-pixel button not joined on the right has its outline from 0.5 to 79.5, so the
    // one-pixel stroke just fits. Joined, the outline runs to 80.5 and its right edge falls on the
    // border with the neighbour.
    const float w = static_cast<float>(button.getWidth() - (right ? 0 : 1));
    const float h = static_cast<float>(button.getHeight());
    const juce::Path outline = lookandfeel_roundedrectangle(
        0.5f, 2.5f, w, h - 5.0f, kButtonCornerSize, !left, !right, !left, !right);
    const juce::Colour base = button.getToggleState()
                                  ? lookandfeel_grey(kButtonOnGrey)
                                  : lookandfeel_grey(kButtonOffGrey).brighter(0.5f);
    juce::Colour c1 = base;
    juce::Colour c2 = base.darker(0.3f);
    // Swapping the colours turns the gradient dark to light, which makes the button look pressed
    // in.
    if (down) std::swap(c1, c2);
    // The fading for an inactive window comes after the swap and lightens both ends, so a pressed
    // button keeps its reversed gradient.
    if (!lookandfeel_windowisactive(button)) {
        c1 = c1.brighter(0.4f);
        c2 = c2.brighter(0.4f);
    }
    g.setGradientFill(juce::ColourGradient(c1, 0.0f, 0.0f, c2, 0.0f, h - 1.0f, false));
    g.fillPath(outline);
    g.setColour(juce::Colour(kButtonOutline));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

// The V2 version is named outright, here and in drawButtonText, so that V1's is not used for the
// text.
juce::Font VekLookAndFeel::getTextButtonFont(juce::TextButton &button, int buttonHeight) {
    return juce::LookAndFeel_V2::getTextButtonFont(button, buttonHeight);
}

void VekLookAndFeel::drawButtonText(juce::Graphics &g, juce::TextButton &button, bool over,
                                    bool down) {
    juce::LookAndFeel_V2::drawButtonText(g, button, over, down);
}

void VekLookAndFeel::drawPopupMenuBackground(juce::Graphics &g, int width, int height) {
    // Outside the menu bar style the background is one translucent colour with rounded corners; in
    // that style it is an opaque gradient over a plain rectangle.
    if (!menuBarStyle) {
        g.setColour(findColour(juce::PopupMenu::backgroundColourId));
        g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                               kMenuCornerSize);
        return;
    }
    // The gradient spans the clip area, not the given height: with a clip 20 pixels high the
    // darkest shade falls at 19.
    const juce::Rectangle<int> clip = g.getClipBounds();
    const juce::Colour top = lookandfeel_grey(kMenuBarGrey);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, top.darker(0.3f), 0.0f,
                                           static_cast<float>(clip.getHeight() - 1), false));
    g.fillRect(clip);
}

juce::Font VekLookAndFeel::getPopupMenuFont() {
    return systemFont(kMenuFontHeight, juce::Font::bold);
}

int VekLookAndFeel::getMenuWindowFlags() {
    return kMenuWindowFlags;
}

void VekLookAndFeel::preparePopupMenuWindow(juce::Component &window) {
    LookAndFeel_V1::preparePopupMenuWindow(window);
    framepump_request();
}

juce::MouseCursor VekLookAndFeel::getMouseCursorFor(juce::Component &component) {
    // Checked first, so a hidden pointer stays hidden whatever cursor the component asks for.
    if (!jmouse_cursorvisible()) return juce::MouseCursor::NoCursor;
    return LookAndFeel_V1::getMouseCursorFor(component);
}

// The toolkit's label is kept with its colours and behaviour, and only the font and the centring
// are changed. The caller takes ownership of it.
juce::Label *VekLookAndFeel::createSliderTextBox(juce::Slider &slider) {
    juce::Label *label = LookAndFeel_V1::createSliderTextBox(slider);
    label->setFont(juce::Font("Arial", kSliderFontHeight, juce::Font::plain));
    label->setJustificationType(juce::Justification::centred);
    return label;
}

juce::Rectangle<int> VekLookAndFeel::getTooltipSize(const juce::String &text) {
    const juce::TextLayout layout = tooltipLayout(text, juce::Colours::black);
    // The additions are margins: drawTooltip centres the text, which leaves about 4 pixels at each
    // side and 2 above and below. Fractions are cut off, so a layout 100.6 wide gives 108.
    return {0, 0, static_cast<int>(layout.getWidth()) + 8,
            static_cast<int>(layout.getHeight()) + 4};
}

juce::Rectangle<int> VekLookAndFeel::getTooltipBounds(const juce::String &text,
                                                      juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea) {
    const juce::Rectangle<int> size = getTooltipSize(text);
    const int w = size.getWidth();
    const int h = size.getHeight();
    // In an area from 0 to 1000, a pointer at 700 puts a tip 108 wide at 580, ending 12 pixels
    // left of the pointer; a pointer at 300 puts it at 324.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + kTipLeftOfPointer)
                                                        : screenPos.x + kTipRightOfPointer;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + kTipBesidePointerY)
                                                        : screenPos.y + kTipBesidePointerY;
    // A tip that would still cross an edge is moved back inside the area, and one larger than the
    // area is cut down to it.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void VekLookAndFeel::drawTooltip(juce::Graphics &g, const juce::String &text, int width,
                                 int height) {
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    const juce::TextLayout layout =
        tooltipLayout(text, findColour(juce::TooltipWindow::textColourId));
    const float w = layout.getWidth();
    const float h = layout.getHeight();
    // Centring uses the size the window really has, which can differ from the one measured when
    // the bounds were constrained.
    layout.draw(g, juce::Rectangle<float>((static_cast<float>(width) - w) / 2.0f,
                                          (static_cast<float>(height) - h) / 2.0f, w, h));
}

void VekLookAndFeel::drawResizableWindowBorder(juce::Graphics &g, int w, int h,
                                               const juce::BorderSize<int> &border,
                                               juce::ResizableWindow &) {
    // The top border's thickness serves for all four sides. A stroke is centred on its line, so
    // the line is inset by half: with 4 pixels and a width of 200 it runs from 2 to 198 and the
    // stroke covers 0 to 200.
    const float t = static_cast<float>(border.getTop());
    g.setColour(juce::Colour(kWindowBorderColour));
    g.drawRoundedRectangle(t / 2.0f, t / 2.0f, static_cast<float>(w) - t, static_cast<float>(h) - t,
                           kWindowBorderCorner, t);
}
