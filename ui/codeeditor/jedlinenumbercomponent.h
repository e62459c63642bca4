// jedlinenumbercomponent.h: the gutter left of a code view: the numbers of the lines on screen,
// right-aligned on a grid of at least four digits, on a light grey band.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class JedLineNumberComponent : public juce::Component {
  public:
    explicit JedLineNumberComponent(juce::CodeEditorComponent &editor);

    void paint(juce::Graphics &g) override;
    // The digits of the grid: those of (first line on screen + lines on screen + 2), at least 4.
    int digits() const;
    // The width the gutter needs: the editor font's character width times the digits, + 8.
    int gutterWidth() const;
    // Repaints when the lines on screen or their count changed since the last paint.
    void update();

  private:
    juce::CodeEditorComponent &editor;
    int paintedFirst = -1;
    int paintedCount = -1;
    int paintedLines = -1;
};
