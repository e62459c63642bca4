// bookmarksbarcomponent.h: the strip along the top of a patcher window that will hold the
// bookmarks; for now the bar itself, drawn as the program's bars are.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BookmarksBarComponent : public juce::Component {
  public:
    static constexpr int kHeight = 26;

    BookmarksBarComponent();
    void paint(juce::Graphics &g) override;
};
