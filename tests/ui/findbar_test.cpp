// Find bar tests: the messages each user action sends its owner (none without one), the width of
// the search field, the layout from the right edge, and showing it with its text selected.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/graphics/windowed_support.h"
#include "ui/findbar/findcomponent.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The message handlers are plain functions without access to the fixture, so the record is global.
// It outlives each test, which is why SetUp clears it.
std::vector<std::string> g_heard; // what owners were sent, in order

// The position in this list is the template argument of heard_plain, so the list must keep as many
// entries as the sequence passed to add_plain.
constexpr const char *kSelectors[] = {"findtextchanged", "findreturnkeypressed",
                                      "finddoneclicked", "findselectallclicked",
                                      "findnextclicked", "findprevclicked"};

// A method registered without arguments is not told which message called it. One instance per
// selector carries that as its index: heard_plain<2> notes "finddoneclicked".
template <int I> void *heard_plain(t_object *) {
    g_heard.push_back(kSelectors[I]);
    return nullptr;
}

// Registered with ATOM_LISTARGS, this gets the selector itself, so one function serves both result
// messages. Coordinates are cut to whole numbers: 10.0 and 20.0 after findresults1clicked are
// noted as "findresults1clicked 10 20".
void *heard_point(t_object *, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string line = s->s_name;
    for (t_atom_long i = 0; i < argc; ++i)
        line += " " + std::to_string(static_cast<int>(atom_getfloat(argv + i)));
    g_heard.push_back(line);
    return nullptr;
}

// The fold registers heard_plain<0> to heard_plain<5>, each under the selector of the same index.
template <int... I> void add_plain(t_class *c, std::integer_sequence<int, I...>) {
    (class_addmethod(c, as_method(heard_plain<I>), kSelectors[I], 0), ...);
}

t_object *new_owner() {
    // The class stays registered for the whole process while every test makes an owner, so only
    // the first call builds it. The caller owns the object returned, and TearDown frees it.
    if (!class_findbyname(S("nobox"), S("fbtest_owner"))) {
        t_class *c = class_new("fbtest_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        add_plain(c, std::make_integer_sequence<int, 6>());
        for (const char *s : {"findresults1clicked", "findresults2clicked"})
            class_addmethod(c, as_method(heard_point), s, ATOM_LISTARGS, 0);
        class_register(S("nobox"), c);
    }
    return static_cast<t_object *>(object_alloc(class_findbyname(S("nobox"), S("fbtest_owner"))));
}

// A bar 600 x 26 in a window on the desktop, told to an owner that notes what it hears.
class FindBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_heard.clear();
        owner = new_owner();
        bar.owner = owner;
        window.setBounds(100, 100, 600, 26);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        bar.setBounds(0, 0, 600, 26);
        window.addAndMakeVisible(bar);
    }
    void TearDown() override {
        window.removeFromDesktop();
        object_free(owner);
    }
    // Compares the whole record, so a wrong, repeated or additional message before the match keeps
    // it from being equal. It runs the message loop because clicks and text changes are delivered
    // later, and gives up after 30 seconds.
    bool heard(const std::vector<std::string> &expected) {
        return run_loop_until([&] { return g_heard == expected; }, 30000);
    }

    t_object *owner = nullptr;
    juce::Component window;
    FindComponent bar{true};
};

TEST_F(FindBarTest, EachButtonSendsItsMessage) {
    const struct {
        int button;
        const char *message;
    } cases[] = {{FindComponent::kDone, "finddoneclicked"},
                 {FindComponent::kSelectAll, "findselectallclicked"},
                 {FindComponent::kNext, "findnextclicked"},
                 {FindComponent::kPrev, "findprevclicked"}};
    for (const auto &c : cases) {
        g_heard.clear();
        // triggerClick only posts the click. The message reaches the owner when heard runs the
        // loop.
        bar.getButton(c.button).triggerClick();
        EXPECT_TRUE(heard({c.message})) << c.message;
    }
}

