// canvas pixel tests: a patcher read from a file, shown locked on the display, draws each box's
// outline and text and each cord where the file puts them (regions, not whole images, so that
// fonts may differ).
#include <gtest/gtest.h>

#include "vek_jbox.h"
#include "tests/patcherview/canvas_test_support.h"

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

} // namespace
