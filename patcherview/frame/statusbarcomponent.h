// statusbarcomponent.h: the one-line strip at the bottom of a patcher window that shows the clue
// window's text while its window is active; its tooltip is the whole text.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class StatusBarComponent : public juce::Component, public juce::TooltipClient {
  public:
    static constexpr int kHeight = 20;

    StatusBarComponent();
    ~StatusBarComponent() override;

    // The text while the top-level window is active, else nothing; repaints.
    void setStatusText(const juce::String &text);
    const juce::String &getStatusText() const { return text; }
    const juce::Font &getFont() const { return font; }

    juce::String getTooltip() override { return text; }
    void paint(juce::Graphics &g) override;
    void resized() override;

  private:
    juce::Font font;
    juce::String text;
    t_object *clueListener; // follows the clue object's text; freed with the bar
};
