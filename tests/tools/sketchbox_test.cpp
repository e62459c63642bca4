// sketch box tests: messages sent to the box draw into its sketch, and each view paints the
// picture scaled to its size.
#include <gtest/gtest.h>

#include "tests/patcher/patcher_test_support.h"
#include "tests/support/atoms.h"
#include "ui/sketchbox/sketchbox.h"
#include "vek.h"

namespace {

class SketchBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sketchbox_initclass();
        patcher = new_patcher();
        box = reinterpret_cast<t_sketchbox *>(
            new_box(patcher, R"({"vekclass": "sketch", "patching_rect": [0, 0, 40, 30]})"));
        ASSERT_TRUE(box);
        // The sketch is made along with the box, before any view exists. The tests pass it on
        // without checking it again.
        ASSERT_TRUE(box->sketch);
    }
    void TearDown() override { object_free(patcher); }

    void send(const char *selector, std::vector<t_atom> atoms) {
        // Messages go to the box, not to its sketch, so the tests also cover the passing on. The
        // count is narrowed to a short, which is ample for these few atoms.
        typedmess(&box->b.b_ob, gensym(selector), static_cast<short>(atoms.size()), atoms.data());
    }

    SketchBoxComponent *view(int width, int height) {
        object_method(box, gensym("newpatcherview"), nullptr);
        // Each announced view is added at the back of views, so back() is the one just made. The
        // box keeps ownership and the caller gets a plain pointer.
        box->views->back()->setSize(width, height);
        return box->views->back().get();
    }

    t_jpatcher *patcher = nullptr;
    t_sketchbox *box = nullptr;
};

TEST_F(SketchBoxTest, TheSketchHasTheBoxSize) {
    EXPECT_EQ(object_attr_getlong(box->sketch, gensym("fsaa")), 1);
    juce::Image picture = sketchbox_image(box->sketch);
    // With fsaa on, the picture has twice the box's size in each direction: 40 by 30 becomes 80 by
    // 60.
    EXPECT_EQ(picture.getWidth(), 80); // supersampled
    EXPECT_EQ(picture.getHeight(), 60);
}

TEST_F(SketchBoxTest, MessagesDrawAndTheViewShowsThePictureScaled) {
    SketchBoxComponent *c = view(80, 60);
    send("glcolor", {afloat(1), afloat(0), afloat(0)});
    // The rectangle ends at x 0, the middle of the picture, so red fills the left half. Of the two
    // pixels checked, 10 lies in that half and 70 in the untouched white one.
    send("glrect", {afloat(-2), afloat(-1), afloat(0), afloat(1)});
    const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(10, 30).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(shot.getPixelAt(70, 30).getARGB(), 0xFFFFFFFFu);
    // Wipes the drawing as well: the pixel that was red must be white in a fresh snapshot.
    send("default2d", {});
    const juce::Image cleared = c->createComponentSnapshot(c->getLocalBounds());
    EXPECT_EQ(cleared.getPixelAt(10, 30).getARGB(), 0xFFFFFFFFu);
}

} // namespace
