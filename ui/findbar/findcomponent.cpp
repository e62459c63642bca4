// find bar: its children and their layout from the right edge, and the messages each user
// action sends to the owner.
#include "ui/findbar/findcomponent.h"
#include "graphics/framepump.h"

#include <algorithm>

#include "ui/translation/translation.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Every button and text editor callback ends in tell, which sends the owner a bare selector, while
// a press on a result label sends a screen position as well. Positions are worked out in resized
// alone, which keeps a slot for the search field even before the field exists. Creating the field
// late therefore calls resized by hand to fill that slot. Without an owner the bar still lays
// itself out and paints, but user actions send nothing.
constexpr float kFontHeight = 14.0f;
constexpr int kGap = 4;
constexpr int kMinField = 100;
constexpr int kMaxField = 250;
const juce::Colour kTop(213, 220, 231);
const juce::Colour kBottom(190, 200, 218);
const juce::Colour kBottomLine(182, 186, 192);

juce::Font arial() {
    return juce::Font("Arial", kFontHeight, juce::Font::plain);
}

juce::String translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out;
}

} // namespace

FindComponentTextEditor::FindComponentTextEditor() {
    framepump_quieteditor(*this);
    // The base class fills its background with this colour after paint has drawn the white rounded
    // shape, so an opaque colour would cover that shape.
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setIndents(8, 3);
    setFont(arial());
}

void FindComponentTextEditor::paint(juce::Graphics &g) {
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The radius is 0.4 of the shorter side, rounded: a field 200 wide and 24 high gets min(10,
    // 80) = 10.
    const float corner =
        static_cast<float>(std::min(juce::roundToInt(0.4f * h), juce::roundToInt(0.4f * w)));
    // The inset of 2 on each side leaves room for the outline, which straddles the edge of this
    // rectangle and would otherwise be clipped.
    const juce::Rectangle<float> field(2.0f, 2.0f, w - 4.0f, h - 4.0f);
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(field, corner);
    g.setColour(juce::Colours::white.contrasting().withAlpha(0.5f));
    g.drawRoundedRectangle(field, corner, 1.4f);
    juce::TextEditor::paint(g);
}

FindComponentLabel::FindComponentLabel(FindComponent &owningBar, const juce::String &name,
                                       bool underlined)
    : juce::Label(name, {}), bar(owningBar) {
    // The name passed to the base class is the component name, not the text. The text starts
    // empty, so the label is only as wide as its padding until a text is set and resized runs
    // again.
    juce::Font labelFont = arial();
    labelFont.setUnderline(underlined);
    setFont(labelFont);
}

void FindComponentLabel::mouseDown(const juce::MouseEvent &) {
    bar.labelPressed(*this);
}

FindComponent::FindComponent(bool selectAll)
    : selectAllButton(translated("Select All")), prevButton(translated("Prev")),
      nextButton(translated("Next")), doneButton(translated("Done")),
      topResults(*this, translated("TopResults"), false),
      subpatcherResults(*this, translated("SubpatcherResults"), true) {
    addAndMakeVisible(topResults);
    addAndMakeVisible(subpatcherResults);
    setSelectAllButtonVisible(selectAll);
    for (juce::TextButton *b : {&prevButton, &nextButton, &doneButton})
        addAndMakeVisible(*b);
    // Select All is listened to even when it is not a child, so showing it later needs no further
    // setup.
    for (juce::TextButton *b : {&selectAllButton, &prevButton, &nextButton, &doneButton})
        b->addListener(this);
}

FindComponentTextEditor &FindComponent::getSearchField() {
    if (!searchField) {
        searchField = std::make_unique<FindComponentTextEditor>();
        addAndMakeVisible(*searchField);
        searchField->addListener(this);
        // The last layout ran without a field, so it has to be repeated to give the new one its
        // bounds.
        resized();
    }
    return *searchField;
}

FindComponent::~FindComponent() {
    // Takes the children out while the members they point to are all still alive.
    removeAllChildren();
}

juce::TextButton &FindComponent::getButton(int which) {
    // The order must match the enum kSelectAll, kPrev, kNext, kDone. The index is not checked, so
    // which must be 0 to 3.
    juce::TextButton *buttons[] = {&selectAllButton, &prevButton, &nextButton, &doneButton};
    return *buttons[which];
}

void FindComponent::setSelectAllButtonVisible(bool shown) {
    selectAllShown = shown;
    if (shown)
        addAndMakeVisible(selectAllButton);
    else
        removeChildComponent(&selectAllButton);
}

void FindComponent::setVisibleAndSelectText(bool shown) {
    // The bar is made visible first because a component that is not showing cannot take keyboard
    // focus. Hiding returns early and so never creates a field.
    setVisible(shown);
    if (!shown) return;
    FindComponentTextEditor &field = getSearchField();
    field.setHighlightedRegion({0, field.getTotalNumChars()});
    field.grabKeyboardFocus();
}

void FindComponent::tell(const char *selector) {
    if (owner) object_method(owner, gensym(selector));
}

void FindComponent::labelPressed(FindComponentLabel &label) {
    if (!owner) return;
    // The owner gets the label's bottom left corner in screen coordinates: a label at (100, 50)
    // with height 22 sends (100, 72).
    const juce::Point<int> corner = label.getScreenPosition().translated(0, label.getHeight());
    t_atom at[2];
    atom_setfloat(at, corner.x);
    atom_setfloat(at + 1, corner.y);
    const char *selector = &label == &topResults ? "findresults1clicked" : "findresults2clicked";
    object_method_typed(owner, gensym(selector), 2, at, nullptr);
}

void FindComponent::textEditorTextChanged(juce::TextEditor &) {
    tell("findtextchanged");
}

void FindComponent::textEditorReturnKeyPressed(juce::TextEditor &) {
    tell("findreturnkeypressed");
}

// Escape sends the same message as the Done button, so the owner handles both in one place.
void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor &) {
    tell("finddoneclicked");
}

