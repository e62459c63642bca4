// hypertext component: pieces of text become tokens (words, whitespace runs, line breaks) that a
// word-wrapping layout places; links are ranges of tokens.
#include "ui/hypertext/hypertextcomponent.h"

#include <algorithm>

namespace {

// Characters that attach to the text before them: no space is put in front of a piece that
// starts with one.
bool attaches(juce::juce_wchar c) {
    return juce::String(":;\"'.,)!?/><&=").containsChar(c);
}

bool isSpace(juce::juce_wchar c) {
    return c == ' ' || c == '\t';
}

bool isBreak(juce::juce_wchar c) {
    return c == '\n' || c == '\r';
}

} // namespace

HypertextComponent::HypertextComponent(bool autoHeight_) : autoHeight(autoHeight_) {
    setName("hypertext");
}

HypertextComponent::~HypertextComponent() = default;

void HypertextComponent::appendText(const juce::String &text, const juce::Font &font,
                                    juce::Colour colour) {
    appendPiece(text, font, colour);
    if (!layoutDeferred) relayout();
}

void HypertextComponent::appendLink(const juce::String &text, const juce::String &target,
                                    const juce::String &tooltip, const juce::Font &font,
                                    juce::Colour colour) {
    // Taken before the append, so a separating space that appendPiece puts first belongs to the
    // link: after the single token "see", the link "the docs" covers tokens 1 to 4, which are a
    // space, "the", a space and "docs". Empty text adds no token and leaves lastToken one below
    // firstToken, a range linkAt cannot match.
    const int first = static_cast<int>(tokens.size());
    appendPiece(text.trimCharactersAtEnd(" "), font, colour);
    auto link = std::make_unique<Link>();
    link->target = target;
    link->tooltip = tooltip;
    link->firstToken = first;
    link->lastToken = static_cast<int>(tokens.size()) - 1;
    // Each link has its own allocation, so the pointers that linkAt returns and pressedLink holds
    // stay valid while this vector grows; clear() ends them.
    links.push_back(std::move(link));
    if (!layoutDeferred) relayout();
}

void HypertextComponent::clear() {
    tokens.clear();
    links.clear();
    marks.clear();
    currentMark = -1;
    // The link was destroyed above; a mouse release that follows must not read it.
    pressedLink = nullptr;
    // Zero makes the next piece count as the first: with spacesBetweenPieces set, no space goes
    // before it and its leading blanks are dropped.
    lastCharacter = 0;
    setTooltip({});
    if (!layoutDeferred) relayout();
}

void HypertextComponent::setLayoutDeferred(bool deferred) {
    // The flag does not nest: one call with false ends the deferral however many calls with true
    // came before. Repeating the current state costs no layout.
    if (deferred == layoutDeferred) return;
    layoutDeferred = deferred;
    if (!deferred) relayout();
}

// With spacesBetweenPieces set, "world" after "Hello" gets a space token of its own before it, "
// world" keeps its blank, and " , then" becomes ", then". After "Hello ", the piece " world"
// becomes "world".
void HypertextComponent::appendPiece(const juce::String &piece, const juce::Font &font,
                                     juce::Colour colour) {
    const juce::String trimmed = piece.trimCharactersAtStart(" ");
    juce::String appended;
    if (!spacesBetweenPieces) {
        appended = piece;
    } else if (lastCharacter == 0 || juce::CharacterFunctions::isWhitespace(lastCharacter) ||
               (trimmed.isNotEmpty() && attaches(trimmed[0]))) {
        appended = trimmed;
    } else {
        appended = piece;
        if (piece.isNotEmpty() && !juce::CharacterFunctions::isWhitespace(piece[0]) &&
            !attaches(piece[0]))
            appendTokens(" ", font, colour);
    }
    appendTokens(appended, font, colour);
    // A piece that comes out empty, such as blanks after a space, leaves the last character as it
    // was, so the next piece is still judged against the text before it.
    if (appended.isNotEmpty()) lastCharacter = appended.getLastCharacter();
}

// Cuts the text into runs, each one a token with the given font and colour: "a", two blanks, "b",
// a line feed and "c" give five tokens, the two blanks being one.
void HypertextComponent::appendTokens(const juce::String &text, const juce::Font &font,
                                      juce::Colour colour) {
    for (juce::String::CharPointerType p = text.getCharPointer(); !p.isEmpty();) {
        Token token;
        token.font = font;
        token.colour = colour;
        juce::String::CharPointerType start = p;
        const juce::juce_wchar c = *p;
        if (isBreak(c)) {
            token.kind = Token::LineBreak;
            if (p.getAndAdvance() == '\r' && *p == '\n') ++p;
        } else if (isSpace(c)) {
            token.kind = Token::Space;
            while (isSpace(*p))
                ++p;
        } else {
            while (!p.isEmpty() && !isSpace(*p) && !isBreak(*p))
                ++p;
        }
        token.text = juce::String(start, p);
        tokens.push_back(std::move(token));
    }
}

