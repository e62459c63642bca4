// canvas tests: the component tree a patcher component builds, the order of its layers, the grid,
// the scroll animation, the zoom, and the components it makes and removes as the patcher says.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/view/zoomable.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek_jpatcher.h"

using namespace canvastest;
using Layer = PatcherComponent::Layer;

namespace {

// Builds patchers in memory, opens a view on them with a canvas component of 400 by 300, then
// changes the patcher, the view or the component and checks the layers, bounds, pixels and box
// components that result. The fixture makes a fresh patcher for each test and frees it afterwards;
// the view stays null until show() has run, so anything that uses it must come later. Tests of
// scrolling and fading move a stepped clock and call timerCallback() by hand, so they do not
// depend on real timers.
class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override { patcher = new_patcher(); }
    void TearDown() override { object_free(patcher); }

    // Boxes may be added before or after this call. The fixed size matters: it is the visible area
    // that the scroll positions and snapshots rely on.
    PatcherComponent &show() {
        view = new_view(patcher);
        PatcherComponent &pc = patchercomponent(view);
        pc.setSize(400, 300);
        return pc;
    }

    // JUCE paints children in index order, so a lower index lies further behind.
    int indexOf(PatcherComponent &pc, Layer layer) {
        return pc.getWorld().getIndexOfChildComponent(&pc.getLayer(layer));
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

TEST_F(CanvasTest, TheWorldCoversTheCanvasFromMinus32768WithSixLayers) {
    PatcherComponent &pc = show();
    // The range runs from -32768 up to 32768 on both axes, so canvas coordinates on either side of
    // zero fall inside the world.
    EXPECT_EQ(pc.getWorld().getBounds(), juce::Rectangle<int>(-32768, -32768, 65536, 65536));
    EXPECT_EQ(pc.getWorld().getParentComponent(), &pc.getContent());
    EXPECT_EQ(pc.getWorld().getNumChildComponents(), PatcherComponent::kLayerCount);
    // Layer bounds are relative to the world, which is why they start at 0 and not at -32768.
    for (int i = 0; i < PatcherComponent::kLayerCount; ++i)
        EXPECT_EQ(pc.getWorld().getChildComponent(i)->getBounds(),
                  juce::Rectangle<int>(0, 0, 65536, 65536));
    // With no boxes nothing pushes the origin away, so canvas (0, 0) is the top left of the
    // content.
    EXPECT_EQ(pc.getZoomContext().canvasToComponent(0, 0, pc.getContent()), juce::Point<int>());
    EXPECT_EQ(pc.getPatcherViewport().getViewedComponent(), &pc.getContent());
}

TEST_F(CanvasTest, CordsLieBehindTheBoxesWhenLockedAndAboveThemWhenUnlocked) {
    // The last row shows that the setting counts only while unlocked: locked, the cords stay
    // visible even with showCords false.
    const struct {
        bool locked, showCords, cordsBelowBoxes, cordsShown;
    } cases[] = {{true, true, true, true},
                 {false, true, false, true},
                 {false, false, false, false},
                 {true, false, true, true}};
    PatcherComponent &pc = show();
    for (const auto &c : cases) {
        // One component serves all rows, so each row sets both states anew instead of relying on
        // what the row before left behind.
        pc.setShowPatchlinesWhenUnlocked(c.showCords);
        set_locked(view, c.locked);
        EXPECT_EQ(indexOf(pc, Layer::patchline) < indexOf(pc, Layer::box), c.cordsBelowBoxes)
            << c.locked << c.showCords;
        // Changing the lock moves the cords past the boxes but must not lift them over the
        // overlay.
        EXPECT_EQ(indexOf(pc, Layer::patchline) < indexOf(pc, Layer::overlay), true);
        EXPECT_EQ(pc.getLayer(Layer::patchline).isVisible(), c.cordsShown)
            << c.locked << c.showCords;
        EXPECT_LT(indexOf(pc, Layer::backgroundBox), indexOf(pc, Layer::box));
    }
}

TEST_F(CanvasTest, TheGridTileHoldsWholeStepsOfAbout512Pixels) {
    // The step is the grid size times the zoom, and the tile is a whole number of steps so that
    // copies of it join without a break. At zoom 2 a grid of 15 gives a step of 30, and 17 steps
    // make 510. At zoom 40 a single step is already 600, more than 512, so the tile is one step
    // wide.
    const struct {
        double zoom, grid;
        int width;
        double step;
    } cases[] = {{2.0, 15, 510, 30}, {1.0, 15, 510, 15}, {1.0, 10, 510, 10}, {40.0, 15, 600, 600}};
    PatcherComponent &pc = show();
    set_locked(view, false);
    for (const auto &c : cases) {
        const double size[2] = {c.grid, c.grid};
        object_attr_setdouble_array(patcher, gensym("gridsize"), 2, const_cast<double *>(size));
        pc.setZoom(c.zoom);
        // The tile is rebuilt directly because this test paints nothing before it reads the width
        // and step.
        pc.getContent().updateGridTile();
        EXPECT_EQ(pc.getContent().getGridTileWidth(), c.width) << c.zoom << " " << c.grid;
        EXPECT_EQ(pc.getContent().getGridStepX(), c.step) << c.zoom << " " << c.grid;
    }
}

// Unlocked, a grid shows as dots on the editing background; without a grid size there is none.
TEST_F(CanvasTest, AGridOfSizeZeroShowsNoGrid) {
    PatcherComponent &pc = show();
    set_locked(view, false);
    // Counts the pixels that are not pure white in the top left 40 by 40 of the content, so it
    // relies on a white editing background and on no box lying there.
    auto marks = [&pc] {
        const juce::Image image = pc.getContent().createComponentSnapshot({0, 0, 40, 40}, true);
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                count += image.getPixelAt(x, y) != juce::Colour(juce::Colours::white);
        return count;
    };
    double size[2] = {15, 15};
    object_attr_setdouble_array(patcher, gensym("gridsize"), 2, size);
    EXPECT_EQ(marks(), 9); // dots at 0, 15 and 30 on both axes
    // The attribute refuses a side below 2; a file's grid is taken as it stands.
    reinterpret_cast<t_jpatcher *>(patcher)->p_gridsize.height = 0;
    // Writing the field directly announces nothing, so the notification is sent by hand before the
    // next snapshot.
    jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(patcher), gensym("snaptogrid"));
    EXPECT_EQ(marks(), 0);
    // Only the height was set to zero, yet the horizontal step is 0 as well: one missing side
    // turns off the whole grid.
    EXPECT_EQ(pc.getContent().getGridStepX(), 0.0);
}

// At any zoom and scroll the grid marks whole columns and rows about a step apart: dots exactly
// where they cross, lines from edge to edge of what is painted.
TEST_F(CanvasTest, GridMarksFallOnColumnsAndRowsAboutAStepApart) {
    const struct {
        double zoom;
        int x, y;
        bool lines;
    } cases[] = {{1.0, 0, 0, false}, {1.5, 0, 0, false},  {1.5, 37, 101, true},
                 {0.5, 0, 0, true},  {2.0, 13, 7, false}, {1.0, 520, 3, false}};
    constexpr int kWidth = 120, kHeight = 100;
    // The distant box makes the content much larger than the view, leaving room to scroll to the
    // positions in the table.
    new_box(patcher, "far", 2000, 1500, 50, 20);
    PatcherComponent &pc = show();
    set_locked(view, false);
    double size[2] = {15, 15};
    object_attr_setdouble_array(patcher, gensym("gridsize"), 2, size);
    for (const auto &c : cases) {
        object_attr_setlong(view, gensym("grid"), c.lines);
        pc.setZoom(c.zoom);
        pc.updateContentBounds();
        pc.getPatcherViewport().setViewPosition(c.x, c.y);
        // A viewport limits positions to its content; a shortened scroll would make the snapshot
        // below cover a different area from the one the row names.
        ASSERT_EQ(pc.getPatcherViewport().getViewPosition(), juce::Point<int>(c.x, c.y));
        const juce::Image image =
            pc.getContent().createComponentSnapshot({c.x, c.y, kWidth, kHeight}, true);
        // A column (row) is a grid line's when it is marked whole, a dot's when marked anywhere.
        std::vector<int> column(kWidth), row(kHeight);
        int marked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (image.getPixelAt(x, y) != juce::Colour(juce::Colours::white)) {
                    ++column[x];
                    ++row[y];
                    ++marked;
                }
        // These hold the image columns and rows that carry grid marks, in rising order, which the
        // gap check below needs.
        std::vector<int> xs, ys;
        for (int x = 0; x < kWidth; ++x)
            if (c.lines ? column[x] == kHeight : column[x] > 0) xs.push_back(x);
        for (int y = 0; y < kHeight; ++y)
            if (c.lines ? row[y] == kWidth : row[y] > 0) ys.push_back(y);
        const int nx = static_cast<int>(xs.size()), ny = static_cast<int>(ys.size());
        // Lines fill whole columns and rows, and each crossing is subtracted once because it was
        // counted twice. Dots mark crossings alone: at zoom 1 and position (520, 3) the columns
        // 525 to 630 and rows 15 to 90 give 8 * 6 = 48. Since a mark always lies in a found column
        // and row, equality also proves that no crossing is missing.
        const int expected = c.lines ? nx * kHeight + ny * kWidth - nx * ny : nx * ny;
        EXPECT_EQ(marked, expected) << c.zoom << " " << c.x << " " << c.y;
        const double step = 15 * c.zoom;
        for (const std::vector<int> *marks : {&xs, &ys}) {
            // The bound uses 100, the shorter side, for both axes. At zoom 1.5 the step is 22.5,
            // so at least 4 marks are required.
            EXPECT_GE(static_cast<double>(marks->size()), std::floor(100 / step)) << c.zoom;
            for (size_t i = 1; i < marks->size(); ++i) {
                const int gap = (*marks)[i] - (*marks)[i - 1];
                // Marks sit on whole pixels while the step may be a fraction, so gaps vary: a step
                // of 22.5 allows 21 to 24.
                EXPECT_GE(gap, std::floor(step) - 1) << c.zoom << " " << c.x << " " << c.y;
                EXPECT_LE(gap, std::ceil(step) + 1) << c.zoom << " " << c.x << " " << c.y;
            }
        }
    }
}

// Covers both ways a target is set: by scrollTo() itself, and by a position set while the
// animation is still running.
TEST_F(CanvasTest, AScrollAnimationEndsExactlyOnItsTarget) {
    SteppedClock clock;
    new_box(patcher, "far", 2000, 1500, 50, 20);
    PatcherComponent &pc = show();
    pc.updateContentBounds();
    PatcherViewport &viewport = pc.getPatcherViewport();
    viewport.scrollTo(601, 403, 200);
    EXPECT_TRUE(viewport.isAnimating());
    int steps = 0;
    // The limit of 20 keeps the test from hanging if the animation never finishes; the exact count
    // is checked below.
    while (viewport.isAnimating() && steps < 20) {
        clock.step(PatcherViewport::kAnimationTickMs);
        viewport.timerCallback();
        ++steps;
    }
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(601, 403));
    EXPECT_EQ(steps, 6);

