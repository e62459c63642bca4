// path table tests: lasting ids by folder name, lookups by id, growth, and the start-up step.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/files_internal.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_symbol.h"

namespace {

// Trailing separators are dropped before the name is looked up, so the three spellings meet in one
// entry whose stored name has none. Ids of folders are negative.
TEST(PathTable, SameFolderNamedTwiceGetsOneId) {
    TempTree tree;
    std::string dir = tree.folder("same");
    t_pathid id = folder_id(dir);
    ASSERT_LT(id, 0);
    EXPECT_EQ(folder_id(dir), id);
    EXPECT_EQ(folder_id(dir + "/"), id);
    EXPECT_EQ(folder_id(dir + "//"), id);
    t_path *entry = path_indexlookup(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->p_id, id);
    EXPECT_STREQ(entry->p_name->s_name, dir.c_str());
}

// Names are compared with their case, so "Case" and "case" are two entries.
TEST(PathTable, SpellingsThatDifferAfterConversionGetTheirOwnIds) {
    TempTree tree;
    t_pathid upper = folder_id(tree.folder("Case"));
    t_pathid lower = folder_id(tree.folder("case"));
    ASSERT_LT(upper, 0);
    ASSERT_LT(lower, 0);
    EXPECT_NE(upper, lower);
}

TEST(PathTable, RootKeepsItsSeparator) {
    t_pathid root = folder_id("/");
    ASSERT_LT(root, 0);
    EXPECT_STREQ(path_indexlookup(root)->p_name->s_name, "/");
    // Dropping trailing separators stops at the last character, or the root would end up with an
    // empty name: "//" becomes "/", not "".
    EXPECT_EQ(folder_id("//"), root);
}

TEST(PathTable, LookupsThatNameNoEntryGiveNull) {
    EXPECT_EQ(path_indexlookup(10), nullptr);
    EXPECT_EQ(path_indexlookup(1), nullptr);
    // The lowest 16-bit value has no positive counterpart in 16 bits, so a lookup that negates an
    // id to get its slot has to handle it apart.
    EXPECT_EQ(path_indexlookup(-32768), nullptr);
}

TEST(PathTable, IdZeroIsTheDefaultFolderAndNothingWithoutOne) {
    TempTree tree;
    PathSystemScope paths(tree.folder("app"));
    ASSERT_NE(path_getdefault(), 0);
    EXPECT_EQ(path_indexlookup(0), path_indexlookup(path_getdefault()));
    pathlist_startup(0);
    EXPECT_EQ(path_getdefault(), 0);
    EXPECT_EQ(path_indexlookup(0), nullptr);
}

// A plain file, a missing folder, a name of 2101 characters and null are refused alike. A record
// that is made has id 0, as making one does not enter it in the table.
TEST(PathTable, OnlyExistingFoldersGetRecords) {
    TempTree tree;
    t_path record{};
    EXPECT_EQ(path_folderrecord(tree.file("plain.txt").c_str(), &record), VEK_ERR_GENERIC);
    EXPECT_EQ(path_folderrecord(tree.path("missing").c_str(), &record), VEK_ERR_GENERIC);
    EXPECT_EQ(path_folderrecord(("/" + std::string(2100, 'x')).c_str(), &record), VEK_ERR_GENERIC);
    EXPECT_EQ(path_folderrecord(nullptr, &record), VEK_ERR_GENERIC);
    ASSERT_EQ(path_folderrecord((tree.folder("real") + "/").c_str(), &record), VEK_ERR_NONE);
    EXPECT_EQ(record.p_id, 0);
    EXPECT_EQ(std::string(record.p_name->s_name), tree.path("real"));
}

TEST(PathTable, LookupByNameWritesTheIdIntoTheRecord) {
    TempTree tree;
    t_path record{};
    ASSERT_EQ(path_folderrecord(tree.folder("known").c_str(), &record), VEK_ERR_NONE);
    // Looking up a name the table does not hold answers 0 and adds nothing; path_recordid is the
    // step that gives the id.
    EXPECT_EQ(path_lookupfolder(&record), 0);
    t_pathid id = path_recordid(&record);
    // Only the name is filled in here, so the id found in the record afterwards must come from the
    // lookup.
    t_path again{0, record.p_name};
    EXPECT_EQ(path_lookupfolder(&again), id);
    EXPECT_EQ(again.p_id, id);
}

// An id belongs to the name and not to the folder on disk: while the folder is gone its full name
// comes back empty, and once it is made again the old id is valid for it.
TEST(PathTable, DeletedFolderKeepsItsId) {
    TempTree tree;
    std::string dir = tree.folder("gone");
    t_pathid id = folder_id(dir);
    ASSERT_EQ(platform_files::remove_folder(dir.c_str()), 0);
    ASSERT_NE(path_indexlookup(id), nullptr);
    EXPECT_EQ(full_name(id), "");
    tree.folder("gone");
    EXPECT_EQ(folder_id(dir), id);
    EXPECT_EQ(full_name(id), dir);
}

// The table starts with 1024 slots and grows by 512 when the id that would fill it is made, from
// whatever size the earlier tests of the process left it at.
TEST(PathTable, GrowsBy512WhenItsLastSlotIsTaken) {
    TempTree tree;
    t_pathid first = folder_id(tree.folder("grow/0"));
    t_atom_long slots = path_tablecount();
    ASSERT_GE(slots, kPathTableInitialSlots);
    EXPECT_EQ((slots - kPathTableInitialSlots) % 512, 0);
    // The first folder must not itself have caused growth, or the count read above would not be
    // the one the loop works towards.
    ASSERT_LT(-first, slots);
    t_pathid last = first;
    // Each new folder takes the next lower id. With 1024 slots the loop ends at -1023, the last id
    // that fits.
    for (int i = 1; last > -(slots - 1); ++i)
        last = folder_id(tree.folder("grow/" + std::to_string(i)));
    EXPECT_EQ(last, -(slots - 1));
    EXPECT_EQ(path_tablecount(), slots);
    // Continuing the example, this folder gets -1024 and the table goes from 1024 to 1536 slots.
    EXPECT_EQ(folder_id(tree.folder("grow/next")), -slots);
    EXPECT_EQ(path_tablecount(), slots + 512);
    // Entries made before the growth must keep their ids, since ids are held outside the table.
    EXPECT_EQ(folder_id(tree.path("grow/0")), first);
}

TEST(PathTable, ThreadsNamingTheSameFoldersAgreeOnTheirIds) {
    TempTree tree;
    std::vector<std::string> dirs;
    for (int i = 0; i < 40; ++i)
        dirs.push_back(tree.folder("t" + std::to_string(i)));
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes to a vector of its own without a lock.
    std::vector<std::vector<t_pathid>> seen(4);
    std::vector<std::thread> threads;
    for (auto &ids : seen)
        threads.emplace_back([&dirs, &ids] {
            for (const std::string &d : dirs)
                ids.push_back(folder_id(d));
        });
    for (auto &t : threads)
        t.join();
    for (const auto &ids : seen)
        EXPECT_EQ(ids, seen[0]);
    // Agreement alone would also pass if two folders shared an id, so each id is turned back into
    // its own folder name.
    for (size_t i = 0; i < dirs.size(); ++i)
        EXPECT_EQ(full_name(seen[0][i]), dirs[i]);
}

TEST(PathInit, BindsTheListsAndHelpersToTheirSymbols) {
    TempTree tree;
    PathSystemScope paths(tree.folder("app"));
    auto head = [](const char *name) {
        // The symbol holds the address of the list's head variable, not the head itself, so a
        // reader that goes through it sees later changes to the list.
        return *reinterpret_cast<t_pathnode **>(gensym(name)->s_thing);
    };
    EXPECT_EQ(head("__pathlist_search__"), pathlist_search());
    EXPECT_EQ(head("__pathlist_default__"), pathlist_default());
    EXPECT_EQ(head("__pathlist_startup__"), nullptr);
    EXPECT_EQ(head("__pathlist_help__"), nullptr);
    EXPECT_EQ(*reinterpret_cast<short *>(gensym("__pref_resfile__")->s_thing), -1);
    // Here s_thing is the function itself and not the address of a variable, so it is cast once
    // and called.
    auto temppath = reinterpret_cast<t_pathid (*)()>(gensym("##temppath##")->s_thing);
    EXPECT_EQ(temppath(), path_tempfolder());
    EXPECT_NE(gensym("__locatefile_extended_flags__")->s_thing, nullptr);
}

TEST(PathInit, TheProgramsFolderIsTheApplicationAndDefaultFolder) {
    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope paths(app);
    EXPECT_EQ(full_name(path_getapppath()), app);
    // list_names ends each name with a line break, so this also shows that the list has a single
    // entry.
    EXPECT_EQ(list_names(pathlist_default()), app + "\n");
}

} // namespace
