// auto completion content: the popup's list over its description area, and the description's
// text with the object names it marks drawn as inert links.
#include "patcherview/completion/autocompletioncomponent.h"

namespace {

// Lays the list above a description strip of fixed height and turns marked text into a hypertext
// view. Each new description replaces the whole view, which is then filled piece by piece and
// placed by resized. The list belongs to the popup, while the view belongs to the content.
constexpr float kLineThickness = 0.5f;
constexpr float kFontSize = 11.0f;
const char *const kOpen = "<o>";
const char *const kClose = "</o>";

juce::Colour background() {
    return juce::Colour(222, 228, 234);
}

// Appends the text, its "<o>name</o>" elements as links to "object name".
void append_marked(HypertextComponent &view, const juce::String &text) {
    const juce::Font font("Arial", kFontSize, juce::Font::plain);
    juce::String rest = text;
    while (rest.isNotEmpty()) {
        const int open = rest.indexOf(kOpen);
        const int close = open < 0 ? -1 : rest.indexOf(open, kClose);
        // A mark that is never closed ends the search, and the rest is shown as plain text, tag
        // included.
        if (close < 0) {
            view.appendText(rest, font, juce::Colours::black);
            return;
        }
        if (open > 0) view.appendText(rest.substring(0, open), font, juce::Colours::black);
        // The 3 and 4 are the lengths of the two tags. In "see <o>foo</o> too" open is 4 and close
        // 10, so the name is characters 7 to 9 and the rest starts at 14.
        const juce::String name = rest.substring(open + 3, close);
        view.appendLink(name, "object " + name, {}, font, juce::Colours::blue);
        rest = rest.substring(close + 4);
    }
}

} // namespace

AutoCompletionContentComp::AutoCompletionContentComp(juce::Component *l) : list(l) {
    setOpaque(true);
    if (list) addAndMakeVisible(list);
    // An empty description still creates the view, so getDescriptionView has something to return
    // from the start.
    setDescription({});
}

AutoCompletionContentComp::~AutoCompletionContentComp() {
    if (view) view->listeners.clear();
}

// The old view is destroyed here, so a reference from getDescriptionView must not be kept across
// calls. The new one has no bounds yet, which is why resized is called directly.
void AutoCompletionContentComp::setDescription(const juce::String &text) {
    description = text;
    view = std::make_unique<HypertextComponent>(false);
    view->justification = juce::Justification::topLeft;
    view->horizontalBorder = kDescriptionBorder;
    view->verticalBorder = kDescriptionBorder;
    view->listeners.push_back(this);
    append_marked(*view, text);
    addAndMakeVisible(view.get());
    resized();
    view->repaint();
}

void AutoCompletionContentComp::resized() {
    // The extra pixel is for the dividing line: at a height of 300 the list gets 235 and the view
    // starts at 236. Below 65 the list's height stops at 0.
    const int listHeight = std::max(0, getHeight() - (kDescriptionHeight + 1));
    if (list && list->getParentComponent() == this) list->setBounds(0, 0, getWidth(), listHeight);
    if (view) view->setBounds(0, getHeight() - kDescriptionHeight, getWidth(), kDescriptionHeight);
}

void AutoCompletionContentComp::paint(juce::Graphics &g) {
    if (getHeight() < kDescriptionHeight + 1) {
        g.fillAll(juce::Colours::white);
        return;
    }
    g.fillAll(juce::Colours::white);
    g.setColour(background());
    g.fillRect(0, getHeight() - (kDescriptionHeight + 1), getWidth(), kDescriptionHeight + 1);
    g.setColour(juce::Colour::greyLevel(85 / 255.0f));
    const float y = static_cast<float>(getHeight() - kDescriptionHeight);
    g.drawLine(0, y, static_cast<float>(getWidth()), y, kLineThickness);
}
