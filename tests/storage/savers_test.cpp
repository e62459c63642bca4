// storage save tests: the project file, a dictionary file and a collective, each saved with every
// allocation of the save failing in turn, and written through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "tests/storage/project_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/console_capture.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

namespace fs = std::filesystem;

// A collective of two entries written from the start; 0, or the writer's error. An entry that
// cannot be added abandons the collective.
t_errcode write_collective(const std::string &full) {
    // A copy, because xpcoll_create takes a writable character pointer.
    std::string name = full;
    t_xpcoll *x = nullptr;
    if (xpcoll_create(name.data(), 0, &x) != 0) return -1;
    for (const char *entry : {"one.txt", "two.vekpat"}) {
        std::string bytes = std::string("the bytes of ") + entry;
        t_handle *h = sysmem_newhandle(bytes.size());
        // The handle can be null when the test makes allocations fail. The entry then counts as
        // not added, since h is tested before xpcoll_addhandle is called.
        if (h) sysmem_copyptr(bytes.data(), h->h_data, bytes.size());
        std::string entryname = entry;
        bool added = h && xpcoll_addhandle(x, entryname.data(), h, VEK_FOURCC('T', 'E', 'X', 'T'),
                                           0, 0, 0, 7);
        sysmem_freehandle(h);
        if (!added) {
            xpcoll_free(x);
            return -1;
        }
    }
    // The result of closing is the result of the whole save, so an error that shows up only at
    // this point still reaches the caller.
    return xpcoll_close(x);
}

class SaversTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.tree.folder("p");
        project = fx.make("p", "p");
        ASSERT_NE(project, nullptr);
        d = dictionary_new();
        dictionary_appendlong(d, gensym("count"), 3);
        dictionary_appendsym(d, gensym("name"), gensym("some name"));
        folder = fx.tree.folder("files");
        // Only the folder's id is kept, for dictionary_write, which takes the file name and the
        // folder separately.
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname((folder + "/").c_str(), &id, name), 0);
    }
    void TearDown() override { object_free(d); }

    // One way of saving: the file it writes, the call that writes it, and a function applied to
    // the file's bytes to take out what may differ between two saves of the same data.
    struct Saver {
        std::string file; // full name
        std::function<t_errcode()> save;
        allocation_faults::Settled settled;
    };
    // The save functions hold this, so the list may be used only while the fixture lives. The
    // project is the one saver whose bytes need settling; the other two are compared as written.
    std::vector<Saver> savers() {
        // The project's modification date is the time of the save.
        auto undated = [](const std::string &bytes) {
            return std::regex_replace(bytes, std::regex("\"modificationdate\" : [0-9]+"), "");
        };
        return {
            {fx.tree.path("p/p.vekproj"), [this] { return project_save(project); }, undated},
            {folder + "/d.json", [this] { return dictionary_write(d, "d.json", id); },
             allocation_faults::as_written},
            {folder + "/c.vkf", [this] { return write_collective(folder + "/c.vkf"); },
             allocation_faults::as_written},
        };
    }

    ProjectFixture fx;
    t_project *project = nullptr;
    t_dictionary *d = nullptr;
    std::string folder;
    t_pathid id = 0;
};

// Each file starts out holding "old contents" so that a failed save can be told from a finished
// one. The sweep has to return more than 0, so a saver for which it counts nothing fails the test.
TEST_F(SaversTest, ASaveThatRunsOutOfMemoryFailsAndKeepsTheOldFile) {
    for (const Saver &s : savers()) {
        ConsoleCapture quiet;
        EXPECT_GT(allocation_faults::sweep(s.file, "old contents", s.save, s.settled), 0) << s.file;
    }
}

TEST_F(SaversTest, ASaveWritesThroughALinkAndKeepsThePermissionBits) {
    std::string elsewhere = fx.tree.folder("elsewhere");
    for (const Saver &s : savers()) {
        // The real file lies in another folder than the link. A save that put a new file in place
        // of the link would leave the old contents here and a plain file there, and both are
        // checked.
        std::string real = elsewhere + "/" + fs::path(s.file).filename().string();
        allocation_faults::put_bytes(real, "old contents");
        // The mode is set explicitly and differs from the common default of 0644, so a file
        // created anew in place of this one would probably show.
        fs::permissions(real, fs::perms(0640));
        // A link cannot be created under a name that is already taken.
        fs::remove(s.file);
        fs::create_symlink(real, s.file);
        ASSERT_EQ(s.save(), 0) << s.file;
        EXPECT_TRUE(fs::is_symlink(s.file)) << s.file;
        EXPECT_NE(allocation_faults::bytes_of(real), "old contents") << s.file;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640)) << s.file;
    }
}

} // namespace
