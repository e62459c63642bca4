// zoom model tests: canvas rectangles placed in world space, rounding, re-placing on a zoom
// change, animation, ownership of children and the transform painting receives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "patcherview/view/zoomable.h"
#include "vek_eventcontext.h"

namespace {

// A zoomable component at a fixed canvas rectangle that logs when it is placed and what it
// finds while painting.
class Placed : public ZoomableComponent {
  public:
    Placed(PatcherZoomContext *context, juce::Rectangle<double> r, std::vector<Placed *> *log)
        : ZoomableComponent(context), canvas(r), order(log) {}
    // The flag is written through a pointer, so the variable deleted points to must outlive the
    // component.
    ~Placed() override {
        if (deleted) *deleted = true;
    }
    // Logs each request for the rectangle, which makes the log the order of placement.
    void getCanvasBounds(double &x, double &y, double &width, double &height) override {
        if (order) order->push_back(this);
        x = canvas.getX(), y = canvas.getY(), width = canvas.getWidth(),
        height = canvas.getHeight();
    }
    void paintZoomed(juce::Graphics &, const juce::AffineTransform &t) override {
        painted = t;
        if (const t_eventcontext *c = eventcontext_get()) paintcontext = {c->kind, c->variant};
    }

    juce::Rectangle<double> canvas;
    std::vector<Placed *> *order;
    bool *deleted = nullptr;
    juce::AffineTransform painted;
    std::pair<t_atom_long, t_atom_long> paintcontext{0, 0};
};

// A view's world: a component of the world size at (0, 0) of the owner.
class ZoomTest : public ::testing::Test {
  protected:
    // The canvas origin falls at 32768, half of 65536, which is the offset in the expected values
    // below.
    void SetUp() override {
        owner.setBounds(0, 0, 65536, 65536);
        world.setBounds(0, 0, 65536, 65536);
        owner.addAndMakeVisible(world);
        context.owner = &owner;
        context.world = &world;
    }
    // A JUCE parent does not own its children, so the components made by add are deleted here,
    // while the context whose address they hold still exists.
    void TearDown() override { world.deleteAllChildren(); }

    Placed *add(juce::Component &parent, juce::Rectangle<double> r,
                std::vector<Placed *> *log = nullptr) {
        auto *c = new Placed(&context, r, log);
        parent.addAndMakeVisible(c);
        return c;
    }

    juce::Component owner;
    juce::Component world;
    PatcherZoomContext context;
};

// The edges round separately: right 40.4 becomes 32808 and bottom 35.5 becomes 32804, so the size
// is 32808 - 32778 = 30 by 32804 - 32788 = 16.
TEST_F(ZoomTest, ACanvasRectangleLiesFromTheOriginWithItsCornersRounded) {
    Placed *c = add(world, {10, 20, 30.4, 15.5});
    c->updateBounds();
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(32778, 32788, 30, 16));
    EXPECT_EQ(c->getProperties()["ZoomableComponent"], juce::var(true));
}

// Halves go up, also below zero and not to the even number: 2.5 gives 32771 and -0.5 gives 32768.
// Zoom applies before rounding, so 3.0 at zoom 0.5 is 1.5 and gives 32770.
TEST_F(ZoomTest, CanvasPointsRoundInWorldSpaceAfterTheSmallNudge) {
    struct Case {
        double zoom, x;
        int world;
    } cases[] = {
        {1.0, 0.5, 32769},  {1.0, 1.5, 32770},  {1.0, 2.5, 32771}, {1.0, -0.5, 32768},
        {1.0, 0.49, 32768}, {2.0, 0.25, 32769}, {0.5, 3.0, 32770}, {0.5, 5.0, 32771},
        {2.0, -1.0, 32766}, {1.0, 40.4, 32808},
    };
    for (const Case &k : cases) {
        context.setZoom(k.zoom);
        EXPECT_EQ(context.canvasToComponent(k.x, 0, world), juce::Point<int>(k.world, 32768))
            << "zoom " << k.zoom << " x " << k.x;
    }
}

// The child's rectangle is in canvas coordinates, not relative to its parent: 20 * 2 + 32768 =
// 32808, less the parent's new 32788, leaves 20. A child placed first would subtract the parent's
// old position.
TEST_F(ZoomTest, AZoomChangePlacesEachParentBeforeItsChildren) {
    std::vector<Placed *> order;
    Placed *parent = add(world, {10, 10, 100, 100}, &order);
    Placed *child = add(*parent, {20, 20, 10, 10}, &order);
    context.setZoom(2.0);
    ASSERT_EQ(order, (std::vector<Placed *>{parent, child}));
    EXPECT_EQ(parent->getBounds(), juce::Rectangle<int>(32788, 32788, 200, 200));
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(20, 20, 20, 20));
    EXPECT_FLOAT_EQ(context.inverse.mat00, 0.5f);
}

// Hidden with a time of 200, or visible with a time of 0, the component takes its new bounds at
// once; only the last change meets both conditions.
TEST_F(ZoomTest, OnlyAVisibleComponentWithAnAnimationTimeIsAnimated) {
    Placed *c = add(world, {0, 0, 10, 10});
    context.animationTime = 200;
    c->setVisible(false);
    c->updateBounds();
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(32768, 32768, 10, 10));
    context.animationTime = 0;
    c->setVisible(true);
    c->canvas = {5, 0, 10, 10};
    c->updateBounds();
    EXPECT_EQ(c->getX(), 32773);
    context.animationTime = 200;
    c->canvas = {50, 0, 10, 10};
    c->updateBounds();
    EXPECT_TRUE(context.animator.isAnimating(c));
    EXPECT_EQ(context.animator.getComponentDestination(c),
              juce::Rectangle<int>(32818, 32768, 10, 10));
    // Passing true moves components to their destinations, so the test need not wait for the
    // animation to run.
    context.animator.cancelAllAnimations(true);
    EXPECT_EQ(c->getX(), 32818);
}

// The parent leaves the world as it is deleted, so TearDown does not delete it a second time.
TEST_F(ZoomTest, DeletingAZoomableComponentDeletesItsChildren) {
    bool childDeleted = false;
    Placed *parent = add(world, {0, 0, 10, 10});
    add(*parent, {0, 0, 1, 1})->deleted = &childDeleted;
    delete parent;
    EXPECT_TRUE(childDeleted);
}

TEST_F(ZoomTest, PaintingGetsTheZoomTransformInsideAPaintContext) {
    Placed *c = add(world, {0, 0, 20, 20});
    context.setZoom(1.5);
    // The snapshot paints synchronously into an image, so the recorded transform and context can
    // be checked right after it.
    c->createComponentSnapshot(c->getLocalBounds());
    EXPECT_FLOAT_EQ(c->painted.mat00, 1.5f);
    EXPECT_FLOAT_EQ(c->painted.mat11, 1.5f);
    EXPECT_EQ(c->paintcontext, std::make_pair(t_atom_long{EVENTCONTEXT_UI},
                                              t_atom_long{EVENTCONTEXT_VARIANT_PAINT}));
}

} // namespace
