// console panel: the console window's toolbar and its data view below it. The buttons run the
// console's commands; Return in the search field selects the next row holding its text.
#include "ui/console/consolepanel.h"

#include "ui/console/consolecommands.h"
#include "ui/console/consolewindow.h"

namespace {

constexpr int consolepanel_gap = 4;
constexpr int consolepanel_searchwidth = 160;
const juce::Colour consolepanel_barcolour{0xffeeeeee};

} // namespace

ConsolePanel::ConsolePanel(juce::Component *dataview) : dataview_(dataview) {
    clear_.setComponentID("vekclearall");
    sort_.setComponentID("sortbytime");
    save_.setComponentID("windsaveas");
    search_.setComponentID("search");
    clear_.onClick = [] { consolecommands_clearall(); };
    sort_.onClick = [] { consolecommands_sortbytime(); };
    save_.onClick = [] { consolecommands_saveas(); };
    search_.setTextToShowWhenEmpty("Search", juce::Colours::grey);
    search_.onReturnKey = [this] { find(); };
    for (juce::Component *c :
         {static_cast<juce::Component *>(&clear_), static_cast<juce::Component *>(&sort_),
          static_cast<juce::Component *>(&save_), static_cast<juce::Component *>(&search_)})
        addAndMakeVisible(c);
    if (dataview_) addAndMakeVisible(dataview_);
}

ConsolePanel::~ConsolePanel() {
    if (dataview_) removeChildComponent(dataview_);
}

void ConsolePanel::resized() {
    juce::Rectangle<int> bar = getLocalBounds().removeFromTop(kConsoleToolbarHeight);
    bar.reduce(consolepanel_gap, consolepanel_gap);
    for (juce::TextButton *b : {&clear_, &sort_, &save_}) {
        b->changeWidthToFitText(bar.getHeight());
        b->setTopLeftPosition(bar.getX(), bar.getY());
        bar.removeFromLeft(b->getWidth() + consolepanel_gap);
    }
    search_.setBounds(bar.removeFromRight(consolepanel_searchwidth));
    if (dataview_) dataview_->setBounds(getLocalBounds().withTrimmedTop(kConsoleToolbarHeight));
}

void ConsolePanel::paint(juce::Graphics &g) {
    g.setColour(consolepanel_barcolour);
    g.fillRect(getLocalBounds().removeFromTop(kConsoleToolbarHeight));
}

void ConsolePanel::focusSearch() {
    search_.grabKeyboardFocus();
    search_.selectAll();
}

juce::Component *ConsolePanel::control(const juce::String &id) const {
    for (juce::Component *c : getChildren())
        if (c->getComponentID() == id) return c;
    return nullptr;
}

void ConsolePanel::find() {
    if (t_vekviewer *viewer = consolewindow_viewer())
        vekviewer_find(viewer, search_.getText().toRawUTF8());
}
