// markup component: the hypertext of a markup box, its viewport and background, and the link
// clicks it hands to its owner.
#include "ui/markup/markupcomponent.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vek_object.h"
#include "vek_symbol.h"

MarkupComponent::MarkupComponent(t_object *owner_, bool withViewport)
    : owner(owner_), hypertext(std::make_unique<HypertextComponent>(withViewport)) {
    setName("markup");
    hypertext->spacesBetweenPieces = false; // the markup's own white space separates its runs
    if (withViewport) {
        viewport = std::make_unique<juce::Viewport>();
        viewport->setWantsKeyboardFocus(false);
        viewport->setScrollBarsShown(true, false);
        viewport->setViewedComponent(hypertext.get(), false);
        addAndMakeVisible(*viewport);
    } else {
        addAndMakeVisible(*hypertext);
    }
    hypertext->listeners.push_back(this);
}

MarkupComponent::~MarkupComponent() {
    if (viewport) viewport->setViewedComponent(nullptr, false);
}

void MarkupComponent::setBorder(int border_) {
    border = border_;
    hypertext->horizontalBorder = border;
    hypertext->verticalBorder = border;
    hypertext->relayout();
    resized();
    repaint();
}

void MarkupComponent::setBackgroundColour(juce::Colour colour) {
    if (colour == background) return;
    background = colour;
    repaint();
}

void MarkupComponent::startLayout() {
    ++layouts;
    if (viewport) viewport->setViewPosition(0, 0);
    hypertext->clear();
}

int MarkupComponent::find(const juce::String &text, int move) {
    const std::vector<HypertextComponent::TokenRange> &marks = hypertext->getMarks();
    if (move == 0 || text != findText || marks.empty()) {
        findText = text;
        hypertext->setMarks(hypertext->findText(text), 0);
    } else {
        const int count = static_cast<int>(marks.size());
        hypertext->setMarks(marks, ((hypertext->getCurrentMark() + move) % count + count) % count);
    }
    const int current = hypertext->getCurrentMark();
    if (viewport && current >= 0) {
        const auto r =
            hypertext->getRangeBounds(hypertext->getMarks()[static_cast<size_t>(current)])
                .toNearestInt();
        const auto shown = viewport->getViewArea();
        if (!shown.contains(r))
            viewport->setViewPosition(shown.getX(), std::max(0, r.getY() - shown.getHeight() / 3));
    }
    return static_cast<int>(hypertext->getMarks().size());
}

void MarkupComponent::paint(juce::Graphics &g) {
    g.fillAll(background);
}

// In a viewport the hypertext is as wide as the room beside the vertical scroll bar and as high
// as its text.
void MarkupComponent::resized() {
    if (viewport) {
        viewport->setBounds(getLocalBounds());
        hypertext->setSize(viewport->getMaximumVisibleWidth(), hypertext->getHeight());
    } else {
        hypertext->setBounds(getLocalBounds());
    }
}

// The owner may go during its "action" (a link that closes the patcher): nothing is touched
// after the call.
void MarkupComponent::hyperlinkClicked(HypertextComponent *, const juce::String &target) {
    if (!owner) return;
    const std::string text = target.toStdString();
    object_method(owner, gensym("action"), text.c_str());
}
