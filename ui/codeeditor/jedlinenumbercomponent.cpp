// jed line number component: the gutter's width and the painting of its line numbers.
#include "ui/codeeditor/jedlinenumbercomponent.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Works out how wide the gutter must be and paints the numbers of the visible lines in it. Each
// paint records the view it showed, and update compares the editor with that record to skip
// needless repaints.
constexpr int jedlinenumber_mindigits = 4;
constexpr int jedlinenumber_pad = 8;   // added to the digits' width
constexpr int jedlinenumber_inset = 4; // left of the digit grid
const juce::Colour jedlinenumber_background(241, 241, 241);
const juce::Colour jedlinenumber_rule(83, 83, 83);
const juce::Colour jedlinenumber_text(130, 130, 130);

int jedlinenumber_countdigits(int n) {
    int d = 1;
    for (n = std::abs(n); n >= 10; n /= 10)
        d++;
    return d;
}

} // namespace

JedLineNumberComponent::JedLineNumberComponent(juce::CodeEditorComponent &codeeditor)
    : editor(codeeditor) {
    setInterceptsMouseClicks(false, false);
}

int JedLineNumberComponent::digits() const {
    const int last = editor.getFirstLineOnScreen() + editor.getNumLinesOnScreen() + 2;
    return std::max(jedlinenumber_mindigits, jedlinenumber_countdigits(last));
}

int JedLineNumberComponent::gutterWidth() const {
    return static_cast<int>(editor.getCharWidth() * static_cast<float>(digits())) +
           jedlinenumber_pad;
}

void JedLineNumberComponent::update() {
    if (editor.getFirstLineOnScreen() == paintedFirst &&
        editor.getNumLinesOnScreen() == paintedCount &&
        editor.getDocument().getNumLines() == paintedLines)
        return;
    repaint();
}

void JedLineNumberComponent::paint(juce::Graphics &g) {
    const int first = editor.getFirstLineOnScreen();
    const int shown = editor.getNumLinesOnScreen();
    paintedFirst = first;
    paintedCount = shown;
    paintedLines = editor.getDocument().getNumLines();
    g.fillAll(jedlinenumber_background);
    g.setColour(jedlinenumber_rule);
    g.drawVerticalLine(getWidth() - 1, 0.0f, static_cast<float>(getHeight()));
    const juce::Font font = editor.getFont();
    const float charwidth = editor.getCharWidth();
    const int grid = digits();
    const int lineheight = editor.getLineHeight();
    // At least 1, so that an empty document still shows a number.
    const int last = std::max(1, std::min(first + shown + 1, paintedLines));
    g.setFont(font);
    g.setColour(jedlinenumber_text);
    for (int k = first + 1; k <= last; ++k) {
        const juce::String number(k);
        // Right-aligns by whole characters, which assumes a fixed-width font: on a grid of 4 with
        // characters 7 wide, "12" starts at 2 * 7 + 4 = 18.
        const float x =
            static_cast<float>(grid - number.length()) * charwidth + jedlinenumber_inset;
        // Rows count from the first visible line, while drawing wants the baseline, hence the
        // added ascent.
        const float baseline = static_cast<float>((k - first - 1) * lineheight) + font.getAscent();
        g.drawSingleLineText(number, juce::roundToInt(x), juce::roundToInt(baseline));
    }
}