TEST_F(FindBarTest, EscapeInTheFieldIsDoneAndReturnAndTypingAreTheirOwn) {
    FindComponentTextEditor &field = bar.getSearchField();
    // The key is handed straight to the field, so the test does not depend on the window having
    // the keyboard focus.
    field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(heard({"finddoneclicked"}));
    g_heard.clear();
    field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(heard({"findreturnkeypressed"}));
    g_heard.clear();
    field.insertTextAtCaret("abc");
    EXPECT_TRUE(heard({"findtextchanged"}));
    EXPECT_EQ(bar.getSearchText(), "abc");
}

TEST_F(FindBarTest, APressOnAResultLabelSendsItsBottomLeftCornerOnScreen) {
    for (FindComponentLabel *label : {&bar.getTopResults(), &bar.getSubpatcherResults()}) {
        // The expected point is the label's top left corner on screen moved down by its height.
        const juce::Point<int> corner =
            label->getScreenPosition().translated(0, label->getHeight());
        g_heard.clear();
        // The event's own position is (0, 0), so the coordinates sent can only come from the
        // label's place on screen.
        label->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, label, label, juce::Time(),
                                          {}, juce::Time(), 1, false));
        const std::string which = label == &bar.getTopResults() ? "1" : "2";
        // There is no wait here: the message is sent within mouseDown itself.
        EXPECT_EQ(g_heard, (std::vector<std::string>{"findresults" + which + "clicked " +
                                                     std::to_string(corner.x) + " " +
                                                     std::to_string(corner.y)}));
    }
}

TEST_F(FindBarTest, WithoutAnOwnerNothingIsSent) {
    bar.owner = nullptr;
    bar.getButton(FindComponent::kDone).triggerClick();
    bar.getSearchField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    bar.getTopResults().mouseDown(juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        &bar.getTopResults(), &bar.getTopResults(), juce::Time(), {}, juce::Time(), 1, false));
    // Messages arrive in order: once a marker posted now has come, so has the click.
    bool marker = false;
    juce::MessageManager::callAsync([&marker] { marker = true; });
    EXPECT_TRUE(run_loop_until([&marker] { return marker; }, 30000));
    EXPECT_TRUE(g_heard.empty());
}

