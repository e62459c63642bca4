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

TEST(ObjectsFixture, LoadbangsInnermostFirstAndABusCrossesPatchers) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = "";
    std::string file = std::string(VEK_FIXTURES_DIR) + "/objects/loadbang_buses.vekpat";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    ConsoleCapture capture;
    t_object *p = fileload(name, path);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> printed;
    for (const PostedLine &line : capture.lines()) {
        EXPECT_NE(line.kind, 1) << line.text;
        if (!line.object || object_classname(line.object) != gensym("print")) continue;
        t_symbol *shown = nullptr;
        object_method(line.object, gensym("postname"), &shown);
        printed.push_back(std::string(shown->s_name) + ": " + line.text);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{"deepest: bang", "inner: bang", "heard: bang"}));
    patcher_freeshown();
    if (object_valid(p)) object_free(p);
}
