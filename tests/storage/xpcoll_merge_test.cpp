// collective merge tests: entries compared with the files on the search path, missing files
// written with their dates, replaced files backed up into one discarded-files folder per merge,
// bundles written as folder trees, and entry names that would leave the target refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "patcher/patcher_init.h"
#include "tests/doubles/patcher_notices.h"
#include "tests/storage/paths_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"

namespace {

namespace fs = std::filesystem;

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_atom_ulong kDate = 3700000000u; // seconds since 1904: in 2021
// This is 100000000 seconds, a little over three years, before kDate, so disk files given it are
// older than their entries.
constexpr t_atom_ulong kOtherDate = 3600000000u;

t_ptr_int call(t_xpcoll *x, const char *selector, t_ptr_int arg = 0) {
    // Methods are found by selector name and return a pointer-sized value, so counts travel as
    // pointers and are cast back. Selectors that need no argument are simply passed a zero.
    return reinterpret_cast<t_ptr_int>(
        object_method(x, gensym(selector), reinterpret_cast<void *>(arg)));
}

void merge(t_xpcoll *x, t_object *patcher, t_pathid path, const char *text, t_ptr_int flags = 0) {
    // The path id is widened to pointer size before it becomes a pointer, since the method call
    // passes its arguments as pointer-sized values.
    object_method(x, gensym("merge"), patcher, reinterpret_cast<void *>(t_ptr_int(path)),
                  gensym(text), reinterpret_cast<void *>(flags));
}

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    // A folder that was never made counts as empty, because the iterator would throw on it. Names
    // come in no fixed order and subfolders are not entered, so tests compare the count or a
    // single name.
    if (!fs::exists(folder)) return names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// The member order matters: app needs tree, and paths needs app. Destruction runs in reverse, so
// the path system ends before the tree it points into goes.
class XpcollMergeTest : public ::testing::Test {
  protected:
    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope paths{app};
    std::string colls = tree.folder("colls");
    std::string out = tree.folder("out");

    void SetUp() override {
        jpatcher_initclass();
        // Clearing the recorded class updates lets a test that checks them see only those of its
        // own merge.
        patcher_classupdatesreset();
    }
    // A file in the application folder (on the search path) with that date.
    void disk(const std::string &name, const std::string &content, t_atom_ulong date) {
        // The content is written first, because writing would replace a date set earlier.
        tree.file("app/" + name, content);
        ASSERT_EQ(path_setfilemoddate(name.c_str(), folder_id(app), date), 0);
    }
    // A path that can't be resolved gives 0, which shows up as a mismatch with the expected date.
    t_atom_ulong date_of(const std::string &full) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        t_atom_ulong date = 0;
        if (path_frompathname(full.c_str(), &path, name) == 0)
            path_getfilemoddate(name, path, &date);
        return date;
    }
    // A stand-in patcher titled title.
    t_object *patcher(const char *title) {
        // The dictionary is the patcher's one creation argument and is freed here once the object
        // exists. The patcher itself belongs to the caller, who frees it after the merge.
        t_dictionary *d = dictionary_new();
        t_atom a;
        atom_setobj(&a, d);
        auto *p =
            static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
        object_attr_setsym(p, gensym("title"), gensym(title));
        return p;
    }
};

// Content and date both match the disk, so the two entries count as nothing to do. The target must
// stay empty, which also means that no "proj" folder is made for a merge without work.
TEST_F(XpcollMergeTest, AnUnchangedCollectiveMergesNothing) {
    disk("a.txt", "alpha", kDate);
    disk("b.vekpat", "{}", kDate);
    TestCollective c(colls, "c.vkf",
                     {{"a.txt", kText, "alpha", 0, kDate}, {"b.vekpat", kJson, "{}", 0, kDate}});
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(call(c.get(), "initmerge"), 0);
    EXPECT_EQ(call(c.get(), "numconflicts"), 0);
    EXPECT_EQ(call(c.get(), "numunresolvedconflicts"), 0);
    EXPECT_EQ(call(c.get(), "nummergeaction", XPCENTRY_MERGE_NOTHING), 2);
    t_object *p = patcher("proj");
    merge(c.get(), p, folder_id(out), "");
    EXPECT_TRUE(names_in(out).empty());
    EXPECT_EQ(testcoll_readfile(app + "/a.txt"), "alpha");
    EXPECT_TRUE(patcher_classupdates().empty());
    object_free(p);
}