void HypertextComponent::relayout() {
    layOut(static_cast<float>(getWidth() - 2 * horizontalBorder));
    if (autoHeight) {
        const int height = static_cast<int>(std::ceil(layoutHeight)) + 2 * verticalBorder;
        // A new size calls resized(), which lays out again; the width is unchanged, so the second
        // pass finds the same height and the recursion stops.
        if (height != getHeight()) setSize(getWidth(), height);
    }
    repaint();
}

void HypertextComponent::resized() {
    relayout();
}

// Words wrap at the width; whitespace never starts a new line. Each line is as high as its
// tallest font and is shifted for the horizontal justification.
void HypertextComponent::layOut(float width) {
    float y = 0.0f;
    size_t lineStart = 0;
    float x = 0.0f;
    // Closes the line of tokens from lineStart up to, but not including, end. The loop below has
    // set only their x and width; here they get the line's top, height, baseline and shift.
    auto finishLine = [&](size_t end) {
        float height = 0.0f, ascent = 0.0f, visible = 0.0f;
        for (size_t i = lineStart; i < end; i++) {
            height = std::max(height, tokens[i].font.getHeight());
            ascent = std::max(ascent, tokens[i].font.getAscent());
            // The right edge of the last word, so trailing whitespace does not move
            // right-justified or centred text: with a width of 100 and words ending at 60, right
            // shifts by 40 and centred by 20.
            if (tokens[i].kind == Token::Word) visible = tokens[i].bounds.getRight();
        }
        float shift = 0.0f;
        if (justification.testFlags(juce::Justification::right))
            shift = width - visible;
        else if (justification.testFlags(juce::Justification::horizontallyCentred))
            shift = (width - visible) * 0.5f;
        for (size_t i = lineStart; i < end; i++) {
            Token &t = tokens[i];
            // A line wider than the width would get a negative shift; holding it at zero keeps the
            // start of the line in place.
            t.bounds = {t.bounds.getX() + std::max(0.0f, shift), y, t.bounds.getWidth(), height};
            t.baseline = y + ascent;
        }
        y += height;
        lineStart = end;
        x = 0.0f;
    };
    for (size_t i = 0; i < tokens.size(); i++) {
        Token &t = tokens[i];
        const float w = t.kind == Token::LineBreak ? 0.0f : t.font.getStringWidthFloat(t.text);
        // At width 100 with x at 70, a word 30 wide still fits and one 40 wide wraps. A word that
        // opens its line stays there however wide it is, so it overruns the width instead of being
        // split.
        if (t.kind == Token::Word && i > lineStart && x + w > width) finishLine(i);
        t.bounds = {x, 0.0f, w, 0.0f};
        x += w;
        // The break belongs to the line it ends, so an empty line gets the height of the break's
        // font.
        if (t.kind == Token::LineBreak) finishLine(i + 1);
    }
    // The last line has no break to close it; text that ends with a break gets no further empty
    // line.
    if (lineStart < tokens.size()) finishLine(tokens.size());
    layoutHeight = y;
}

int HypertextComponent::tokenAt(juce::Point<float> point) const {
    const juce::Point<float> p =
        point - juce::Point<int>(horizontalBorder, verticalBorder).toFloat();
    for (size_t i = 0; i < tokens.size(); i++)
        if (tokens[i].bounds.contains(p)) return static_cast<int>(i);
    return -1;
}

HypertextComponent::Link *HypertextComponent::linkAt(juce::Point<float> point) const {
    const int token = tokenAt(point);
    if (token < 0) return nullptr;
    for (const std::unique_ptr<Link> &link : links)
        if (link->firstToken <= token && token <= link->lastToken) return link.get();
    return nullptr;
}

