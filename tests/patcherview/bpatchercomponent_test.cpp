// views of a patcher inside a box: a "bpatcher" box read from a file shows its inner patcher's
// boxes inside its own rectangle on the display, with a light blue outline while unlocked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "patcherview/canvas/bpatchercomponent.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

using namespace canvastest;

namespace {

bool is_inletfill(juce::Colour c) {
    return std::abs(c.getRed() - 108) < 8 && std::abs(c.getGreen() - 95) < 8 &&
           std::abs(c.getBlue() - 70) < 8;
}

bool is_outletfill(juce::Colour c) {
    return c.getRed() < 8 && std::abs(c.getGreen() - 116) < 8 && std::abs(c.getBlue() - 127) < 8;
}

bool grey(juce::Colour c, int level) {
    return std::abs(c.getRed() - level) < 3 && std::abs(c.getGreen() - level) < 3 &&
           std::abs(c.getBlue() - level) < 3;
}

bool is_frame(juce::Colour c) {
    return grey(c, 128);
}

bool is_port(juce::Colour c) {
    return grey(c, 176);
}

bool is_lightblue(juce::Colour c) {
    return c == juce::Colour(0xffadd8e6u);
}

class BPatcherViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = load_fixture("patcherview/bpatcher_embedded.vekpat");
        ASSERT_NE(patcher, nullptr);
        view = show_view(patcher);
    }
    void TearDown() override {
        object_free(view);
        object_free(patcher);
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

// The box lies at (50, 50, 200, 100); the inner inlet box at (10, 10, 40, 40) of the inner
// canvas and the outlet box at (100, 10, 40, 40).
TEST_F(BPatcherViewTest, TheInnerBoxesAreDrawnInsideTheBox) {
    for (bool locked : {true, false}) {
        set_locked(view, locked);
        juce::Image image = view_snapshot(view);
        EXPECT_GT(count_pixels(image, {60, 60, 40, 40}, is_inletfill), 300) << locked;
        EXPECT_GT(count_pixels(image, {150, 60, 40, 40}, is_outletfill), 300) << locked;
        EXPECT_EQ(count_pixels(image, {60, 110, 180, 30}, is_inletfill), 0) << locked;
        EXPECT_EQ(count_pixels(image, {0, 0, 400, 40}, is_inletfill), 0) << locked;
        EXPECT_EQ(count_pixels(image, {50, 60, 1, 80}, is_lightblue), locked ? 0 : 80) << locked;
    }
}

// In module mode the contents sit inside a grey frame (bands of 18 above and below, 6 at the
// sides) with a round port for the inner patcher's outlet at the bottom left.
TEST_F(BPatcherViewTest, ModuleModeFramesTheContentsAndDrawsThePorts) {
    t_object *box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(box, nullptr);
    set_locked(view, true);
    object_attr_setchar(box, gensym("modulemode"), 1);
    juce::Image image = view_snapshot(view);
    EXPECT_EQ(count_pixels(image, {60, 52, 100, 14}, is_frame), 1400);
    EXPECT_EQ(count_pixels(image, {51, 80, 4, 40}, is_frame), 160);
    EXPECT_EQ(count_pixels(image, {56, 138, 6, 6}, is_port), 36);
    // The inner inlet box moved in by the frame: from (60, 60) to (66, 78).
    EXPECT_GT(count_pixels(image, {66, 78, 40, 40}, is_inletfill), 300);
    EXPECT_EQ(count_pixels(image, {60, 60, 6, 40}, is_inletfill), 0);
    object_attr_setchar(box, gensym("modulemode"), 0);
    image = view_snapshot(view);
    EXPECT_EQ(count_pixels(image, {60, 52, 100, 14}, is_frame), 0);
}

// Each view of the parent holds one component whose inner view shows the inner patcher.
TEST_F(BPatcherViewTest, EachParentViewHoldsAnInnerViewOfTheInnerPatcher) {
    t_object *box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(box, nullptr);
    auto *holder = dynamic_cast<BoxComponent *>(patcherview_boxcomponent(view, box));
    ASSERT_NE(holder, nullptr);
    BPatcherComponent *shown = nullptr;
    for (juce::Component *child : holder->getChildren())
        if (auto *c = dynamic_cast<BPatcherComponent *>(child)) shown = c;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->getInnerView(), nullptr);
    t_object *inner = object_attr_getobj(shown->getInnerView(), gensym("patcher"));
    EXPECT_EQ(inner, jbox_get_object(box));
}

} // namespace
