// the magnifier: a second, window-less view of the patcher under the point of interest, shown at
// twice the size inside the lens, and kept in step with the source view.
#include <gtest/gtest.h>

#include "patcherview/magnifier/magnifier.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/lookandfeel/clippedtopathcomponent.h"
#include "vek_dictionary.h"
#include "vek_sysmem.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The bounds are strict so that pale edge pixels don't count. Pure blue (0, 0, 255) passes and
// white fails on red, and a half-and-half mix of the two, about (127, 127, 255), fails as well
// because 127 is not below 120.
bool is_blue(juce::Colour c) {
    return c.getBlue() > 150 && c.getRed() < 120 && c.getGreen() < 120;
}

// The smallest rectangle holding every blue pixel of the image.
juce::Rectangle<int> blue_extent(const juce::Image &image) {
    // With no blue pixel the rectangle stays empty, so a caller comparing its width with 40 fails
    // instead of passing by accident. A pixel counts as a 1 x 1 rectangle: blue columns 60 to 139
    // give x 60 and width 80.
    juce::Rectangle<int> extent;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (is_blue(image.getPixelAt(x, y)))
                extent = extent.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                          : extent.getUnion({x, y, 1, 1});
    return extent;
}

std::vector<t_object *> selected_boxes(t_object *view) {
    // A zero count and a null pointer let the attribute call hand back an array of its own. That
    // array is freed below once the pointers are copied out; the boxes in the result still belong
    // to their patcher.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
    std::vector<t_object *> out;
    for (t_atom_long i = 0; i < ac; ++i)
        out.push_back(static_cast<t_object *>(atom_getobj(av + i)));
    if (av) sysmem_freeptr(av);
    return out;
}

// A patcher with box "a" at (100, 100, 40, 20) shown in a visible view at (100, 100, 400, 300)
// of the screen, and a magnifier of 200 x 200.
class MagnifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        a = new_box(patcher, "a", 100, 100, 40, 20);
        view = show_view(patcher);
        object_attr_setsym(view, S("toolbarid"), S("default"));
        object_attr_setchar(view, S("visible"), 1);
        magnifier = magnifier_new(nullptr);
        // A fatal failure here skips the test body, but TearDown still runs, which is why the
        // object pointers start at null.
        ASSERT_NE(magnifier, nullptr);
        lens = magnifier_component(magnifier);
        ASSERT_NE(lens, nullptr);
    }
    void TearDown() override {
        // The magnifier goes first, while the view it may be showing and that view's patcher still
        // exist.
        object_free(magnifier);
        object_free(view);
        object_free(patcher);
    }
    // The screen point of a canvas point of the source.
    juce::Point<int> screen_of(double x, double y) {
        // The canvas point is taken as a point of the component, which holds as long as the source
        // is unscrolled and at zoom 1. With the view at (100, 100) on the screen, canvas (120,
        // 110) becomes (220, 210). Fractions are cut off.
        return patchercomponent(view).localPointToGlobal(juce::Point<int>(int(x), int(y)));
    }

    t_object *patcher = nullptr, *a = nullptr, *view = nullptr, *magnifier = nullptr;
    PatcherMagnifierComponent *lens = nullptr;
};

TEST_F(MagnifierTest, ItShowsTheHundredPixelsAroundThePointAtTwiceTheSize) {
    lens->update(screen_of(120, 110));
    ASSERT_EQ(lens->getSourceView(), view);
    t_object *floating = lens->getFloatingView();
    ASSERT_NE(floating, nullptr);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(floating, S("zoomfactor")), 2.0);
    t_rect shown{};
    object_method(floating, S("getvisiblecanvasrect"), &shown);
    // The 200 pixels of the lens at zoom 2 cover 100 canvas units, 50 to each side of the point:
    // 120 - 50 = 70 and 110 - 50 = 60.
    EXPECT_NEAR(shown.x, 70, 0.5);
    EXPECT_NEAR(shown.y, 60, 0.5);
    EXPECT_NEAR(shown.width, 100, 0.5);
    EXPECT_NEAR(shown.height, 100, 0.5);
    // The box's blue outline, 40 x 20 in the source, is 80 x 40 in the lens around its middle.
    const juce::Image source = view_snapshot(view);
    const juce::Rectangle<int> small = blue_extent(source);
    const juce::Image image = lens->createComponentSnapshot(lens->getLocalBounds(), true);
    const juce::Rectangle<int> big = blue_extent(image);
    EXPECT_NEAR(small.getWidth(), 40, 1);
    // Box "a" starts at canvas (100, 100) and the area at (70, 60), so its corner lands at (100 -
    // 70) * 2 = 60 and (100 - 60) * 2 = 80 in the lens.
    EXPECT_NEAR(big.getX(), 60, 2);
    EXPECT_NEAR(big.getY(), 80, 2);
    EXPECT_NEAR(big.getWidth(), 2 * small.getWidth(), 2);
    EXPECT_NEAR(big.getHeight(), 2 * small.getHeight(), 2);
}

TEST_F(MagnifierTest, TheSettingsButtonSitsInTheCorner) {
    EXPECT_EQ(lens->getSettingsButton().getBounds(), juce::Rectangle<int>(170, 170, 14, 14));
    EXPECT_TRUE(lens->hitTest(100, 100));
    // This point lies on the settings button, which spans 170 to 184 both ways. It is about 107
    // pixels from the middle of the lens and takes the mouse all the same, while the corner point
    // below does not.
    EXPECT_TRUE(lens->hitTest(176, 176));
    EXPECT_FALSE(lens->hitTest(1, 1));
}