    // Moving the view meanwhile only changes where the animation ends.
    viewport.scrollTo(100, 100, 200);
    // The view is still at the old target here because no tick has run since scrollTo(). The 300
    // ms step then passes the 200 ms duration, so a single tick ends the animation at the new
    // position.
    viewport.setViewPosition(50, 60);
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(601, 403));
    clock.step(300);
    viewport.timerCallback();
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(50, 60));
    EXPECT_FALSE(viewport.isAnimating());
}

TEST_F(CanvasTest, AZoomNearOneBecomesExactlyOneAndATinyChangeIsNone) {
    // The rows mark the limits of the rounding: 0.99 and 1.005 become 1, while 1.02 is kept. A
    // change from 2.0 to 2.0009 is dropped, so the zoom stays at 2.0.
    const struct {
        double from, to, result;
    } cases[] = {{2.0, 1.005, 1.0},  {2.0, 0.99, 1.0}, {1.0, 1.0005, 1.0},
                 {2.0, 2.0009, 2.0}, {2.0, 1.5, 1.5},  {1.0, 1.02, 1.02}};
    PatcherComponent &pc = show();
    for (const auto &c : cases) {
        // The starting zoom is set on the context itself, so that setZoom() is called only for the
        // change being tested.
        pc.getZoomContext().setZoom(c.from);
        pc.setZoom(c.to);
        EXPECT_EQ(pc.getZoomContext().zoom, c.result) << c.from << " to " << c.to;
    }
}

