// patchers inside boxes running built-in objects: a number sent into a patcher file passes three
// nested subpatchers through their inlet and outlet boxes and two instances of one abstraction,
// each with its own "#1" and "#2"; the file saves back to the bytes it was read from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objects/creators.h"
#include "runtime/host/object.h"
#include "standins/patcher.h"
#include "tests/objects/objects_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_class.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixture(const char *name) {
    return read_file(std::string(VEK_FIXTURES_DIR) + "/subpatch/" + name);
}

// The fixture's top patcher and its abstraction in an application folder of their own.
class SubpatchFixture : public ::testing::Test {
  protected:
    SubpatchFixture() : app_(tree_.folder("app")), scope_(app_) {
        for (const char *name : {"nested_subpatchers.vekpat", "vekfix_addn.vekpat"})
            tree_.file("app/" + std::string(name), fixture(name));
        id_ = folder_id(app_);
    }
    ~SubpatchFixture() override { patcher_freeshown(); }

    t_object *load(const char *name) {
        std::string copy = name;
        return fileload(copy.data(), id_);
    }

    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

// The right inlet of the first level comes first in the file; the trigger feeds it first, so the
// addend is set before the left inlet adds: (3 + 3) * 2 + 100 + 1000.
TEST_F(SubpatchFixture, ANumberTravelsEveryLevelAndBothAbstractionInstances) {
    t_object *p = load("nested_subpatchers.vekpat");
    ASSERT_NE(p, nullptr);
    ConsoleCapture capture;
    t_object *sender = static_cast<t_object *>(send_new(gensym("vekfix_sub_in")));
    ASSERT_NE(sender, nullptr);
    struct Case {
        t_atom_long in;
        std::vector<std::string> printed;
    };
    for (const Case &c : {Case{3, {"deep: 112", "deeper: 1112", "top: 1112"}},
                          Case{-1, {"deep: 96", "deeper: 1096", "top: 1096"}}}) {
        capture.clear();
        object_method(sender, gensym("int"), reinterpret_cast<void *>(c.in));
        EXPECT_EQ(print_lines(capture), c.printed) << c.in;
    }
    object_free(sender);
    object_free(p);
}

TEST_F(SubpatchFixture, SavingAndReloadingGivesTheFixturesBytes) {
    const std::string original = fixture("nested_subpatchers.vekpat");
    std::string source = "nested_subpatchers.vekpat";
    for (const char *copy : {"saved1.vekpat", "saved2.vekpat"}) {
        t_object *p = load(source.c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), copy, id_), 0);
        object_free(p);
        EXPECT_EQ(read_file(tree_.path(std::string("app/") + copy)), original) << copy;
        source = copy;
    }
}

} // namespace
