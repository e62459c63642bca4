// The hypertext component: the spacing of appended pieces (or none), links as token ranges, the
// layout's height, clearing and deferred layout, and clicks, which reach the listeners only when
// they start and end on one link.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/hypertext/hypertextcomponent.h"

namespace {

const juce::Font kFont(20.0f);
const juce::Colour kPlain; // transparent black: the text colour

std::string joined(const HypertextComponent &h) {
    std::string text;
    for (const HypertextComponent::Token &t : h.getTokens())
        text += t.text.toStdString();
    return text;
}

juce::MouseEvent mouseAt(HypertextComponent &h, juce::Point<float> p) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, {}, {}, {},
                            {}, {}, &h, &h, {}, p, {}, 1, false);
}

// The centre of a token in the component's coordinates.
juce::Point<float> centreOf(const HypertextComponent &h, int token) {
    return h.getTokens()[static_cast<size_t>(token)].bounds.getCentre() +
           juce::Point<int>(h.horizontalBorder, h.verticalBorder).toFloat();
}

struct Recorder : HypertextComponent::Listener {
    void hyperlinkClicked(HypertextComponent *, const juce::String &target) override {
        order->push_back(name + ":" + target.toStdString());
        if (deletes) deletes->reset();
    }
    std::string name;
    std::vector<std::string> *order = nullptr;
    std::unique_ptr<HypertextComponent> *deletes = nullptr;
};

} // namespace

TEST(Hypertext, PiecesAreJoinedWithOneSpaceUnlessTheyAttachOrBringTheirOwn) {
    struct Case {
        std::vector<const char *> pieces;
        const char *text;
    } cases[] = {
        {{"Hello", "world"}, "Hello world"},
        {{"Hello", ", world"}, "Hello, world"},
        {{"Hello ", "  world"}, "Hello world"},
        {{"  Hello"}, "Hello"},
        {{"a", "=b", "(c", ")"}, "a=b (c)"},
        {{"a", "  b"}, "a  b"},
        {{"a", ""}, "a"},
        {{"one\ntwo", "three"}, "one\ntwo three"},
    };
    for (const Case &c : cases) {
        HypertextComponent h(false);
        h.setSize(400, 100);
        for (const char *piece : c.pieces)
            h.appendText(piece, kFont, kPlain);
        EXPECT_EQ(joined(h), c.text) << c.text;
    }
}

TEST(Hypertext, PiecesJoinAsGivenWithoutSpacesBetweenThem) {
    HypertextComponent h(false);
    h.spacesBetweenPieces = false;
    h.setSize(400, 100);
    for (const char *piece : {"  lead", "ing", " and ", " twice"})
        h.appendText(piece, kFont, kPlain);
    EXPECT_EQ(joined(h), "  leading and  twice");
}

// Cleared, the text starts again as at first; deferred, appending lays nothing out until the
// deferral ends.
TEST(Hypertext, ClearingAndDeferredLayout) {
    HypertextComponent h(true);
    h.setSize(400, 10);
    h.appendLink("link", "target", "", kFont, kPlain);
    h.clear();
    EXPECT_TRUE(h.getTokens().empty());
    EXPECT_TRUE(h.getLinks().empty());
    EXPECT_EQ(h.getHeight(), 0);
    h.appendText("word", kFont, kPlain);
    EXPECT_EQ(joined(h), "word"); // no space before the first piece again
    h.setLayoutDeferred(true);
    h.appendText("\nmore\nlines", kFont, kPlain);
    EXPECT_EQ(h.getHeight(), 20);
    h.setLayoutDeferred(false);
    EXPECT_EQ(h.getHeight(), 60);
}

// The underline of underlined words runs on under the spaces between them; a plain space draws
// nothing.
TEST(Hypertext, UnderlinesRunOnUnderSpaces) {
    HypertextComponent h(false);
    h.setSize(400, 40);
    juce::Font underlined(kFont);
    underlined.setUnderline(true);
    h.appendLink("aa   bb", "target", "", underlined, juce::Colours::red);
    h.appendText("cc", kFont, kPlain);
    h.appendText("   dd", kFont, kPlain);
    const juce::Image image = h.createComponentSnapshot(h.getLocalBounds(), true, 1.0f);
    auto inkUnder = [&](int token) {
        const HypertextComponent::Token &t = h.getTokens()[static_cast<size_t>(token)];
        const int x = juce::roundToInt(t.bounds.getCentreX());
        for (int y = juce::roundToInt(t.baseline); y < juce::roundToInt(t.bounds.getBottom()); ++y)
            if (image.getPixelAt(x, y).getAlpha() > 0) return true;
        return false;
    };
    ASSERT_EQ(h.getTokens()[1].kind, HypertextComponent::Token::Space);
    EXPECT_TRUE(inkUnder(1));
    ASSERT_EQ(h.getTokens()[5].kind, HypertextComponent::Token::Space);
    EXPECT_FALSE(inkUnder(5));
}

