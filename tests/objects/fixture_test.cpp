// built-in objects in a patcher file loaded by the real loader: loadbangs reach the innermost
// patcher first, and a bus carries a message from one patcher to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/object.h"
#include "standins/patcher.h"
#include "tests/objects/objects_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Loads the fixture as the program opens a file.
t_object *load_fixture(const char *fixture) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = "";
    std::string file = std::string(VEK_FIXTURES_DIR) + "/objects/" + fixture;
    EXPECT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    t_object *p = fileload(name, path);
    EXPECT_NE(p, nullptr);
    return p;
}

// Loads the fixture and answers what its print objects posted, as "name: text", in order; no
// error may be posted.
std::vector<std::string> printed_by(const char *fixture) {
    ConsoleCapture capture;
    t_object *p = load_fixture(fixture);
    std::vector<std::string> printed = print_lines(capture);
    patcher_freeshown();
    if (p && object_valid(p)) object_free(p);
    return printed;
}

} // namespace

TEST(ObjectsFixture, LoadbangsInnermostFirstAndABusCrossesPatchers) {
    EXPECT_EQ(printed_by("loadbang_buses.vekpat"),
              (std::vector<std::string>{"deepest: bang", "inner: bang", "heard: bang"}));
}

// A trigger fans a loadbang out right to left: an operator whose outlet feeds the rightmost cord
// first, a list routed and matched, a bus into expr, if and a shared value read back at the end.
TEST(ObjectsFixture, EveryFamilyRunsInAPatcherFile) {
    EXPECT_EQ(
        printed_by("every_family.vekpat"),
        (std::vector<std::string>{"sum: 8", "matched: bang", "expr: 9", "if: 1", "value: 4"}));
}

// The lines a thispatcher saved are read back in order: the "#N" line makes it and names it "#Q",
// its window lines reach the patcher at once, its flag is set again and "end" lets "#Q" go; the
// box line that follows takes the object made.
TEST(ObjectsFixture, AThispatcherSavedWithItsWindowLinesIsReadBack) {
    ConsoleCapture capture;
    auto *p = reinterpret_cast<t_jpatcher *>(load_fixture("thispatcher_window.txt"));
    ASSERT_NE(p, nullptr);
    for (const PostedLine &line : capture.lines())
        EXPECT_NE(line.kind, 1) << line.text;
    EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
    EXPECT_EQ(p->p_oldlinecount, 3);
    t_jbox *box = p->p_lastbox;
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->b_firstin, nullptr);
    EXPECT_EQ(object_classname(box->b_firstin), gensym("thispatcher"));
    EXPECT_EQ(saved_text(box->b_firstin), "#N thispatcher;\r\n#Q savewindow 1;\r\n#Q end;\r\n");
    patcher_freeshown();
    object_free(p);
}
