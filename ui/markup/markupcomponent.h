// markupcomponent.h: what a markup box shows in a view: a hypertext on a background colour,
// inside a scrolling viewport or filling the component, whose link clicks go to the owner
// object's "action".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/hypertext/hypertextcomponent.h"
#include "vek_types.h"

class MarkupComponent : public juce::Component, private HypertextComponent::Listener {
  public:
    // With a viewport the hypertext grows to its text's height and scrolls.
    MarkupComponent(t_object *owner, bool withViewport);
    ~MarkupComponent() override;

    HypertextComponent &getHypertext() { return *hypertext; }
    juce::Viewport *getViewport() { return viewport.get(); }
    t_object *getOwner() const { return owner; }
    // The owner is going: link clicks from now on go nowhere.
    void forgetOwner() { owner = nullptr; }

    // The border becomes the hypertext's margins; the text is laid out again.
    void setBorder(int border);
    int getBorder() const { return border; }
    void setBackgroundColour(juce::Colour colour);
    juce::Colour getBackgroundColour() const { return background; }

    // Scrolls to the top and drops the text and links, before the text is laid out anew.
    void startLayout();
    // How many times the text was laid out anew since the component was made.
    int getLayoutCount() const { return layouts; }

    // Finds the text in what is shown: marks every place it occurs, makes one of them current and
    // scrolls that one into view. move 0, or a text other than the last one, starts at the first
    // place; 1 and -1 step to the next or previous place, round the ends. Empty text clears the
    // marks. Answers the number of places.
    int find(const juce::String &text, int move);

    void paint(juce::Graphics &g) override;
    void resized() override;

  private:
    void hyperlinkClicked(HypertextComponent *component, const juce::String &target) override;

    t_object *owner;
    std::unique_ptr<HypertextComponent> hypertext;
    std::unique_ptr<juce::Viewport> viewport;
    int border = 2;
    juce::Colour background{juce::Colours::transparentBlack};
    int layouts = 0;
    juce::String findText; // the text the marks are of
};