TEST(Hypertext, ALinkAfterAWordTakesTheSeparatingSpaceAsItsFirstToken) {
    HypertextComponent h(false);
    h.setSize(400, 100);
    h.appendText("See", kFont, kPlain);
    h.appendLink("the reference   ", "ref:print", "Opens the page", kFont, juce::Colours::blue);
    ASSERT_EQ(h.getLinks().size(), 1u);
    const HypertextComponent::Link &link = *h.getLinks()[0];
    EXPECT_EQ(link.firstToken, 1);
    EXPECT_EQ(link.lastToken, 4); // " ", "the", " ", "reference": the trailing spaces went
    EXPECT_EQ(h.getTokens()[1].text, " ");
    EXPECT_EQ(h.linkAt(centreOf(h, 1)), &link);
    EXPECT_EQ(h.linkAt(centreOf(h, 0)), nullptr);
}

TEST(Hypertext, AutoHeightFollowsTheLinesAndTheBorders) {
    HypertextComponent h(true);
    h.verticalBorder = 5;
    h.horizontalBorder = 3;
    h.setSize(400, 10);
    h.appendText("first line\nsecond line", kFont, kPlain);
    EXPECT_FLOAT_EQ(h.getLayoutHeight(), 40.0f);
    EXPECT_EQ(h.getHeight(), 50);
    EXPECT_EQ(h.getWidth(), 400);

    // Narrowed, the words wrap onto more lines and the height grows with them.
    h.setSize(3 * 2 + static_cast<int>(kFont.getStringWidthFloat("second")) + 1, 10);
    EXPECT_FLOAT_EQ(h.getLayoutHeight(), 80.0f);
    EXPECT_EQ(h.getHeight(), 90);
    for (const HypertextComponent::Token &t : h.getTokens()) {
        if (t.kind == HypertextComponent::Token::Word) {
            EXPECT_FLOAT_EQ(t.bounds.getX(), 0.0f) << t.text; // one word per line, at the left
        }
    }
}

TEST(Hypertext, AClickReachesTheListenersLastAddedFirstOnlyWhenItStaysOnOneLink) {
    HypertextComponent h(false);
    h.setSize(400, 100);
    h.appendLink("one", "first", "", kFont, kPlain);
    h.appendLink("two", "second", "tip two", kFont, kPlain);
    std::vector<std::string> order;
    Recorder a, b;
    a.name = "a";
    b.name = "b";
    a.order = b.order = &order;
    h.listeners = {&a, &b};
    const juce::Point<float> one = centreOf(h, h.getLinks()[0]->firstToken),
                             two = centreOf(h, h.getLinks()[1]->lastToken);

    h.mouseDown(mouseAt(h, one));
    h.mouseUp(mouseAt(h, two));
    EXPECT_TRUE(order.empty()) << "started on one link, ended on another";

    h.mouseDown(mouseAt(h, two));
    h.mouseUp(mouseAt(h, two));
    EXPECT_EQ(order, (std::vector<std::string>{"b:second", "a:second"}));

    h.mouseMove(mouseAt(h, two));
    EXPECT_EQ(h.getTooltip(), "tip two");
    h.mouseMove(mouseAt(h, one));
    EXPECT_EQ(h.getTooltip(), ""); // a link without a tooltip
    h.mouseMove(mouseAt(h, two));
    h.mouseDown(mouseAt(h, {390.0f, 90.0f}));
    EXPECT_EQ(h.getTooltip(), "") << "a press clears the tooltip";
}