TEST_F(XpcollMergeTest, AMissingFileIsWrittenWithTheEntrysDate) {
    TestCollective c(colls, "c.vkf",
                     {{"new.txt", kText, "fresh", 0, kDate},
                      {"low.txt", kText, "l", XPCENTRY_LOWPRIORITY, kDate}});
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(call(c.get(), "initmerge"), 3); // a low-priority entry, and its file is missing
    // Both files are missing from the disk, so the collective's copy is chosen without a conflict
    // and no decision is needed.
    EXPECT_EQ(call(c.get(), "nummergeactionusecollective"), 2);
    EXPECT_EQ(call(c.get(), "numconflicts"), 0);
    t_object *p = patcher("proj");
    ConsoleCapture capture;
    // The text argument and the patcher's title become nested folders below the target path,
    // giving "sub/proj".
    merge(c.get(), p, folder_id(out), "sub");
    std::string written = out + "/sub/proj/new.txt";
    EXPECT_EQ(testcoll_readfile(written), "fresh");
    EXPECT_EQ(date_of(written), kDate);
    EXPECT_TRUE(capture.posted("file written to " + written + "\n"));
    EXPECT_EQ(names_in(out + "/sub/proj").size(), 2u); // no discarded-files folder
    object_free(p);
}

TEST_F(XpcollMergeTest, ReplacingFilesMakesOneDiscardedFolderPerMerge) {
    disk("a.txt", "old a", kOtherDate);
    disk("b.vekpat", "{\"old\":1}", kOtherDate);
    disk("keep.txt", "disk keep", kOtherDate);
    TestCollective c(colls, "c.vkf",
                     {{"Main.vekpat", kJson, "{}", XPCENTRY_MAIN, kDate},
                      {"a.txt", kText, "new a", 0, kDate},
                      {"b.vekpat", kJson, "{\"new\":1}", 0, kDate},
                      {"keep.txt", kText, "coll keep", 0, kDate}});
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(call(c.get(), "initmerge"), 0);
    // There are four entries but three conflicts: Main.vekpat is not on the disk, so it has
    // nothing to differ from.
    EXPECT_EQ(call(c.get(), "numconflicts"), 3);
    EXPECT_EQ(call(c.get(), "numunresolvedconflicts"), 3);
    // The loop starts at 1 to pass over the main entry at index 0. Index 3, keep.txt, keeps the
    // disk's version and the other two take the collective's.
    for (t_atom_long i = 1; i <= 3; ++i) {
        auto *e = static_cast<t_xpcentry *>(linklist_getindex(c.get()->entries, i));
        e->mergeaction = i == 3 ? XPCENTRY_MERGE_USEDISK : XPCENTRY_MERGE_USECOLLECTIVE;
    }
    // The actions were set directly on the entries, so the collective is told to count again
    // before the numbers are asked for.
    c.get()->recount = 1;
    EXPECT_EQ(call(c.get(), "numunresolvedconflicts"), 0);
    EXPECT_EQ(call(c.get(), "nummergeactionusedisk"), 1);
    EXPECT_EQ(call(c.get(), "initmerge"), 0); // a new comparison keeps the decisions
    // The two are a.txt and b.vekpat. The main entry is not counted, though its file is missing,
    // and the merge does not write it out either.
    EXPECT_EQ(call(c.get(), "nummergeactionusecollective"), 2);
    // With no patcher given, the target folder takes the main entry's name, so the discarded files
    // go below "Main.vekpat".
    merge(c.get(), nullptr, folder_id(out), "");

    // Replaced files are overwritten where they were found, in the application folder, and not put
    // into the target.
    EXPECT_EQ(testcoll_readfile(app + "/a.txt"), "new a");
    EXPECT_EQ(testcoll_readfile(app + "/b.vekpat"), "{\"new\":1}");
    EXPECT_EQ(testcoll_readfile(app + "/keep.txt"), "disk keep");
    std::string target = out + "/Main.vekpat";
    std::vector<std::string> made = names_in(target);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        made[0], std::regex("discarded_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}")));
    std::string discarded = target + "/" + made[0];
    // The discarded folder holds the losing side of each decision: the old disk files for a.txt
    // and b.vekpat, but the collective's own copy for keep.txt.
    EXPECT_EQ(testcoll_readfile(discarded + "/a.txt"), "old a");
    EXPECT_EQ(testcoll_readfile(discarded + "/b.vekpat"), "{\"old\":1}");
    EXPECT_EQ(testcoll_readfile(discarded + "/keep.txt"), "coll keep");
    // Only the replaced patcher file causes a class update; the replaced text file and the file
    // kept from the disk do not.
    EXPECT_EQ(patcher_classupdates(), std::vector<std::string>{"b.vekpat"});
}