TEST_F(MagnifierTest, SelectionAndLockAndPresentationGoBothWays) {
    lens->update(screen_of(120, 110));
    t_object *floating = lens->getFloatingView();
    ASSERT_NE(floating, nullptr);
    t_atom box;
    atom_setobj(&box, a);
    // The selection is made in the floating view and read from the source. The comparison is by
    // pointer, so the source must report the very same box object.
    object_attr_setvalueof(floating, S("selectedboxes"), 1, &box);
    EXPECT_EQ(selected_boxes(view), std::vector<t_object *>{a});
    // Zero atoms clear the selection, this time from the source towards the lens.
    object_attr_setvalueof(view, S("selectedboxes"), 0, nullptr);
    EXPECT_TRUE(selected_boxes(floating).empty());
    object_attr_setlong(view, S("presentation"), 1);
    EXPECT_EQ(object_attr_getlong(floating, S("presentation")), 1);
    object_attr_setlong(floating, S("locked"), 1);
    EXPECT_EQ(object_attr_getlong(view, S("locked")), 1);
}

TEST_F(MagnifierTest, HidingTheSourceReleasesTheFloatingViewAndTheInsideTurnsWhite) {
    lens->update(screen_of(120, 110));
    ASSERT_NE(lens->getFloatingView(), nullptr);
    // No update follows, so the magnifier has to react to the attribute change by itself.
    object_attr_setchar(view, S("visible"), 0);
    EXPECT_EQ(lens->getFloatingView(), nullptr);
    EXPECT_EQ(lens->getSourceView(), nullptr);
    EXPECT_EQ(lens->getClip().getContentComponent(), nullptr);
    const juce::Image image = lens->createComponentSnapshot(lens->getLocalBounds(), true);
    EXPECT_EQ(image.getPixelAt(100, 100), juce::Colours::white);
}

TEST_F(MagnifierTest, AViewThatBelongsToAnotherObjectIsNotMagnified) {
    t_object *other = new_patcher();
    new_box(other, "b", 10, 10, 40, 20);
    t_object *held = show_view(other);
    // The second view covers x 600 to 900 and y 100 to 300 of the screen, clear of the first,
    // which ends at x 500. The point (650, 150) can therefore hit this view alone.
    patchercomponent(held).setBounds(600, 100, 300, 200);
    object_attr_setsym(held, S("toolbarid"), S("default"));
    // The dictionary merely serves as some object that can be an owner.
    t_dictionary *owner = dictionary_new();
    object_attr_setobj(held, S("owner"), &owner->d_ob);
    // The first update makes the fixture's view the source; the second points at the owned view.
    // Being refused leaves the earlier source in place rather than clearing it.
    lens->update(screen_of(120, 110));
    lens->update({650, 150});
    EXPECT_EQ(lens->getSourceView(), view);
    object_attr_setobj(held, S("owner"), nullptr);
    lens->update({650, 150});
    EXPECT_EQ(lens->getSourceView(), held);
    // The view is freed while it is being magnified, and the last check shows that the floating
    // view went with it. The owner outlives the view that once referred to it.
    object_free(held);
    object_free(other);
    object_free(owner);
    EXPECT_EQ(lens->getFloatingView(), nullptr);
}

// Choosing a mode updates at wherever the display's pointer is: the mode comes first, so that the
// area starts at the point the test gives.
TEST_F(MagnifierTest, WithTheAltModeOnlyMovesWithAltChangeTheArea) {
    lens->setMode(PatcherMagnifierComponent::underCursorWithAlt);
    lens->update(screen_of(120, 110));
    t_object *floating = lens->getFloatingView();
    ASSERT_NE(floating, nullptr);
    t_rect before{};
    object_method(floating, S("getvisiblecanvasrect"), &before);
    PatcherComponent &pc = patchercomponent(view);
    // Without Alt the area must stay exactly where it was, hence the exact comparison.
    lens->mouseMove(event_at(pc, {300, 200}));
    t_rect after{};
    object_method(floating, S("getvisiblecanvasrect"), &after);
    EXPECT_EQ(juce::Point<double>(after.x, after.y), juce::Point<double>(before.x, before.y));
    double r[4] = {0, 0, 0, 0}, span[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(view, S("rect"), 4, r);
    EXPECT_EQ(juce::Rectangle<double>(r[0], r[1], r[2], r[3]),
              juce::Rectangle<double>(100, 100, 400, 300));
    lens->mouseMove(event_at(pc, {300, 200}, juce::ModifierKeys::altModifier));
    ASSERT_EQ(lens->getFloatingView(), floating);
    // The span is the 400 x 300 source view widened by 100 on every side: from -100, with 400 +
    // 200 = 600 and 300 + 200 = 500.
    object_attr_getdouble_array(floating, S("minimumviewspan"), 4, span);
    EXPECT_EQ(juce::Rectangle<double>(span[0], span[1], span[2], span[3]),
              juce::Rectangle<double>(-100, -100, 600, 500));
    object_method(floating, S("getvisiblecanvasrect"), &after);
    // The area began at about (70, 60) and the pointer is now at (300, 200), down and to the
    // right. The direction of the change is checked, not the exact place.
    EXPECT_GT(after.x, before.x);
    EXPECT_GT(after.y, before.y);
}

TEST_F(MagnifierTest, TogglingPutsTheLensOnTheDesktopAndTakesItOffWithItsView) {
    lens->toggleVisible();
    EXPECT_TRUE(lens->isOnDesktop());
    // An explicit point keeps the result independent of where the display's pointer happens to be.
    lens->update(screen_of(120, 110));
    EXPECT_NE(lens->getFloatingView(), nullptr);
    lens->toggleVisible();
    EXPECT_FALSE(lens->isOnDesktop());
    EXPECT_EQ(lens->getFloatingView(), nullptr);
}

} // namespace
