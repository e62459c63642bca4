// About window tests, on a virtual display: one window however often it is asked for, its
// title, lock and version text, and a new patcher once the window was closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/about/sysabout.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "tests/ui/xstacking_test_support.h"
#include "vek.h"
#include "vek_atomtext.h"
#include "vek_sysipc.h"

namespace {

class SysAboutTest : public ::testing::Test {
  protected:
    void TearDown() override { sysabout_free(); }

    // The top-level component of the patcher's first view, once it shows.
    static juce::Component *shown(t_object *about) {
        auto *view = object_attr_getobj(about, gensym("firstview"));
        if (!view) return nullptr;
        PatcherFrameComponent *frame = nullptr;
        object_method(view, gensym("getframecomponent"), &frame);
        if (!frame || !run_loop_until([frame] { return frame->isShowing(); }, 5000)) return nullptr;
        return frame->getTopLevelComponent();
    }
    // Shows the About window and waits until it is on the screen.
    void show_about() {
        sysabout_show();
        patcher = sysabout_patcher();
        ASSERT_NE(patcher, nullptr);
        window = shown(patcher);
        ASSERT_NE(window, nullptr);
    }

    t_object *patcher = nullptr;
    juce::Component *window = nullptr;
};

TEST_F(SysAboutTest, OneWindowWithTheVersionAndANewPatcherAfterClosing) {
    ASSERT_NO_FATAL_FAILURE(show_about());
    EXPECT_STREQ(object_attr_getsym(patcher, gensym("title"))->s_name, "About Vek 6");
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1);
    EXPECT_EQ(sysabout_versiontext(), "Version 6.0.5 (1741622)");
    t_object *view = object_attr_getobj(patcher, gensym("firstview"));
    EXPECT_EQ(object_classname(object_attr_getobj(view, gensym("owner"))), gensym("sysabout"));

    sysabout_show();
    EXPECT_EQ(sysabout_patcher(), patcher);

    object_free(patcher); // the window closes
    EXPECT_EQ(sysabout_patcher(), nullptr);
    sysabout_show();
    ASSERT_NE(sysabout_patcher(), nullptr);
    EXPECT_NE(shown(sysabout_patcher()), nullptr);
}

// Every box of the window is made, nothing is reported, and the version stands out from what is
// behind it: dark text on the window's white when there is no picture to stand on.
TEST_F(SysAboutTest, TheWindowHoldsNoBrokenBoxAndItsVersionTextShows) {
    ConsoleCapture console;
    ASSERT_NO_FATAL_FAILURE(show_about());
    t_object *version = nullptr;
    for (t_object *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        EXPECT_NE(object_classname(box), gensym("juibogus"));
        if (object_classname(box) == gensym("comment")) version = box;
    }
    for (const PostedLine &line : console.lines())
        EXPECT_NE(line.kind, 1) << line.text; // no error
    ASSERT_NE(version, nullptr);
    if (!class_findbyname(gensym("box"), gensym("fpic"))) {
        double text[4] = {1, 1, 1, 1};
        object_attr_getdouble_array(version, gensym("textcolor"), 4, text);
        EXPECT_LT(text[0] + text[1] + text[2], 1.5);
    }
}

// The width of the stretch of the screen's row of pixels inside the rectangle that holds dark
// pixels (text), at its widest row: read back from the X server; 0 when nothing is dark.
int dark_width_on_screen(juce::Rectangle<int> r) {
    const std::vector<std::uint32_t> pixels =
        xstacking_pixels(r.getX(), r.getY(), r.getWidth(), r.getHeight());
    int widest = 0;
    for (int y = 0; y < r.getHeight() && !pixels.empty(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < r.getWidth(); ++x) {
            const std::uint32_t p = pixels[static_cast<size_t>(y * r.getWidth() + x)];
            if (juce::Colour(0xff000000u | p).getPerceivedBrightness() >= 0.5f) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first >= 0) widest = std::max(widest, last - first + 1);
    }
    return widest;
}

std::string text_of(t_object *box) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    char *text = nullptr;
    t_atom_long size = 0;
    if (object_attr_getvalueof(box, gensym("text"), &ac, &av) == VEK_ERR_NONE)
        atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_SYM_RAW);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    if (av) sysmem_freeptr(av);
    return out;
}

// The window shows the program's name and its version, each on one line as wide as its text, and
// the screen shows them.
TEST_F(SysAboutTest, TheScreenShowsTheNameAndVersion) {
    ASSERT_NO_FATAL_FAILURE(show_about());
    std::vector<std::string> texts;
    for (t_object *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        if (object_classname(box) != gensym("comment")) continue;
        texts.push_back(text_of(box));
        double rect[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, gensym("patching_rect"), 4, rect);
        const double size = object_attr_getfloat(box, gensym("fontsize"));
        EXPECT_GT(rect[2], size * static_cast<double>(texts.back().size()) / 3)
            << texts.back() << " is cut or wrapped";
        EXPECT_LT(rect[3], size * 2) << texts.back() << " takes more than one line";
    }
    std::sort(texts.begin(), texts.end());
    if (!class_findbyname(gensym("box"), gensym("fpic")))
        EXPECT_EQ(texts, (std::vector<std::string>{"Vek", "Version 6.0.5 (1741622)"}));
    else
        EXPECT_EQ(texts, (std::vector<std::string>{"Version 6.0.5 (1741622)"}));
    const juce::Rectangle<int> area = window->getScreenBounds().withHeight(80);
    EXPECT_TRUE(run_loop_until([&] { return dark_width_on_screen(area) > 100; }, 5000))
        << "the top of the window shows text " << dark_width_on_screen(area) << " pixels wide";
}

} // namespace