void FindComponent::buttonClicked(juce::Button *button) {
    if (button == &doneButton)
        tell("finddoneclicked");
    else if (button == &selectAllButton)
        tell("findselectallclicked");
    else if (button == &nextButton)
        tell("findnextclicked");
    else if (button == &prevButton)
        tell("findprevclicked");
}

int FindComponent::searchFieldWidth(int barWidth, int prev, int next, int done, int selectAll) {
    // The field gets a third of what the buttons and 32 pixels of spacing leave, within the
    // limits. With buttons totalling 230, a bar of 800 gives 538 / 3 = 179, one of 400 gives 46,
    // raised to 100, and one of 1200 gives 312, cut to 250.
    return std::clamp((barWidth - prev - next - done - selectAll - 32) / 3, kMinField, kMaxField);
}

// Places the component with its right edge kGap left of right; answers its left edge.
int FindComponent::placeLeftOf(juce::Component &c, int right, int y) {
    // The component must already have its final width. The returned left edge serves as the right
    // limit of the next component in the chain.
    c.setTopLeftPosition(right - kGap - c.getWidth(), y);
    return c.getX();
}

void FindComponent::resized() {
    const int w = getWidth();
    const int h = getHeight();
    // Widths come first, since both the field's width and the chain of positions depend on them.
    // Select All is measured and counted even when it is hidden, so toggling it does not move the
    // others.
    for (juce::TextButton *b : {&selectAllButton, &prevButton, &nextButton, &doneButton})
        b->changeWidthToFitText(h - 6);
    const int field = searchFieldWidth(w, prevButton.getWidth(), nextButton.getWidth(),
                                       doneButton.getWidth(), selectAllButton.getWidth());
    for (FindComponentLabel *l : {&topResults, &subpatcherResults})
        l->setSize(l->getFont().getStringWidth(l->getText()) + (h - 4) + 6, h - 4);
    // With w = 800, a Done width of 50 and a field of 179, Done starts at 746 and the field at 746
    // - 4 - 179 = 563. A Next button 50 wide then starts at 509.
    int right = placeLeftOf(doneButton, w, 3) - kGap - field; // the field's place, made or not
    if (searchField) searchField->setBounds(right, 2, field, h - 4);
    right = placeLeftOf(nextButton, right, 3);
    right = placeLeftOf(prevButton, right, 3);
    placeLeftOf(selectAllButton, right, 3);
    topResults.setTopLeftPosition(4, 2);
    // The first label starts at 4, so this is exactly its right edge; the labels touch, with only
    // their own padding between the texts.
    subpatcherResults.setTopLeftPosition(topResults.getWidth() + 4, 2);
}

void FindComponent::paint(juce::Graphics &g) {
    const int h = getHeight();
    g.setGradientFill(juce::ColourGradient(kTop, 0, 0, kBottom, 0, static_cast<float>(h), false));
    g.fillAll();
    g.setColour(kBottomLine);
    g.fillRect(0, h - 1, getWidth(), 1);
}