TEST_F(CanvasTest, NewBoxesGetComponentsAndFreedOnesFadeOutOverTheBoxFadeTime) {
    SteppedClock clock;
    PatcherComponent &pc = show();
    // A JUCE component counts as showing only when its top parent is visible and on the desktop;
    // the isShowing() check below depends on this.
    pc.addToDesktop(0);
    pc.setVisible(true);
    t_object *a = new_box(patcher, "a", 10, 10, 40, 20);
    t_object *b = new_box(patcher, "b", 10, 60, 40, 20);
    t_object *cord = new_cord(patcher, a, b);
    BoxComponent *ca = pc.getBoxComponent(a);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->getParentComponent(), &pc.getLayer(Layer::box));
    ASSERT_NE(pc.getPatchlineComponent(cord), nullptr);
    EXPECT_EQ(pc.getPatchlineComponent(cord)->getParentComponent(), &pc.getLayer(Layer::patchline));
    EXPECT_EQ(pc.getBoxComponents().size(), 2u);

    ASSERT_TRUE(pc.getBoxComponent(b)->isShowing());
    // Deleting one box also takes away the cord attached to it, so a box and a cord fade out
    // together, each on its own layer.
    object_method(patcher, gensym("deleteobj"), b);
    EXPECT_EQ(pc.getBoxComponents().size(), 1u);
    EXPECT_EQ(pc.getPatchlineComponent(cord), nullptr);
    // The layer is searched again on each use because a proxy leaves it when its fade ends, and a
    // kept pointer could then be stale.
    auto proxies = [&pc](Layer layer) {
        std::vector<FadeInOutProxyComponent *> found;
        for (juce::Component *c : pc.getLayer(layer).getChildren())
            if (auto *p = dynamic_cast<FadeInOutProxyComponent *>(c)) found.push_back(p);
        return found;
    };
    for (Layer layer : {Layer::box, Layer::patchline}) {
        ASSERT_EQ(proxies(layer).size(), 1u);
        proxies(layer)[0]->timerCallback(); // a fade's clock starts at its first tick
    }
    // Halfway through a fade of 200 ms the alpha is about 0.5. The later step of 101 brings the
    // total to 201, just past the end.
    clock.step(100);
    for (Layer layer : {Layer::box, Layer::patchline}) {
        proxies(layer)[0]->timerCallback();
        ASSERT_EQ(proxies(layer).size(), 1u);
        EXPECT_NEAR(proxies(layer)[0]->getAlpha(), 0.5f, 0.01f);
    }
    clock.step(101);
    for (Layer layer : {Layer::box, Layer::patchline}) {
        proxies(layer)[0]->timerCallback();
        EXPECT_TRUE(proxies(layer).empty());
    }
    pc.removeFromDesktop();
}

