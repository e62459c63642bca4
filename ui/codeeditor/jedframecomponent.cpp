// jedframecomponent: the layout of a text editor window's find bar and code view.
#include "ui/codeeditor/jedframecomponent.h"

#include <algorithm>

namespace {

// Stacks the find bar, code view and status line, and replaces the last two together when the
// syntax changes. The constructor uses the same rebuild, with no earlier text to carry over. The
// bar takes up height only while visible, so showing or hiding it needs a new layout.
constexpr int jedframe_findbarheight = 26;
constexpr int jedframe_statusheight = 20;

} // namespace

JedFrameComponent::JedFrameComponent(t_object *ownerobj, t_symbol *syntax)
    : findBar(false), owner(ownerobj) {
    findBar.owner = owner;
    findBar.setVisible(false);
    addChildComponent(findBar);
    rebuild(syntax);
}

JedFrameComponent::~JedFrameComponent() {
    // The status line refers to the code view and detaches from it when destroyed, so it must go
    // first.
    statusLine.reset();
    textEditor.reset();
}

void JedFrameComponent::rebuild(t_symbol *syntax) {
    const juce::String text = textEditor ? textEditor->getText() : juce::String();
    const std::vector<JedErrorReport> reports =
        textEditor ? textEditor->reports() : std::vector<JedErrorReport>();
    const bool had = textEditor != nullptr;
    statusLine.reset(); // it listens to the old code view
    textEditor = std::make_unique<JedTextEditor>(owner, syntax);
    addAndMakeVisible(*textEditor->area);
    statusLine = std::make_unique<JedLineComponent>(owner, *textEditor->editor);
    addAndMakeVisible(*statusLine);
    if (had) textEditor->setText(text);
    for (const JedErrorReport &r : reports)
        textEditor->addAnnotation(r);
    resized();
}

void JedFrameComponent::showFindBar(bool shown) {
    findBar.setVisibleAndSelectText(shown);
    resized();
}

void JedFrameComponent::resized() {
    const int top = findBar.isVisible() ? jedframe_findbarheight : 0;
    findBar.setBounds(0, 0, getWidth(), top);
    // Keeps the code view's height from going negative: at height 30 with the bar shown, top and
    // bottom are both 26, leaving 4 for the status line.
    const int bottom = std::max(top, getHeight() - jedframe_statusheight);
    if (textEditor) textEditor->area->setBounds(0, top, getWidth(), bottom - top);
    if (statusLine) statusLine->setBounds(0, bottom, getWidth(), getHeight() - bottom);
}