TEST(FindBar, TheSearchFieldTakesAThirdOfTheRestWithinItsLimits) {
    const struct {
        // The rest is the width less the four buttons and a further 32. For 700 that is 700 - 200
        // - 32 = 468, a third of which is 156. For 400 it is 218, giving 72, below the least of
        // 100. For 2000 the third is 589, cut to the most, 250. A width of 0 leaves a negative
        // rest and still gives 100.
        int width, prev, next, done, selectAll, expected;
    } cases[] = {{400, 30, 40, 40, 40, 100}, // 72 raised to the least
                 {700, 40, 40, 40, 80, 156},
                 {2000, 40, 40, 40, 80, 250},
                 {0, 40, 40, 40, 80, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(FindComponent::searchFieldWidth(c.width, c.prev, c.next, c.done, c.selectAll),
                  c.expected)
            << c.width;
}

TEST_F(FindBarTest, ItsChildrenLieFromTheRightEdgeFourPixelsApart) {
    const juce::TextButton &done = bar.getButton(FindComponent::kDone);
    const juce::TextButton &next = bar.getButton(FindComponent::kNext);
    const juce::TextButton &prev = bar.getButton(FindComponent::kPrev);
    const juce::TextButton &selectAll = bar.getButton(FindComponent::kSelectAll);
    const FindComponentTextEditor &field = bar.getSearchField();
    EXPECT_EQ(done.getHeight(), 20);
    EXPECT_EQ(field.getHeight(), 22);
    // The right edge is 600 - 4. Each child is centred in the height of 26: a button of 20 starts
    // at 3, the field of 22 at 2. From the right come done, the field, next, prev and select all.
    EXPECT_EQ(done.getRight(), 596);
    EXPECT_EQ(done.getY(), 3);
    EXPECT_EQ(field.getRight(), done.getX() - 4);
    EXPECT_EQ(field.getY(), 2);
    // The buttons' real widths are passed in, so the check holds whatever widths they were given.
    EXPECT_EQ(field.getWidth(),
              FindComponent::searchFieldWidth(600, prev.getWidth(), next.getWidth(),
                                              done.getWidth(), selectAll.getWidth()));
    EXPECT_EQ(next.getRight(), field.getX() - 4);
    EXPECT_EQ(prev.getRight(), next.getX() - 4);
    EXPECT_EQ(selectAll.getRight(), prev.getX() - 4);
    EXPECT_EQ(bar.getTopResults().getPosition(), juce::Point<int>(4, 2));
    // The second label starts at the first one's right edge, since the 4 is the first label's own
    // left margin; the two have no gap between them.
    EXPECT_EQ(bar.getSubpatcherResults().getPosition(),
              juce::Point<int>(bar.getTopResults().getWidth() + 4, 2));
}

// A text editor makes the toolkit poll the mouse for as long as it exists: a bar never shown has
// none. Shown, or asked for its field, it makes the field in its place.
TEST_F(FindBarTest, TheSearchFieldIsMadeWhenFirstNeeded) {
    for (bool byShowing : {true, false}) {
        FindComponent other(false);
        other.setBounds(0, 0, 600, 26);
        // Only hasSearchField can check this, because getSearchField would make the field it is
        // asked about.
        EXPECT_FALSE(other.hasSearchField());
        EXPECT_EQ(other.getSearchText(), "");
        if (byShowing)
            other.setVisibleAndSelectText(true);
        else
            other.getSearchField();
        ASSERT_TRUE(other.hasSearchField()) << byShowing;
        const FindComponentTextEditor &field = other.getSearchField();
        EXPECT_EQ(field.getParentComponent(), &other);
        // The bounds were set before the field existed, so making it has to lay it out as well.
        // Without that it would keep an empty size until the next resize.
        EXPECT_EQ(field.getRight(), other.getButton(FindComponent::kDone).getX() - 4);
        EXPECT_EQ(field.getHeight(), 22);
    }
}

TEST_F(FindBarTest, TheSelectAllButtonComesAndGoesAsAChild) {
    EXPECT_EQ(bar.getButton(FindComponent::kSelectAll).getParentComponent(), &bar);
    bar.setSelectAllButtonVisible(false);
    EXPECT_FALSE(bar.isSelectAllButtonVisible());
    // The button is taken out of the bar rather than just hidden, but it still exists, so
    // getButton stays valid and it can be added again.
    EXPECT_EQ(bar.getButton(FindComponent::kSelectAll).getParentComponent(), nullptr);
    bar.setSelectAllButtonVisible(true);
    EXPECT_EQ(bar.getButton(FindComponent::kSelectAll).getParentComponent(), &bar);
}

TEST_F(FindBarTest, ShowingTheBarSelectsTheWholeSearchTextAndFocusesTheField) {
    bar.setVisible(false);
    // The false sets the text without telling listeners. The selection is then emptied, so the
    // range found later must come from setVisibleAndSelectText.
    bar.getSearchField().setText("abc", false);
    bar.getSearchField().setHighlightedRegion({});
    bar.setVisibleAndSelectText(true);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.getSearchField().getHighlightedRegion(), juce::Range<int>(0, 3));
    // The window system grants the focus in its own time, so this waits for it.
    EXPECT_TRUE(
        run_loop_until([this] { return bar.getSearchField().hasKeyboardFocus(false); }, 30000));
    bar.setVisibleAndSelectText(false);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(FindBarTest, ItPaintsABlueGradientWithALineAlongTheBottom) {
    bar.setSelectAllButtonVisible(false);
    const juce::Image shown = bar.createComponentSnapshot({0, 0, 600, 26}, false);
    // The column x = 1 lies left of the labels, which start at 4, so only the bar's own background
    // is read. Row 0 is near the start of the gradient, not exactly on it, hence the tolerance.
    const juce::Colour top = shown.getPixelAt(1, 0);
    EXPECT_NEAR(top.getRed(), 213, 2);
    EXPECT_NEAR(top.getBlue(), 231, 2);
    // Row 25 is the last of the 26.
    EXPECT_EQ(shown.getPixelAt(1, 25), juce::Colour(182, 186, 192));
}

} // namespace
