// About window tests, on a virtual display: one window however often it is asked for, its
// title, lock and version text, and a new patcher once the window was closed.
#include <gtest/gtest.h>

#include <string>

#include "patcherview/frame/patcherframecomponent.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/about/sysabout.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_sysipc.h"

namespace {

class SysAboutTest : public ::testing::Test {
  protected:
    void TearDown() override { sysabout_free(); }

    // The top-level component of the patcher's first view, once it shows.
    juce::Component *shown(t_object *patcher) {
        auto *view = object_attr_getobj(patcher, gensym("firstview"));
        if (!view) return nullptr;
        PatcherFrameComponent *frame = nullptr;
        object_method(view, gensym("getframecomponent"), &frame);
        if (!frame || !run_loop_until([frame] { return frame->isShowing(); }, 5000)) return nullptr;
        return frame->getTopLevelComponent();
    }
};

TEST_F(SysAboutTest, OneWindowWithTheVersionAndANewPatcherAfterClosing) {
    sysabout_show();
    t_object *patcher = sysabout_patcher();
    ASSERT_NE(patcher, nullptr);
    juce::Component *window = shown(patcher);
    ASSERT_NE(window, nullptr);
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
    sysabout_show();
    t_object *patcher = sysabout_patcher();
    ASSERT_NE(patcher, nullptr);
    ASSERT_NE(shown(patcher), nullptr);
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

} // namespace
