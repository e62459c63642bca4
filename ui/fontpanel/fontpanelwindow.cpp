// font panel window: the floating window of font families, sizes and styles; each choice goes
// into the application object's font panel attributes.
#include "ui/fontpanel/fontpanelwindow.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Shows the targets' font in a list and two boxes, and turns a user's choice into an attribute of
// the application object, found through the symbol "vek". Control callbacks lead to the choose
// methods, which write the attributes; showFont works the other way and sets the controls under a
// flag that stops those callbacks from writing back. One window is held in a function static: the
// close button hides it, while fontpanelwindow_hide destroys it. The last position is kept apart
// from it, so a new window can open there.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36, 48, 64, 72};
const char *const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic"}; // by face
constexpr int kMargin = 8;
constexpr int kRowHeight = 24;
constexpr int kRowFont = 14;

std::unique_ptr<FontPanelWindow> &window() {
    static std::unique_ptr<FontPanelWindow> w;
    return w;
}

juce::Point<int> &last_position() {
    static juce::Point<int> p{-1, -1};
    return p;
}

t_object *application() {
    return static_cast<t_object *>(gensym("vek")->s_thing);
}

} // namespace

// "%f" gives six decimals: 12.500000 becomes 12.5, and 10.000000 becomes "10." and then 10. The
// loop stops at the point, so zeros of the whole part stay.
std::string fontpanelwindow_sizetext(double size) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", size);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

FontPanelWindow::FontPanelWindow()
    : juce::DocumentWindow(juce::translate("Fonts"), juce::Colours::lightgrey,
                           juce::DocumentWindow::closeButton) {
    setUsingNativeTitleBar(true);
    setAlwaysOnTop(true);
    list.setModel(this);
    list.setRowHeight(kRowHeight);
    sizeBox.setEditableText(true);
    // The item ids are the sizes themselves.
    for (int size : kSizes)
        sizeBox.addItem(juce::String(size), size);
    // Id 0 means "nothing selected" in a ComboBox, so ids are the face plus one: Bold, face 1, has
    // id 2. comboBoxChanged subtracts the one again.
    for (int face = 0; face < 4; ++face)
        styleBox.addItem(juce::translate(kStyles[face]), face + 1);
    sizeBox.addListener(this);
    styleBox.addListener(this);
    content.addAndMakeVisible(list);
    content.addAndMakeVisible(sizeBox);
    content.addAndMakeVisible(styleBox);
    content.setSize(kWidth, kHeight);
    list.setBounds(kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 3 * kMargin - kRowHeight);
    const int y = list.getBottom() + kMargin, half = (kWidth - 3 * kMargin) / 2;
    styleBox.setBounds(kMargin, y, half, kRowHeight);
    sizeBox.setBounds(2 * kMargin + half, y, half, kRowHeight);
    setContentNonOwned(&content, true);
    fillFamilies(false);
    if (last_position().x >= 0) setTopLeftPosition(last_position());
}

FontPanelWindow::~FontPanelWindow() {
    // The content is a member and is destroyed before the base class, so the window must let go of
    // it here.
    clearContentComponent();
    list.setModel(nullptr);
}

void FontPanelWindow::fillFamilies(bool fixed) {
    fixedwidth = fixed;
    families = fontpanel_families(fixed);
    list.updateContent();
    list.repaint();
}

int FontPanelWindow::getNumRows() {
    return static_cast<int>(families.size());
}

void FontPanelWindow::paintListBoxItem(int row, juce::Graphics &g, int width, int height,
                                       bool selected) {
    if (row < 0 || row >= getNumRows()) return;
    if (selected) g.fillAll(juce::Colours::lightblue);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(static_cast<float>(kRowFont)));
    g.drawText(juce::String::fromUTF8(families[static_cast<size_t>(row)].c_str()), 4, 0, width - 4,
               height, juce::Justification::centredLeft, true);
}

