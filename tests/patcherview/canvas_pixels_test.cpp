// canvas pixel tests: a patcher read from a file, shown locked on the display, draws each box's
// outline and text and each cord where the file puts them (regions, not whole images, so that
// fonts may differ); and a patcher in a window of its own, read back from the X screen, draws its
// box where the box's component lies on the screen, whatever moved the canvas in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "tests/ui/xstacking_test_support.h"
#include "ui/animation/componentanimationsequence.h"
#include "ui/animation/uicomponentanimator.h"
#include "vek_jbox.h"

using namespace canvastest;

namespace {

bool is_white(juce::Colour c) {
    return c.getRed() > 245 && c.getGreen() > 245 && c.getBlue() > 245;
}

bool is_dark(juce::Colour c) {
    return c.getRed() < 100 && c.getGreen() < 100 && c.getBlue() < 100;
}

bool is_outline(juce::Colour c) {
    return c.getBlue() > 200 && c.getRed() < 80 && c.getGreen() < 80;
}

class CanvasPixelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = load_fixture("patcherview/three_boxes.vekpat");
        ASSERT_NE(patcher, nullptr);
        view = show_view(patcher);
        image = snapshot();
    }

    juce::Image snapshot() { return view_snapshot(view); }
    void TearDown() override { object_free(patcher); }

    // The middle of a cord, in canvas units (the canvas starts at the view's top left).
    juce::Point<int> middleOf(t_object *cord) {
        double v[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(cord, gensym("allpoints"), 4, v);
        return {juce::roundToInt((v[0] + v[2]) / 2), juce::roundToInt((v[1] + v[3]) / 2)};
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    juce::Image image;
};

TEST_F(CanvasPixelsTest, EachBoxShowsItsOutlineAndText) {
    const juce::Rectangle<int> boxes[] = {{30, 30, 80, 22}, {30, 130, 80, 22}, {200, 130, 80, 22}};
    for (const juce::Rectangle<int> &b : boxes) {
        EXPECT_EQ(count_pixels(image, {b.getX(), b.getY() + 4, 1, b.getHeight() - 8}, is_outline),
                  b.getHeight() - 8)
            << "left edge at " << b.getX();
        EXPECT_EQ(count_pixels(image, {b.getX() + 4, b.getY(), b.getWidth() - 8, 1}, is_outline),
                  b.getWidth() - 8)
            << "top edge at " << b.getY();
        EXPECT_GT(count_pixels(image, b.reduced(2), is_dark), 20) << "text in " << b.getX();
        EXPECT_GT(count_pixels(image, b.reduced(2), is_white), 100) << "background in " << b.getX();
    }
    EXPECT_EQ(count_pixels(image, {300, 20, 60, 60}, is_white), 3600);
}

TEST_F(CanvasPixelsTest, EachCordIsDrawnBetweenItsBoxes) {
    int cords = 0;
    for (t_object *l = object_attr_getobj(patcher, gensym("firstline")); l;
         l = object_attr_getobj(l, gensym("nextline")), ++cords) {
        const juce::Point<int> m = middleOf(l);
        EXPECT_LT(count_pixels(image, juce::Rectangle<int>(m.x - 3, m.y - 3, 7, 7), is_white), 49)
            << "cord through " << m.x << ", " << m.y;
    }
    EXPECT_EQ(cords, 2);
}

bool is_inlet(juce::Colour c) {
    return !is_white(c) && !is_outline(c);
}

// Unlocked, each box shows its inlet and outlet where the box's geometry puts them.
TEST_F(CanvasPixelsTest, AnUnlockedViewShowsInletsAndOutlets) {
    set_locked(view, false);
    const juce::Image unlocked = snapshot();
    for (t_object *b = object_attr_getobj(patcher, gensym("firstobject")); b;
         b = object_attr_getobj(b, gensym("nextobject")))
        for (t_atom_long outlet : {0, 1}) {
            t_rect r{};
            ASSERT_EQ(
                jbox_getioletrect(reinterpret_cast<t_jbox *>(b), view, 0, &r, nullptr, outlet), 0);
            double at[4] = {0, 0, 0, 0};
            object_attr_getdouble_array(b, gensym("patching_rect"), 4, at);
            const juce::Rectangle<int> io(
                juce::roundToInt(at[0] + r.x) + 1, juce::roundToInt(at[1] + r.y) + 1,
                juce::roundToInt(r.width) - 2, juce::roundToInt(r.height) - 2);
            EXPECT_EQ(count_pixels(unlocked, io, is_inlet), io.getWidth() * io.getHeight())
                << (outlet ? "outlet" : "inlet") << " of the box at " << at[0] << ", " << at[1];
            EXPECT_EQ(count_pixels(image, io, is_inlet), 0)
                << "locked, at " << at[0] << ", " << at[1];
        }
}

// The smallest rectangle holding every blue pixel the X screen shows in the area (empty without
// any, or when the screen cannot be read).
juce::Rectangle<int> screen_blue_extent(juce::Rectangle<int> area) {
    const std::vector<std::uint32_t> p =
        xstacking_pixels(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (p.size() != static_cast<size_t>(area.getWidth()) * static_cast<size_t>(area.getHeight()))
        return {};
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x) {
            const std::uint32_t c = p[static_cast<size_t>(y * area.getWidth() + x)];
            const std::uint32_t red = (c >> 16) & 0xff, green = (c >> 8) & 0xff, blue = c & 0xff;
            if (blue < 180 || red > 90 || green > 90) continue;
            left = std::min(left, area.getX() + x);
            top = std::min(top, area.getY() + y);
            right = std::max(right, area.getX() + x + 1);
            bottom = std::max(bottom, area.getY() + y + 1);
        }
    return right > left ? juce::Rectangle<int>(left, top, right - left, bottom - top)
                        : juce::Rectangle<int>();
}

// A patcher shown in a window of its own on the display, with box "a" (blue outline) at
// (120, 60, 60, 24) and box "far" well outside the window, so that the canvas can scroll.
class ScreenPlaceTest : public ::testing::Test {
  public: // the cases of the table reach the view and the frame
    void SetUp() override {
        patcher = new_patcher();
        box = new_box(patcher, "a", 120, 60, 60, 24);
        new_box(patcher, "far", 1500, 1200, 60, 24);
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, gensym("jwind"));
        view = static_cast<t_object *>(
            object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av));
        ASSERT_NE(view, nullptr);
        juce::Component *f = nullptr;
        object_method(view, gensym("getframecomponent"), &f);
        frame = dynamic_cast<PatcherFrameComponent *>(f);
        ASSERT_NE(frame, nullptr);
        object_method(view, gensym("vis"));
        ASSERT_TRUE(run_loop_until([this] { return frame->isShowing(); }, 5000));
        frame->getTopLevelComponent()->setBounds(150, 120, 700, 450);
        ASSERT_TRUE(xdotool_windowsettled(*frame->getTopLevelComponent()));
    }
    void TearDown() override {
        object_attr_setobj(gensym("vek")->s_thing, gensym("activewindow"), nullptr);
        if (patcher) object_free(patcher);
    }

    // Runs the window's animations (the sidebar's) to their end on the test's clock.
    void finishAnimation() {
        for (int i = 0; i < 8 && frame->isAnimating(); ++i) {
            clock.step(ComponentAnimationSequence::kStepMs);
            UiComponentAnimator::instance().timerCallback();
        }
        EXPECT_FALSE(frame->isAnimating());
    }

    SteppedClock clock;
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
    PatcherFrameComponent *frame = nullptr;
};