TEST_F(XpcollMergeTest, AnUnresolvedConflictIsReportedAndLeftAlone) {
    disk("a.txt", "disk", kOtherDate);
    TestCollective c(colls, "c.vkf", {{"a.txt", kText, "coll", 0, kDate}});
    ASSERT_NE(c.get(), nullptr);
    call(c.get(), "initmerge");
    EXPECT_EQ(call(c.get(), "numunresolvedconflicts"), 1);
    EXPECT_EQ(call(c.get(), "nummergeaction", XPCENTRY_MERGE_UNRESOLVED), 1);
    ConsoleCapture capture;
    // No action was chosen for the conflict, so the merge posts a message, keeps the disk file and
    // makes no folder in the target.
    merge(c.get(), nullptr, folder_id(out), "");
    EXPECT_TRUE(capture.postedContaining("xpcentry_merge: mergeaction is unknown"));
    EXPECT_EQ(testcoll_readfile(app + "/a.txt"), "disk");
    EXPECT_TRUE(names_in(out).empty());
}

// The first entry stands for the bundle and the "bun/" entries are its parts. Each part's name
// picks its place: "executable" goes to MacOS under the bundle's name, "resource" becomes
// bun.rsrc, and names below "resfile/" keep their own in Resources.
TEST_F(XpcollMergeTest, ABundleIsWrittenBackAsItsFolderTree) {
    TestCollective c(colls, "c.vkf",
                     {{"bun", kXpcBundleType, std::string(4, '\0'), 0, kDate},
                      {"bun/executable", kXpcBundleType, "EXE"},
                      {"bun/plist", kText, "<plist/>"},
                      {"bun/resource", kText, "RSRC"},
                      {"bun/resfile/extra.dat", kText, "X"}});
    ASSERT_NE(c.get(), nullptr);
    call(c.get(), "initmerge");
    t_object *p = patcher("proj");
    merge(c.get(), p, folder_id(out), "");
    std::string contents = out + "/proj/bun/Contents";
    EXPECT_EQ(testcoll_readfile(contents + "/MacOS/bun"), "EXE");
    EXPECT_EQ(testcoll_readfile(contents + "/Info.plist"), "<plist/>");
    // No entry supplies this file; the merge makes it itself.
    EXPECT_EQ(testcoll_readfile(contents + "/PkgInfo"), "iLaX????");
    EXPECT_EQ(testcoll_readfile(contents + "/Resources/bun.rsrc"), "RSRC");
    EXPECT_EQ(testcoll_readfile(contents + "/Resources/extra.dat"), "X");
    // Adding items to a folder changes its date, so the entry's date has to be set after the
    // contents are written.
    EXPECT_EQ(date_of(out + "/proj/bun"), kDate);
    EXPECT_EQ(names_in(out + "/proj"), std::vector<std::string>{"bun"}); // parts are not files
    object_free(p);
}

TEST_F(XpcollMergeTest, EntryNamesThatLeaveTheTargetAreRefused) {
    TestCollective c(colls, "c.vkf",
                     {{"../escape.txt", kText, "x", 0, kDate}, {"/abs.txt", kText, "y", 0, kDate}});
    ASSERT_NE(c.get(), nullptr);
    call(c.get(), "initmerge");
    t_object *p = patcher("proj");
    ConsoleCapture capture;
    merge(c.get(), p, folder_id(out), "");
    EXPECT_TRUE(capture.posted("c.vkf: refusing entry name ../escape.txt"));
    EXPECT_TRUE(capture.posted("c.vkf: refusing entry name /abs.txt"));
    // The target is "out/proj", so one step up would land the first file here. Both entries are
    // refused by name, each with its own message.
    EXPECT_FALSE(fs::exists(out + "/escape.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    object_free(p);
}

} // namespace
