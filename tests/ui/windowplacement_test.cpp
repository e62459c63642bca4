// Window placement: saved rectangles fitted into the displays' user areas with the frame around
// them, rectangles read from preference numbers, and the rectangle a window has on screen.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/graphics/windowed_support.h"
#include "ui/placement/windowplacement.h"

namespace {

using Rect = juce::Rectangle<int>;

// One screen of 1280 x 1024 with a panel of 24 at the top, and a second one to its right.
const Rect kMain(0, 24, 1280, 1000);
// It begins at x 1280, exactly where the first area ends, so a rectangle across that edge is
// divided between the two without a gap.
const Rect kRight(1280, 0, 1920, 1080);

TEST(WindowPlacement, SavedRectanglesAreFittedIntoTheDisplayTheyOverlapMost) {
    struct Case {
        const char *what;
        Rect wanted;
        juce::BorderSize<int> frame;
        std::vector<Rect> areas;
        Rect fitted;
    };
    // The order is top, left, bottom, right: a title bar of 20 and edges of 2. The fitted
    // rectangle is the content, and the frame around it has to lie inside the area as well.
    const juce::BorderSize<int> none, framed(20, 2, 2, 2);
    // A width of 575 at x 730 would end at 1305, so x becomes 1280 - 575 = 705, or 703 with a
    // frame edge of 2. Under the panel y becomes 24 + 20 = 44. A rectangle too large is cut to
    // 1280 - 4 = 1276 by 1000 - 22 = 978. At x 1200 with width 400, 80 columns lie on the first
    // display and 320 on the second, which therefore wins. Without displays the rectangle comes
    // back unchanged.
    const Case cases[] = {
        {"inside stays", {730, 100, 500, 480}, none, {kMain}, {730, 100, 500, 480}},
        {"past the right edge", {730, 100, 575, 480}, none, {kMain}, {705, 100, 575, 480}},
        {"past the right edge, framed",
         {730, 100, 575, 480},
         framed,
         {kMain},
         {703, 100, 575, 480}},
        {"under the panel, framed", {10, 10, 300, 200}, framed, {kMain}, {10, 44, 300, 200}},
        {"far off, below right", {5000, 4000, 400, 300}, none, {kMain}, {880, 724, 400, 300}},
        {"far off, above left", {-900, -700, 400, 300}, none, {kMain}, {0, 24, 400, 300}},
        {"larger than the screen", {-50, 0, 3000, 2000}, none, {kMain}, kMain},
        {"larger, framed", {0, 0, 3000, 2000}, framed, {kMain}, {2, 44, 1276, 978}},
        {"mostly on the second",
         {1200, 100, 400, 300},
         none,
         {kMain, kRight},
         {1280, 100, 400, 300}},
        {"mostly on the first", {1000, 100, 400, 300}, none, {kMain, kRight}, {880, 100, 400, 300}},
        {"off both, nearest", {4000, 50, 400, 300}, none, {kMain, kRight}, {2800, 50, 400, 300}},
        {"no displays", {5000, 5000, 10, 10}, none, {}, {5000, 5000, 10, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowplacement_fit(c.wanted, c.frame, c.areas), c.fitted) << c.what;
}

TEST(WindowPlacement, PreferenceNumbersBecomeBoundsWithoutOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double rect[4];
        Rect bounds;
    };
    // Fractions are cut toward zero, so -3.9 gives -3. Large values stop at 32768 either way,
    // since converting a double outside the range of int is undefined in C++. NaN and the
    // infinities become 0, and so do negative sizes.
    const Case cases[] = {
        {{730, 100, 575, 480}, {730, 100, 575, 480}},
        {{10.7, -3.9, 320.9, 240.2}, {10, -3, 320, 240}},
        {{1e30, -1e30, 1e30, 1e30}, {32768, -32768, 32768, 32768}},
        {{nan, inf, -inf, nan}, {0, 0, 0, 0}},
        {{0, 0, -50, -1}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowplacement_fromdoubles(c.rect), c.bounds) << c.rect[0] << " " << c.rect[2];
}

// One window opened at the default rectangle of the console on a screen of 1280 x 1024, framed
// as a window manager frames it: each step is the bounds the window reports, and what it is
// asked for next.
TEST(WindowPlacement, AWindowShownWhereTheWindowSystemPutItsFrameIsPutBack) {
    using Next = std::optional<Rect>;
    const std::vector<Rect> screen{{0, 0, 1280, 1024}};
    const juce::BorderSize<int> frame(20, 1, 5, 1);
    // The desired x leaves room for the right frame edge: 1280 - 1 - 575 = 704. Most cases below
    // request 705 first, which is the fit without a frame.
    const Rect wanted(730, 100, 575, 480), desired(704, 100, 575, 480);
    struct Step {
        Rect actual;
        bool framed;
        Next next;
    };
    struct Case {
        const char *what;
        Rect requested;
        std::vector<Step> steps;
        bool done;
    };
    // In the second case the frame lands where the content was asked for, so the content is off by
    // the left edge 1 and the top 20: a request for 705, 100 shows up at 706, 120. Asking for 704,
    // 100 then gives 705, 120, and the answer is to ask for 703, 80, which the same offset turns
    // into 704, 100. Bounds that fit neither a request nor its offset, as after a move by the
    // user, are left alone.
    const Case cases[] = {
        {"frame put at the request, content moves honoured",
         {705, 100, 575, 480},
         {{{705, 100, 575, 480}, false, {}},
          {{706, 120, 575, 480}, true, desired},
          {desired, true, {}}},
         true},
        {"frame put at every request",
         {705, 100, 575, 480},
         {{{706, 120, 575, 480}, true, desired},
          {{705, 120, 575, 480}, true, Rect(703, 80, 575, 480)},
          {desired, true, {}}},
         true},
        {"placed by the window system's own rule, then moved by the user",
         {705, 100, 575, 480},
         {{{300, 300, 575, 480}, true, desired}, {{100, 200, 575, 480}, true, {}}},
         true},
        {"its own move first, then shown where it belongs",
         {704, 100, 575, 480},
         {{{704, 100, 575, 480}, true, {}}, {desired, true, {}}},
         true},
        {"moved by the program before it was framed",
         {705, 100, 575, 480},
         {{{10, 10, 300, 200}, false, {}}, {{11, 30, 300, 200}, true, {}}},
         true},
        {"no answer yet", {705, 100, 575, 480}, {{{705, 100, 575, 480}, true, {}}}, false},
    };
    for (const Case &c : cases) {
        // One placing is carried through the steps of a case, because the answer to a step depends
        // on what was requested before it.
        WindowPlacing placing{wanted, c.requested, 0, false};
        for (const Step &step : c.steps) {
            // No value stands for a window whose frame is not known yet; in these cases such a
            // step asks for nothing.
            const auto framed = step.framed ? std::optional(frame) : std::nullopt;
            EXPECT_EQ(windowplacement_settle(placing, step.actual, framed, screen), step.next)
                << c.what << ": at " << step.actual.toString();
        }
        EXPECT_EQ(placing.done, c.done) << c.what;
    }
}

class PlainWindow : public juce::DocumentWindow {
  public:
    PlainWindow() : juce::DocumentWindow("placement", juce::Colours::white, 0, true) {
        // The native title bar leaves the frame to the window system, which is the situation the
        // placement code has to deal with.
        setUsingNativeTitleBar(true);
    }
};

TEST(WindowPlacement, AWindowOpensInsideTheScreenAndReportsWhereTheWindowSystemHasIt) {
    PlainWindow window;
    const Rect area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The request starts 100 past the right edge and 300 above the top, so both coordinates have
    // to be corrected while the size of 300 x 200 stays.
    windowplacement_open(window, {area.getRight() + 100, area.getY() - 300, 300, 200});
    window.setVisible(true);
    const Rect expected(area.getRight() - 300, area.getY(), 300, 200);
    EXPECT_EQ(window.getBounds(), expected);
    // Moved and sized by another client of the X server, as a window manager does.
    ASSERT_TRUE(xdotool_placewindow(window, {40, 50, 320, 240}));
    const Rect moved(40, 50, 320, 240);
    // The move comes from outside the program and arrives as an event, so the message loop has to
    // run until the new bounds are seen, for at most 30 seconds.
    EXPECT_TRUE(run_loop_until([&] { return windowplacement_onscreen(window) == moved; }, 30000))
        << windowplacement_onscreen(window).toString();
    // The four numbers are x, y, width and height, the same order that windowplacement_fromdoubles
    // reads.
    double rect[4] = {};
    windowplacement_getrect(window, rect);
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{40, 50, 320, 240}));
}

} // namespace