void FontPanelWindow::selectedRowsChanged(int row) {
    // Row -1 arrives when the selection is cleared.
    if (showing || row < 0 || row >= getNumRows()) return;
    chooseName(juce::String::fromUTF8(families[static_cast<size_t>(row)].c_str()));
}

void FontPanelWindow::comboBoxChanged(juce::ComboBox *box) {
    if (showing) return;
    // The text is read rather than the id, because the user may type a size that is not in the
    // list.
    if (box == &sizeBox)
        chooseSize(sizeBox.getText());
    else if (styleBox.getSelectedId() > 0)
        chooseFace(styleBox.getSelectedId() - 1);
}

void FontPanelWindow::chooseName(const juce::String &name) {
    t_object *app = application();
    if (!app || name.isEmpty()) return;
    // Set even when the application holds the name from an earlier choice: the targets may
    // be others now, and the panel leaves alone those that have it.
    object_attr_setsym(app, gensym("fontpanelfontname"), gensym(name.toRawUTF8()));
}

void FontPanelWindow::chooseSize(const juce::String &text) {
    t_object *app = application();
    // Text that is no number reads as 0 and is dropped with the negative sizes.
    const double size = text.trim().getDoubleValue();
    if (!app || size <= 0) return;
    // With a shared size of 12, 12.04 is ignored and 12.1 is applied. When the sizes differ or
    // there is no target, any positive size goes through.
    const bool shared = shown.size > 0 && !(shown.mixed & FONTPANEL_MIXEDSIZE);
    if (!shared || std::abs(size - shown.size) > kSizeTolerance)
        object_attr_setfloat(app, gensym("fontpanelfontsize"), static_cast<t_atom_float>(size));
}

void FontPanelWindow::chooseFace(t_atom_long face) {
    t_object *app = application();
    if (app) object_attr_setlong(app, gensym("fontpanelfontface"), face);
}

void FontPanelWindow::showFont(const FontPanelCommon &font) {
    // Selecting a row below calls selectedRowsChanged, which would otherwise apply the shown font
    // as if the user had chosen it.
    showing = true;
    shown = font;
    // The list must be refilled before the search, since row numbers are indexes into families.
    if (font.fixedwidth != fixedwidth) fillFamilies(font.fixedwidth);
    list.deselectAllRows();
    if (!(font.mixed & FONTPANEL_MIXEDNAME) && font.name)
        for (size_t i = 0; i < families.size(); ++i)
            if (families[i] == font.name->s_name) {
                list.selectRow(static_cast<int>(i));
                break;
            }
    if ((font.mixed & FONTPANEL_MIXEDSIZE) || font.size <= 0) // no shared size, or no target
        sizeBox.setText({}, juce::dontSendNotification);
    else
        sizeBox.setText(fontpanelwindow_sizetext(font.size), juce::dontSendNotification);
    if (font.mixed & FONTPANEL_MIXEDFACE)
        styleBox.setSelectedId(0, juce::dontSendNotification);
    else
        styleBox.setSelectedId(static_cast<int>(font.face & 3) + 1, juce::dontSendNotification);
    showing = false;
}

// The window stays made (hidden) until the panel hides it for good.
void FontPanelWindow::closeButtonPressed() {
    setVisible(false);
}

void FontPanelWindow::moved() {
    juce::DocumentWindow::moved();
    last_position() = getPosition();
}

void fontpanelwindow_show() {
    if (!window()) {
        window() = std::make_unique<FontPanelWindow>();
        // The base constructor has already put the window on the desktop; adding it again with
        // another flag remakes its native window.
        window()->addToDesktop(window()->getDesktopWindowStyleFlags() |
                               juce::ComponentPeer::windowIsTemporary);
    }
    window()->setVisible(true);
    window()->toFront(false);
}

void fontpanelwindow_hide() {
    window().reset();
}

FontPanelWindow *fontpanel_window() {
    return window() && window()->isVisible() ? window().get() : nullptr;
}