// Each state moves the canvas in the window, or the window's parts around it; after it the box's
// blue outline on the screen is the box rectangle of its component, which the mouse hits.
TEST_F(ScreenPlaceTest, TheBoxIsDrawnOnTheScreenWhereItsComponentIs) {
    struct Case {
        const char *state;
        std::function<void(ScreenPlaceTest &, PatcherComponent &)> apply;
    };
    const Case cases[] = {
        {"the window's first layout", [](ScreenPlaceTest &, PatcherComponent &) {}},
        {"the sidebar open",
         [](ScreenPlaceTest &t, PatcherComponent &) {
             object_method(t.view, gensym("patcherdrawer"));
             t.finishAnimation();
             EXPECT_TRUE(t.frame->isDrawerOpen());
         }},
        {"scrolled", [](ScreenPlaceTest &, PatcherComponent &pc) { pc.scrollTo(70, 40, false); }},
        {"zoomed, the canvas origin at the top left",
         [](ScreenPlaceTest &, PatcherComponent &pc) {
             pc.setZoom(1.5);
             pc.scrollTo(0, 0, false);
         }},
        {"the window moved and widened",
         [](ScreenPlaceTest &t, PatcherComponent &) {
             juce::Component &window = *t.frame->getTopLevelComponent();
             window.setBounds(90, 70, 900, 500);
             EXPECT_TRUE(xdotool_windowsettled(window));
         }},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure()) << c.state;
        PatcherComponent &pc = patchercomponent(view);
        c.apply(*this, pc);
        BoxComponent *bc = pc.getBoxComponent(box);
        ASSERT_NE(bc, nullptr) << c.state;
        // What the screen shows is a paint of the window and the box made in that state.
        frame->getTopLevelComponent()->repaint();
        bc->repaint();
        EXPECT_TRUE(xdotool_windowsettled(*frame->getTopLevelComponent())) << c.state;
        const int inset = juce::roundToInt(BoxComponent::kMargin * pc.getZoomContext().zoom);
        const juce::Rectangle<int> expected = bc->getScreenBounds().reduced(inset);
        // Box "a" is the only blue thing of the canvas part of the screen.
        const juce::Rectangle<int> canvas = pc.getScreenBounds().withTrimmedRight(20);
        juce::Rectangle<int> seen;
        run_loop_until(
            [&] {
                seen = screen_blue_extent(canvas);
                return std::abs(seen.getX() - expected.getX()) <= 1 &&
                       std::abs(seen.getRight() - expected.getRight()) <= 1 &&
                       std::abs(seen.getY() - expected.getY()) <= 1 &&
                       std::abs(seen.getBottom() - expected.getBottom()) <= 1;
            },
            5000);
        EXPECT_NEAR(seen.getX(), expected.getX(), 1) << c.state;
        EXPECT_NEAR(seen.getRight(), expected.getRight(), 1) << c.state;
        EXPECT_NEAR(seen.getY(), expected.getY(), 1) << c.state;
        EXPECT_NEAR(seen.getBottom(), expected.getBottom(), 1) << c.state;
    }
}

} // namespace
