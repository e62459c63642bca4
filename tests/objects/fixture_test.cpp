// built-in objects in a patcher file loaded by the real loader: loadbangs reach the innermost
// patcher first, and a bus carries a message from one patcher to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/object.h"
#include "standins/patcher.h"
#include "tests/support/console_capture.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Loads the fixture as the program opens a file and answers what its print objects posted, as
// "name: text", in order; no error may be posted.
std::vector<std::string> printed_by(const char *fixture) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = "";
    std::string file = std::string(VEK_FIXTURES_DIR) + "/objects/" + fixture;
    EXPECT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    ConsoleCapture capture;
    t_object *p = fileload(name, path);
    EXPECT_NE(p, nullptr);
    std::vector<std::string> printed;
    for (const PostedLine &line : capture.lines()) {
        EXPECT_NE(line.kind, 1) << line.text;
        if (!line.object || object_classname(line.object) != gensym("print")) continue;
        t_symbol *shown = nullptr;
        object_method(line.object, gensym("postname"), &shown);
        printed.push_back(std::string(shown->s_name) + ": " + line.text);
    }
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
