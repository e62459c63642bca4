// application save tests: the preferences file, a preferences dictionary and a text preference
// file, each saved with every allocation of the save failing in turn, and written through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/app_init.h"
#include "storage/prefs/preferences.h"
#include "app/vekapp_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/console_capture.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

namespace fs = std::filesystem;

// Checks that three kinds of preference file are saved without harm to what was there before. The
// fixture points the preferences at a temporary folder and offers the three saves as a list of
// savers, each with its file name and a function that can be run again and again. One test runs
// them while memory runs out, the other through symbolic links.
class AppSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The base folder is set first, so that the path asked for next lies inside the temporary
        // folder.
        preferences_setbasefolder(base_.root().c_str());
        ASSERT_EQ(preferences_path(nullptr, 1, &folder_), VEK_ERR_NONE);
        // Must name the same folder as folder_: the tests prepare and inspect files through full_
        // while the saves write through folder_.
        full_ = base_.root() + "/Orrelow/Vek 6 Preferences Files/";
        d_ = dictionary_new();
        dictionary_appendlong(d_, gensym("count"), 3);
        dictionary_appendsym(d_, gensym("name"), gensym("some name"));
    }
    void TearDown() override {
        object_free(d_);
        startup_headlessfolders();
    }

    // file is relative to full_ and must match the name used inside save, or a test would look at
    // another file than the one saved.
    struct Saver {
        const char *file;
        std::function<t_errcode()> save;
    };
    std::vector<Saver> savers() {
        return {
            {"saved.vekpref",
             [this] {
                 return preferences_writefile(0, gensym("preferences"), &vek_object()->ob,
                                              "saved.vekpref", folder_);
             }},
            {"dict.json", [this] { return preferences_writedictionary(d_, "dict.json"); }},
            {"text.txt",
             [this] {
                 // The buffer is opened, filled and closed inside the function, so each run starts
                 // afresh, also after a run that failed.
                 t_binbuf *b = textpreferences_open();
                 textpreferences_add(b, "sll", gensym("setdialogpath"), t_atom_long{3},
                                     t_atom_long{4});
                 textpreferences_addrect(b, "rect", 1, 2, 3, 4);
                 textpreferences_addoption(b, "sl", gensym("slop"), t_atom_long{7});
                 return textpreferences_close(b, "text.txt", folder_);
             }},
        };
    }

    TempFolder base_;
    t_pathid folder_ = 0;
    std::string full_;
    t_dictionary *d_ = nullptr;
};

TEST_F(AppSaveTest, ASaveThatRunsOutOfMemoryFailsAndKeepsTheOldFile) {
    for (const Saver &s : savers()) {
        ConsoleCapture quiet;
        // The file starts out as "old contents", and the save is repeated with allocations
        // failing. A result of 0 fails the test, so a sweep that had no effect does not pass
        // unnoticed.
        EXPECT_GT(allocation_faults::sweep(full_ + s.file, "old contents", s.save), 0) << s.file;
    }
}

TEST_F(AppSaveTest, ASaveWritesThroughALinkAndKeepsThePermissionBits) {
    // The real files lie in another folder than the links, so the saves have to follow each link
    // out of the preferences folder.
    TempFolder elsewhere;
    for (const Saver &s : savers()) {
        std::string real = elsewhere.root() + "/" + s.file;
        allocation_faults::put_bytes(real, "old contents");
        // Readable by owner and others but not by the group, an unusual mix that a newly created
        // file would hardly get by itself.
        fs::permissions(real, fs::perms(0604));
        fs::create_symlink(real, full_ + s.file);
        // Stops the test at the first failed save, as the checks below would say nothing about it.
        ASSERT_EQ(s.save(), VEK_ERR_NONE) << s.file;
        // A save that put a new file in place of the link would fail here, even with the right
        // contents.
        EXPECT_TRUE(fs::is_symlink(full_ + s.file)) << s.file;
        EXPECT_NE(allocation_faults::bytes_of(real), "old contents") << s.file;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0604)) << s.file;
    }
}

} // namespace
