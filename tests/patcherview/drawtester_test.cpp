// drawing tester box tests: the box painted in a shown view and read back as pixels: its source
// fills, gradients that need two stops, transforms, the routine table and its bounds.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "patcher/jboxes_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/ui_init.h"
#include "vek.h"
#include "vek_jbox.h"

namespace {

constexpr double kTesterX = 20, kTesterY = 20, kTesterSide = 128;

class DrawtesterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jgraphics_tester_initclass();
        patcher = new_patcher();
        box = newobject_sprintf(patcher,
                                "@vekclass jgraphics_tester @patching_rect 20. 20. 128. 128.");
        ASSERT_NE(box, nullptr);
        view = show_view(patcher);
        set_locked(view, true);
    }
    void TearDown() override { object_free(patcher); }
    void send(const char *selector, std::initializer_list<double> values) {
        std::vector<t_atom> av(values.size());
        size_t i = 0;
        for (double v : values)
            atom_setfloat(&av[i++], v);
        object_method_typed(box, gensym(selector), static_cast<t_atom_long>(av.size()), av.data(),
                            nullptr);
    }
    void send_words(const char *selector, const char *text) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, text);
        object_method_typed(box, gensym(selector), ac, av, nullptr);
        sysmem_freeptr(av);
    }
    // The box's pixel at (x, y) of its own rectangle, as the view paints it now.
    juce::Colour at(double x, double y) {
        jpatcher_flushboxredraws(reinterpret_cast<t_jpatcher *>(patcher)); // the scheduler's job
        const juce::Image shot = view_snapshot(view);
        const juce::Point<int> p = patchercomponent(view).getZoomContext().canvasToComponent(
            kTesterX + x, kTesterY + y, patchercomponent(view));
        return shot.getPixelAt(p.x, p.y);
    }
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

// The view repaints a redrawn box on its next frame: wait for the look, bounded.
bool shows(const std::function<bool()> &look) {
    return run_loop_until(look, 5000);
}

bool drawtester_is_red(juce::Colour c) {
    return c.getRed() > 240 && c.getGreen() < 15 && c.getBlue() < 15;
}

bool drawtester_is_dark(juce::Colour c) {
    return c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40;
}

TEST_F(DrawtesterTest, ANewTesterIs128SquareAndAFloatSourceFillsIt) {
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    EXPECT_EQ(r.width, kTesterSide);
    EXPECT_EQ(r.height, kTesterSide);
    send("setpattern", {1.0});
    EXPECT_TRUE(shows([&] { return drawtester_is_red(at(64, 64)); })) << at(64, 64).toString();
    EXPECT_TRUE(shows([&] { return drawtester_is_red(at(3, 120)); }));
    t_atom one;
    atom_setlong(&one, 1);
    object_method_typed(box, gensym("setpattern"), 1, &one, nullptr); // a long clears the source
    EXPECT_TRUE(shows([&] { return !drawtester_is_red(at(64, 64)); }));
}

TEST_F(DrawtesterTest, AGradientNeedsTwoStops) {
    send_words("setpattern", "linear 0. 0. 128. 0.");
    send("addcolorstop", {0, 1, 0, 0, 1});
    EXPECT_TRUE(shows([&] { return !drawtester_is_red(at(2, 64)); }));
    send("addcolorstop", {1, 0, 0, 1, 1});
    EXPECT_TRUE(shows([&] { return drawtester_is_red(at(1, 64)); })) << at(1, 64).toString();
    EXPECT_TRUE(shows([&] { return at(126, 64).getBlue() > 230; }));
    send("clearcolorstops", {}); // releases the gradient without a redraw of its own
    send("identity", {});
    EXPECT_TRUE(shows([&] { return !drawtester_is_red(at(1, 64)); }));
}

TEST_F(DrawtesterTest, RoutinesDrawAndRotationTurnsThemAboutTheCentre) {
    object_method_long(box, gensym("int"), 0, nullptr); // the square's quarter: lines at 64
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(64, 20)); })) << at(64, 20).toString();
    EXPECT_TRUE(shows([&] { return !drawtester_is_dark(at(64, 100)); }));
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(20, 64)); }));
    object_method_long(box, gensym("int"), 30, nullptr); // out of the table: kept
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(64, 20)); }));
    send("rotate", {90, 64, 64});
    // The quarter square's two edges, (64, 0..64) and (0..64, 64), turn into (64..128, 64) and
    // (64, 0..64).
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(108, 64)); })) << at(108, 64).toString();
    EXPECT_TRUE(shows([&] { return !drawtester_is_dark(at(20, 64)); }));
    send("identity", {});
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(64, 20)); }));
    send_words("paintmeth", "oval");
    EXPECT_TRUE(shows([&] { return !drawtester_is_dark(at(64, 20)); }));
    send_words("paintmeth", "rectangle");
    EXPECT_TRUE(shows([&] { return drawtester_is_dark(at(64, 20)); }));
}

TEST_F(DrawtesterTest, EveryRoutinePaintsWithoutFault) {
    for (t_atom_long i = 0; i < 30; i++) {
        object_method_long(box, gensym("int"), i, nullptr);
        view_snapshot(view);
    }
    send("autoscale", {1});
    for (t_atom_long i = 0; i < 30; i++) {
        object_method_long(box, gensym("int"), i, nullptr);
        view_snapshot(view);
    }
}

} // namespace