std::vector<HypertextComponent::TokenRange>
HypertextComponent::findText(const juce::String &text) const {
    std::vector<TokenRange> found;
    if (text.isEmpty()) return found;
    juce::String all;
    std::vector<int> starts; // where each token's text begins in all
    for (const Token &t : tokens) {
        starts.push_back(all.length());
        all += t.kind == Token::LineBreak ? juce::String("\n") : t.text;
    }
    const juce::String haystack = all.toLowerCase(), needle = text.toLowerCase();
    // The token holding the character at index i.
    auto tokenOf = [&starts](int i) {
        // Finds the first token that starts after i and steps back one: "Hello world" has the
        // starts 0, 5 and 6, so index 5 gives token 1 and index 10 gives token 2. Tokens are never
        // empty, so no two share a start.
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), i) -
                                starts.begin()) -
               1;
    };
    // The search goes on behind each match, so "aa" is found twice in "aaaa". Matches inside one
    // word yield equal ranges, as "a" does three times in "banana".
    for (int at = haystack.indexOf(needle); at >= 0;
         at = haystack.indexOf(at + needle.length(), needle))
        found.push_back({tokenOf(at), tokenOf(at + needle.length() - 1)});
    return found;
}

void HypertextComponent::setMarks(std::vector<TokenRange> ranges, int current) {
    marks = std::move(ranges);
    currentMark = current >= 0 && current < static_cast<int>(marks.size()) ? current : -1;
    repaint();
}

juce::Rectangle<float> HypertextComponent::getRangeBounds(TokenRange range) const {
    const int count = static_cast<int>(tokens.size());
    if (range.first < 0 || range.last >= count || range.first > range.last) return {};
    juce::Rectangle<float> r = tokens[static_cast<size_t>(range.first)].bounds;
    for (int i = range.first + 1; i <= range.last; ++i)
        r = r.getUnion(tokens[static_cast<size_t>(i)].bounds);
    return r.translated(static_cast<float>(horizontalBorder), static_cast<float>(verticalBorder));
}

// Each token of a mark gets its own rectangle: a mark over a line break covers both lines' parts.
// The current mark paints last, over another mark of the same token.
void HypertextComponent::paintMarks(juce::Graphics &g, float dx, float dy) const {
    auto paintRange = [&](TokenRange range, juce::uint32 colour) {
        g.setColour(juce::Colour(colour));
        for (int i = std::max(range.first, 0);
             i <= range.last && i < static_cast<int>(tokens.size()); ++i) {
            const Token &t = tokens[static_cast<size_t>(i)];
            if (t.kind != Token::LineBreak) g.fillRect(t.bounds.translated(dx, dy));
        }
    };
    for (size_t m = 0; m < marks.size(); ++m)
        if (static_cast<int>(m) != currentMark) paintRange(marks[m], kMarkColour);
    if (currentMark >= 0) paintRange(marks[static_cast<size_t>(currentMark)], kCurrentMarkColour);
}

void HypertextComponent::paint(juce::Graphics &g) {
    const float dx = static_cast<float>(horizontalBorder), dy = static_cast<float>(verticalBorder);
    paintMarks(g, dx, dy);
    g.setColour(textColour);
    for (const Token &t : tokens) {
        // White space is drawn only for its underline, which then runs on between the words.
        if (t.kind == Token::LineBreak || (t.kind == Token::Space && !t.font.isUnderlined()))
            continue;
        const int x = juce::roundToInt(dx + t.bounds.getX());
        const int baseline = juce::roundToInt(dy + t.baseline);
        // Zero stands for textColour, which is already set above; another colour is set inside a
        // saved state so that it does not carry over to the next token.
        if (t.colour.getARGB() == 0) {
            g.setFont(t.font);
            g.drawSingleLineText(t.text, x, baseline);
        } else {
            juce::Graphics::ScopedSaveState saved(g);
            g.setColour(t.colour);
            g.setFont(t.font);
            g.drawSingleLineText(t.text, x, baseline);
        }
    }
}

void HypertextComponent::mouseMove(const juce::MouseEvent &e) {
    if (Link *link = linkAt(e.position)) {
        setTooltip(link->tooltip);
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    } else {
        setTooltip({});
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
}

void HypertextComponent::mouseDown(const juce::MouseEvent &e) {
    pressedLink = linkAt(e.position);
    if (pressedLink) setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip({});
}

// Listeners hear of the click last added first; one of them may delete the component, which
// ends the calls.
void HypertextComponent::mouseUp(const juce::MouseEvent &e) {
    Link *pressed = pressedLink;
    pressedLink = nullptr;
    // A click counts only when press and release hit the same link; letting go elsewhere cancels
    // it.
    if (!pressed || linkAt(e.position) != pressed) return;
    // The target and the listener list are copied, because a listener may call clear(), which
    // destroys the link, or change the list during the loop.
    const juce::String target = pressed->target;
    const std::vector<Listener *> told = listeners;
    juce::Component::SafePointer<HypertextComponent> alive(this);
    for (size_t i = told.size(); i-- > 0;) {
        told[i]->hyperlinkClicked(this, target);
        if (!alive) return;
    }
}