TEST_F(CanvasTest, NotificationsAboutAnotherPatchersBoxAreIgnored) {
    PatcherComponent &pc = show();
    t_object *own = new_box(patcher, "own", 10, 10, 40, 20);
    t_object *other = new_patcher();
    t_object *foreign = new_box(other, "foreign", 10, 10, 40, 20);
    // Each of these would add, change or remove a component if the box belonged to this patcher;
    // the count must stay at 1, for the box "own".
    for (const char *what : {"newobject", "hidden", "patching_rect", "zorder", "free"}) {
        t_atom av[2];
        atom_setsym(av, gensym(what));
        atom_setobj(av + 1, foreign);
        object_method_typed(view, gensym("boxnotify"), 2, av, nullptr);
        EXPECT_EQ(pc.getBoxComponent(foreign), nullptr) << what;
        EXPECT_EQ(pc.getBoxComponents().size(), 1u) << what;
    }
    EXPECT_NE(pc.getBoxComponent(own), nullptr);
    object_free(other);
}

// A background box stays behind the others whatever the order of the boxes.
TEST_F(CanvasTest, BackgroundBoxesLieOnTheirOwnLayerBehindTheOthers) {
    t_object *a = new_box(patcher, "a", 10, 10, 40, 20);
    t_object *b = new_box(patcher, "b", 10, 10, 40, 20);
    // Both boxes exist before the view does, so their components come from the view's first build,
    // and the attribute then moves one between layers while it is shown.
    PatcherComponent &pc = show();
    object_attr_setlong(b, gensym("background"), 1);
    EXPECT_EQ(pc.getBoxComponent(b)->getParentComponent(), &pc.getLayer(Layer::backgroundBox));
    EXPECT_EQ(pc.getBoxComponent(a)->getParentComponent(), &pc.getLayer(Layer::box));
    object_attr_setlong(b, gensym("background"), 0);
    EXPECT_EQ(pc.getBoxComponent(b)->getParentComponent(), &pc.getLayer(Layer::box));
}