TEST(Hypertext, AListenerThatDeletesTheComponentStopsTheOthers) {
    auto h = std::make_unique<HypertextComponent>(false);
    h->setSize(400, 100);
    h->appendLink("go", "there", "", kFont, kPlain);
    std::vector<std::string> order;
    Recorder first, deleting;
    first.name = "first";
    deleting.name = "deleting";
    first.order = deleting.order = &order;
    deleting.deletes = &h;
    h->listeners = {&first, &deleting};
    const juce::Point<float> at = centreOf(*h, 0);
    h->mouseDown(mouseAt(*h, at));
    h->mouseUp(mouseAt(*h, at));
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"deleting:there"});
}

// A piece of transparent black is drawn in the text colour, any other in its own colour; the
// borders move the text.
TEST(Hypertext, PiecesDrawInTheirOwnColourOrTheTextColour) {
    HypertextComponent h(false);
    h.horizontalBorder = 10;
    h.verticalBorder = 4;
    h.textColour = juce::Colours::green;
    h.setSize(300, 40);
    h.appendText("MMMM", kFont, kPlain);
    h.appendText("WWWW", kFont, juce::Colours::red);
    juce::Image image(juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g(image);
        h.paintEntireComponent(g, false);
    }
    auto colours = [&](int token) {
        std::set<std::string> seen;
        const juce::Rectangle<int> area =
            h.getTokens()[static_cast<size_t>(token)].bounds.toNearestInt().translated(10, 4);
        for (int y = area.getY(); y < area.getBottom(); y++)
            for (int x = area.getX(); x < area.getRight(); x++) {
                const juce::Colour c = image.getPixelAt(x, y);
                if (c.getAlpha() == 255) seen.insert(c.toDisplayString(false).toStdString());
            }
        return seen;
    };
    EXPECT_EQ(colours(0), std::set<std::string>{"008000"});
    EXPECT_EQ(colours(2), std::set<std::string>{"FF0000"});
    for (int y = 0; y < 40; y++)
        EXPECT_EQ(image.getPixelAt(5, y).getAlpha(), 0) << "the left border stays empty";
}

// The places a text occurs, as token ranges: case is ignored, a place may run over words, spaces
// and line breaks, places do not overlap, and empty text occurs nowhere.
TEST(Hypertext, FindingTextGivesTheTokenRangesOfEveryPlace) {
    HypertextComponent h(true);
    h.setSize(400, 10);
    h.spacesBetweenPieces = false;
    // Tokens: 0 "Metro", 1 " ", 2 "ticks", 3 " ", 4 "metronome", 5 "\n", 6 "aaaa"
    h.appendText("Metro ticks metronome\naaaa", kFont, kPlain);
    ASSERT_EQ(h.getTokens().size(), 7u);
    using R = HypertextComponent::TokenRange;
    struct Case {
        const char *text;
        std::vector<R> places;
    } cases[] = {
        {"metro", {{0, 0}, {4, 4}}},
        {"METRO", {{0, 0}, {4, 4}}},
        {"ticks metro", {{2, 4}}},
        {"o t", {{0, 2}}},
        {"nome\naa", {{4, 6}}},
        {"aa", {{6, 6}, {6, 6}}}, // "aaaa" holds two places that do not overlap
        {"", {}},
        {"tock", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(h.findText(c.text), c.places) << c.text;
}

// Marks paint behind their text, the current one in its own colour; clearing the text drops them.
TEST(Hypertext, MarksPaintBehindTheirTextAndGoWithTheText) {
    HypertextComponent h(true);
    h.setSize(200, 10);
    h.textColour = juce::Colours::transparentBlack; // only the marks show
    h.appendText("find me here", kFont, kPlain);
    h.setMarks(h.findText("e"), 1); // "me" holds the first, "here" the second and third
    ASSERT_EQ(h.getMarks().size(), 3u);
    juce::Image image(juce::Image::ARGB, h.getWidth(), h.getHeight(), true);
    {
        juce::Graphics g(image);
        h.paint(g);
    }
    auto colourAt = [&](int token) {
        const auto r = h.getRangeBounds({token, token}).toNearestInt();
        return image.getPixelAt(r.getX() + 1, r.getY() + 1).getARGB();
    };
    EXPECT_EQ(colourAt(2), HypertextComponent::kMarkColour) << "me";
    EXPECT_EQ(colourAt(4), HypertextComponent::kCurrentMarkColour) << "here";
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "find: no mark";
    EXPECT_TRUE(h.getRangeBounds({7, 7}).isEmpty()) << "a range past the text";
    h.clear();
    EXPECT_TRUE(h.getMarks().empty());
    EXPECT_EQ(h.getCurrentMark(), -1);
}
