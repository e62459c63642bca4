// hypertextcomponent.h: flowing text built from pieces, each with its own font and colour, some of
// them links. Hovering a link shows its tooltip and a pointing hand; clicking it tells the
// listeners the link's target. The text grows until it is cleared.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class HypertextComponent : public juce::Component, public juce::SettableTooltipClient {
  public:
    struct Link {
        virtual ~Link() = default;
        juce::String target;
        juce::String tooltip;
        int firstToken = 0;
        int lastToken = 0;
    };

    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void hyperlinkClicked(HypertextComponent *component,
                                      const juce::String &target) = 0;
    };

    // One word, whitespace run or line break of the text, with where the layout put it.
    struct Token {
        enum Kind { Word, Space, LineBreak };
        Kind kind = Word;
        juce::String text;
        juce::Font font;
        juce::Colour colour; // fully transparent black: drawn in the text colour
        juce::Rectangle<float> bounds;
        float baseline = 0.0f;
    };

    // Tokens first to last, both included.
    struct TokenRange {
        int first = 0;
        int last = 0;
        bool operator==(const TokenRange &other) const = default;
    };

    explicit HypertextComponent(bool autoHeight);
    ~HypertextComponent() override;

    void appendText(const juce::String &text, const juce::Font &font, juce::Colour colour);
    void appendLink(const juce::String &text, const juce::String &target,
                    const juce::String &tooltip, const juce::Font &font, juce::Colour colour);
    // Drops every piece and link.
    void clear();
    // While deferred, appending and clearing lay nothing out; ending the deferral lays the text
    // out once. Many pieces appended in a row then cost one layout instead of one each.
    void setLayoutDeferred(bool deferred);
    // Lays the text out again for the width; with auto height the height follows the text.
    void relayout();

    // The token under a point of the component, or -1.
    int tokenAt(juce::Point<float> point) const;
    // The first link, in append order, that holds the token under the point, or null.
    Link *linkAt(juce::Point<float> point) const;

    // The places the text occurs in the shown text, case ignored, first to last; a place may run
    // over several words, the spaces between them and line breaks (matched by "\n"). Places do
    // not overlap. Empty text occurs nowhere.
    std::vector<TokenRange> findText(const juce::String &text) const;
    // Marks the ranges with a highlight behind their text, the one at index current (-1: none)
    // stronger than the others; an empty list clears the marks, and so does clear().
    void setMarks(std::vector<TokenRange> ranges, int current);
    const std::vector<TokenRange> &getMarks() const { return marks; }
    int getCurrentMark() const { return currentMark; }
    // The rectangle the range covers in the component, or empty when it is out of range.
    juce::Rectangle<float> getRangeBounds(TokenRange range) const;

    // The colours of the marks behind found text.
    static constexpr juce::uint32 kMarkColour = 0xfffff08a;
    static constexpr juce::uint32 kCurrentMarkColour = 0xffffb020;

    const std::vector<Token> &getTokens() const { return tokens; }
    const std::vector<std::unique_ptr<Link>> &getLinks() const { return links; }
    float getLayoutHeight() const { return layoutHeight; }

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

    std::vector<Listener *> listeners; // not owned; users add and remove themselves
    juce::Colour textColour = juce::Colours::black;
    juce::Justification justification{juce::Justification::centredLeft};
    int horizontalBorder = 0;
    int verticalBorder = 0;
    // Set: a piece that neither starts with white space nor attaches gets one space before it,
    // and leading spaces after white space are dropped. Clear: pieces join exactly as given.
    bool spacesBetweenPieces = true;

  private:
    void appendPiece(const juce::String &piece, const juce::Font &font, juce::Colour colour);
    void appendTokens(const juce::String &text, const juce::Font &font, juce::Colour colour);
    void layOut(float width);

    void paintMarks(juce::Graphics &g, float dx, float dy) const;

    std::vector<std::unique_ptr<Link>> links;
    std::vector<Token> tokens;
    std::vector<TokenRange> marks;
    int currentMark = -1;
    float layoutHeight = 0.0f;
    Link *pressedLink = nullptr;
    bool autoHeight;
    bool layoutDeferred = false;
    juce::juce_wchar lastCharacter = 0;
};