// The content covers the boxes and the visible area; canvas (0, 0) stays where the boxes put it.
TEST_F(CanvasTest, TheContentCoversTheBoxesAndTheVisibleArea) {
    // The content is the union of the visible 400 by 300 and the boxes, each 50 by 20. A box at
    // (1000, 800) stretches it to 1050 by 820. One at (-100, -50) adds 100 on the left and 50 on
    // top, giving 500 by 350 and moving canvas (0, 0) to (100, 50).
    const struct {
        bool box;
        double x, y;
        int width, height;
        juce::Point<int> origin;
    } cases[] = {{false, 0, 0, 400, 300, {0, 0}},
                 {true, 1000, 800, 1050, 820, {0, 0}},
                 {true, -100, -50, 500, 350, {100, 50}}};
    for (const auto &c : cases) {
        // Each row gets its own patcher, so a box from an earlier row cannot enlarge the content.
        t_object *p = new_patcher();
        if (c.box) new_box(p, "a", c.x, c.y, 50, 20);
        t_object *v = new_view(p);
        PatcherComponent &pc = patchercomponent(v);
        pc.setSize(400, 300);
        pc.updateContentBounds();
        EXPECT_EQ(pc.getContent().getWidth(), c.width) << c.x;
        EXPECT_EQ(pc.getContent().getHeight(), c.height) << c.x;
        EXPECT_EQ(pc.getZoomContext().canvasToComponent(0, 0, pc.getContent()), c.origin) << c.x;
        object_free(p);
    }
}

TEST_F(CanvasTest, ThePatchingAndPresentationLayersShowInTheirModes) {
    PatcherComponent &pc = show();
    // Switching on and then off again checks that leaving presentation brings the patching layer
    // back.
    for (bool presentation : {true, false}) {
        object_attr_setlong(view, gensym("presentation"), presentation);
        EXPECT_EQ(pc.isPresentation(), presentation);
        EXPECT_EQ(pc.getLayer(Layer::patching).isVisible(), !presentation);
        EXPECT_EQ(pc.getLayer(Layer::presentation).isVisible(), presentation);
    }
}

} // namespace
