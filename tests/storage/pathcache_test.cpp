// path cache tests: lookup by name and by base name with types, duplicates, files and folders
// that go away, refreshes driven by the folder watchers on logical time, and the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/time/sched_internal.h"
#include "storage/files/folderwatcher.h"
#include "storage/files/folderwatcher_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/storage_init.h"
#include "tests/doubles/storage_hooks.h"
#include "tests/storage/paths_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_fileformat.h"
#include "vek_pathfile.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_sysinfo.h"
#include "vek_textforms.h"

namespace {

constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr double kStart = 90000.0;

// What one call of pathcache_lookup left behind. A result of 0 means found; name is the buffer
// after the call, which a hit rewrites to the spelling on disk.
struct Found {
    short result;
    std::string name;
    t_pathid path;
    t_fourcc type;
};

// Builds a small folder tree, makes its app folder the program's folder and indexes it before each
// test. The members depend on their order: app is made from files in tree and paths needs app,
// while restore, declared first, is destroyed last, after the folders and path settings of the
// test are gone.
class PathCacheTest : public ::testing::Test {
  protected:
    WithoutPathCache restore; // each test builds its own; start-up's comes back at the end
    TempTree tree;
    std::string app = make_app();
    PathSystemScope paths{app};

    void SetUp() override {
        // The index is a snapshot of the tree at this point. A test that adds files later has to
        // build again or let the watchers refresh before the cache knows them.
        path_buildcache();
        ASSERT_NE(pathcache_get(), nullptr);
    }
    // Runs before the members are destroyed, so the cache is gone before the path settings and
    // folders it was built from.
    void TearDown() override { path_freecache(); }

    // Three files share the base name foo in different forms, one file is hidden, and deep lies
    // two levels down. Together with app itself that makes four folders to index.
    std::string make_app() {
        tree.file("app/lib1/Foo.vekpat", "{}");
        tree.file("app/lib1/foo.txt", "text");
        tree.file("app/lib1/foo", "bare");
        tree.file("app/lib1/.hidden.txt", "h");
        tree.file("app/lib2/a.vekpat", "{}");
        tree.file("app/lib2/deep/d.txt", "d");
        return tree.path("app");
    }

    t_pathid id(const std::string &relative) { return folder_id(tree.path(relative)); }

    // The cache writes its answer into the name it is given, so the name is copied into a writable
    // buffer of full path size first. At most eight types may be passed, the size of list.
    static Found lookup(const std::string &name, std::initializer_list<t_fourcc> types) {
        char buffer[MAX_PATH_CHARS];
        std::strncpy(buffer, name.c_str(), sizeof buffer - 1);
        // strncpy writes no ending zero when the name fills the buffer.
        buffer[sizeof buffer - 1] = 0;
        t_fourcc list[8] = {};
        short count = 0;
        for (t_fourcc t : types)
            list[count++] = t;
        Found f{0, "", 0, 0};
        f.result = pathcache_lookup(pathcache_get(), buffer, &f.path, &f.type, list, count);
        f.name = buffer;
        return f;
    }

    // The watchers take in what changed; their checks run at kStart + 1000.
    static void refreshed() {
        // Changes the watchers have not yet taken in would be missed by the checks below, so they
        // are flushed first.
        ASSERT_TRUE(folderwatcher_flush(5000));
        // Two passes are needed: the one at 90000 lets waiting work set its delay, and the one at
        // 91000 runs what has come due. Logical time makes this independent of the clock.
        scheduler_settime(scheduler_main(), kStart);
        scheduler_runauxiliary();
        scheduler_settime(scheduler_main(), kStart + 1000);
        scheduler_runauxiliary();
    }

    static std::string dump() {
        ConsoleCapture console;
        pathcache_dump(pathcache_get());
        return console.debugOutput();
    }
};

TEST_F(PathCacheTest, ABaseNameWithItsTypeFindsTheFileAsSpelledOnDisk) {
    // Foo.vekpat, foo.txt and foo share this base name without case; the type picks the first of
    // them, and the buffer then holds its spelling on disk.
    Found f = lookup("foo", {kJson});
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.name, "Foo.vekpat");
    EXPECT_EQ(f.path, id("app/lib1"));
    EXPECT_EQ(f.type, kJson);
    EXPECT_EQ(lookup("FOO.VEKPAT", {kJson}).name, "Foo.vekpat");
}

TEST_F(PathCacheTest, ASuffixNotOfTheTypesIsPartOfTheBaseName) {
    // The suffix .txt does not belong to the JSON type, so the whole of "foo.txt" is taken as the
    // base name and no JSON file has it. The buffer is left as it was given.
    Found f = lookup("foo.txt", {kJson});
    EXPECT_NE(f.result, 0);
    EXPECT_EQ(f.name, "foo.txt");
    EXPECT_EQ(lookup("foo.txt", {kText}).name, "foo.txt");
}

TEST_F(PathCacheTest, WithoutTypesOnlyTheExactNameInAnyCaseIsFound) {
    // Without types no suffix is tried, so this finds the bare file foo and neither foo.txt nor
    // Foo.vekpat.
    EXPECT_EQ(lookup("FOO", {}).name, "foo");
    EXPECT_EQ(lookup("foo.vekpat", {}).name, "Foo.vekpat");
    EXPECT_NE(lookup("Foo.json", {}).result, 0);
    // The file is on disk, but hidden files are left out of the index.
    EXPECT_NE(lookup(".hidden.txt", {}).result, 0);
    // A name longer than those in the index must end as an ordinary miss.
    EXPECT_NE(lookup(std::string(600, 'a'), {}).result, 0);
}

TEST_F(PathCacheTest, AmongTypesTheEarlierTypeWinsAndTheExactNameAtOnce) {
    tree.file("app/lib1/x.txt", "t");
    tree.file("app/lib2/x.vekpat", "{}");
    // x.txt and x.vekpat came after the build in SetUp, so the index has to be made anew.
    path_buildcache();
    EXPECT_EQ(lookup("x", {kText, kJson}).name, "x.txt");
    EXPECT_EQ(lookup("x", {kJson, kText}).name, "x.vekpat");
    // The bare foo has neither type, yet it wins over foo.txt and Foo.vekpat because its name
    // equals the one asked for.
    EXPECT_EQ(lookup("foo", {kText, kJson}).name, "foo");
}

TEST_F(PathCacheTest, DuplicatesWarnAndTheFirstIndexedWins) {
    tree.file("app/lib1/a.vekpat", "{}");
    path_buildcache();
    // Capture starts after the second build, so the list compared below holds only what the lookup
    // posts.
    ConsoleCapture console;
    Found f = lookup("a", {kJson});
    // Both lib1 and lib2 now hold a.vekpat; lib1 is indexed first and so gives the answer.
    EXPECT_EQ(f.path, id("app/lib1"));
    EXPECT_EQ(console.texts(),
              (std::vector<std::string>{
                  "Warning: you have multiple files in your search path with the name a.vekpat",
                  "  using this file: " + tree.path("app/lib1/a.vekpat")}));
}

TEST_F(PathCacheTest, ADeletedFileIsReportedMissingAndDropped) {
    std::filesystem::remove(tree.path("app/lib2/a.vekpat"));
    // The index still has the entry here. The lookup checks the disk before it answers, finds the
    // file gone and drops the entry, which is why putting the file back does not help at once.
    EXPECT_NE(lookup("a.vekpat", {}).result, 0);
    tree.file("app/lib2/a.vekpat", "{}"); // back on disk, unknown until its folder is refreshed
    EXPECT_NE(lookup("a.vekpat", {}).result, 0);
    std::filesystem::remove(tree.path("app/lib1/Foo.vekpat"));
    EXPECT_NE(lookup("foo", {kJson}).result, 0);
    EXPECT_EQ(lookup("foo", {kText}).name, "foo"); // the exact name wins over foo.txt
    refreshed();
    // The refresh reads lib2 again and so brings the dropped entry back.
    EXPECT_EQ(lookup("a.vekpat", {}).result, 0);
}

TEST_F(PathCacheTest, ANewFileIsFoundOnceItsFoldersWatcherFires) {
    tree.file("app/lib2/fresh.txt", "new");
    EXPECT_NE(lookup("fresh", {kText}).result, 0);
    // Emptied so that the record below holds only what the refresh reports.
    storagehooks_clear();
    refreshed();
    EXPECT_EQ(lookup("fresh", {kText}).path, id("app/lib2"));
    std::vector<t_pathid> changed = storagehooks_record().dbchanged;
    // Searched for rather than compared as a whole, since the refresh may report other changed
    // folders too.
    EXPECT_NE(std::find(changed.begin(), changed.end(), id("app/lib2")), changed.end());
}

TEST_F(PathCacheTest, ADeletedSubfolderLeavesTheSearchListWhenItsParentsWatcherFires) {
    // Taken while the folder exists, since no new record can be made for a missing one; the id
    // itself outlives the folder.
    t_pathid deep = id("app/lib2/deep");
    ASSERT_NE(list_names(pathlist_search()).find(tree.path("app/lib2/deep")), std::string::npos);
    EXPECT_EQ(lookup("d", {kText}).path, deep);
    std::filesystem::remove_all(tree.path("app/lib2/deep"));
    // One refresh has to handle both directions: deep leaves the search list and later, new in the
    // same parent, joins it.
    tree.file("app/lib2/later/l.txt", "l");
    storagehooks_clear();
    refreshed();
    std::string names = list_names(pathlist_search());
    EXPECT_EQ(names.find(tree.path("app/lib2/deep")), std::string::npos);
    EXPECT_NE(names.find(tree.path("app/lib2/later")), std::string::npos);
    std::vector<t_pathid> removed = storagehooks_record().dbremoved;
    // Listeners hear of the removed folder by its id, which still names it although the folder is
    // gone.
    EXPECT_NE(std::find(removed.begin(), removed.end(), deep), removed.end());
    EXPECT_NE(lookup("d", {kText}).result, 0);
    EXPECT_EQ(lookup("l", {kText}).path, id("app/lib2/later"));
}

TEST_F(PathCacheTest, FileLocationAsksTheCacheBeforeTheSlowWalk) {
    // With the slow walk on, the last check would find the file without the cache and prove
    // nothing.
    ASSERT_FALSE(path_slowbutcompletesearching());
    char name[MAX_PATH_CHARS] = "foo";
    t_pathid path = 0;
    t_fourcc type = 0, types[] = {kJson};
    EXPECT_EQ(locatefile_extended(name, &path, &type, types, 1), 0);
    EXPECT_STREQ(name, "Foo.vekpat");
    EXPECT_EQ(path, id("app/lib1"));
    path_freecache();
    // The first search rewrote the buffer to "Foo.vekpat", so the base name has to be put back
    // before asking again.
    std::strcpy(name, "foo");
    // Same name and type as before but no cache: the miss shows that the earlier answer came from
    // the cache.
    EXPECT_NE(locatefile_extended(name, &path, &type, types, 1), 0);
}

// pathcache_absent answers true only when the folder's listing can prove that the name is not
// there. False does not mean that the file exists, only that the disk has to be asked.
TEST_F(PathCacheTest, AnUnchangedFolderAnswersFromItsListingUntilSomethingChanges) {
    void *cache = pathcache_get();
    t_pathid lib1 = id("app/lib1");
    ASSERT_TRUE(folderwatcher_flush(5000)); // what other folders saw is taken in
    EXPECT_TRUE(pathcache_absent(cache, lib1, "later.txt"));
    EXPECT_FALSE(pathcache_absent(cache, lib1, "Foo.vekpat"));
    EXPECT_TRUE(pathcache_absent(cache, lib1, "foo.vekpat")); // names on disk keep their case
    // Hidden files are not in the index, so the listing cannot vouch for such a name either way.
    EXPECT_FALSE(pathcache_absent(cache, lib1, ".hidden.txt"));
    // A name that leads into a subfolder is not covered by the listing of lib1.
    EXPECT_FALSE(pathcache_absent(cache, lib1, "deep/d.txt"));
    EXPECT_FALSE(pathcache_absent(cache, id("app/lib2/deep"), ""));
    tree.file("app/lib1/later.txt", "l"); // not taken in yet: the disk is asked again
    EXPECT_FALSE(pathcache_absent(cache, lib1, "later.txt"));
    // This file does not exist, but with a change to lib1 still waiting the old listing proves
    // nothing, so the answer is false for names that had no part in the change.
    EXPECT_FALSE(pathcache_absent(cache, lib1, "other.txt"));
    refreshed();
    // Needed again, because the listing counts only while no change is waiting to be taken in.
    ASSERT_TRUE(folderwatcher_flush(5000));
    EXPECT_FALSE(pathcache_absent(cache, lib1, "later.txt"));
    EXPECT_TRUE(pathcache_absent(cache, lib1, "other.txt"));
}

TEST_F(PathCacheTest, AFileNewInTheDefaultFolderIsLocatedAtOnce) {
    char name[MAX_PATH_CHARS] = "new.txt";
    t_pathid path = 0;
    t_fourcc type = 0;
    EXPECT_NE(locatefile_extended(name, &path, &type, nullptr, 0), 0);
    tree.file("app/new.txt", "n");
    // No refresh runs in between: the earlier miss must not hide a file that has since appeared in
    // the default folder.
    EXPECT_EQ(locatefile_extended(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(path, id("app"));
}

// With the watcher thread stopped, only a look at the system's queue tells of the new file: a
// hold looks once, so a name missed under it stays missed until the last hold is released.
TEST_F(PathCacheTest, UnderAHoldTheQueueIsLookedAtOnceAndAfterItAtEverySearch) {
    ASSERT_TRUE(folderwatcher_flush(5000));
    folderwatcher_stopthread();
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    t_fourcc type = 0;
    auto found = [&] {
        // A search may rewrite the buffer, so the name is written afresh each time.
        std::strcpy(name, "held.txt");
        return locatefile_extended(name, &path, &type, nullptr, 0) == 0;
    };
    {
        FolderwatcherHold outer;
        {
            FolderwatcherHold inner;
            // This first search uses up the single look the hold allows, so the file written next
            // is not noticed.
            EXPECT_FALSE(found());
            tree.file("app/held.txt", "h");
            EXPECT_FALSE(found());
        }
        // Only the inner hold has ended. The outer one still stands, so the file is missed
        // although it has been on disk since the step above.
        EXPECT_FALSE(found());
    }
    // With no hold left, the search looks at the queue again and learns of the file.
    EXPECT_TRUE(found());
    EXPECT_EQ(path, id("app"));
}

// A name not found is remembered as missing; each change here makes it findable, and the next
// search must see that.
TEST_F(PathCacheTest, ANameNotFoundIsSearchedAgainWhenWhatTheSearchReadsChanges) {
    TempTree other;
    // Declared after other, whose folder holds its file, so it is closed before that folder is
    // removed. Living outside the loop, it stays open for the rest of the test.
    std::unique_ptr<TestCollective> collective;
    struct Case {
        const char *what;
        std::string name;
        std::function<void()> change;
        std::string folder; // where it is found, "" for a collective
    };
    const Case cases[] = {
        {"a file written into the default folder", "late1.txt",
         [&] { tree.file("app/late1.txt", "l"); }, tree.path("app")},
        {"a file in a search folder, once its watcher fired", "late2.txt",
         [&] {
             tree.file("app/lib2/late2.txt", "l");
             // A search folder is answered from the index, so unlike a file in the default folder
             // this one shows up only after a refresh.
             refreshed();
         },
         tree.path("app/lib2")},
        {"a new folder on the search path", "late3.txt",
         [&] {
             other.file("added/late3.txt", "l");
             path_addpath(folder_id(other.path("added")), 0, 0);
         },
         other.path("added")},
        {"a collective that opens", "late4.txt",
         [&] {
             collective = std::make_unique<TestCollective>(
                 other.folder("coll"), "late.vekc",
                 std::vector<TestEntry>{{"late4.txt", kText, "l"}});
         },
         ""},
        {"a new default folder", "late5.txt",
         [&] {
             other.file("default/late5.txt", "l");
             path_setdefault(folder_id(other.path("default")), 0);
         },
         other.path("default")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folderwatcher_flush(5000)); // the folders are quiet: misses are remembered
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        t_fourcc type = 0;
        // The first search stores the miss and the second is answered from it, so the change below
        // really has a remembered miss to overcome.
        for (int again = 0; again < 2; ++again) {
            std::strcpy(name, c.name.c_str());
            EXPECT_NE(locatefile_extended(name, &path, &type, nullptr, 0), 0);
        }
        c.change();
        std::strcpy(name, c.name.c_str());
        ASSERT_EQ(locatefile_extended(name, &path, &type, nullptr, 0), 0);
        // The row without a folder is the collective's, where the path is the id of the open
        // collective.
        EXPECT_EQ(path, c.folder.empty() ? collective->vol() : folder_id(c.folder));
    }
}

TEST_F(PathCacheTest, TheSearchListFoldersAreIndexedAndForgotten) {
    std::string before = dump();
    // The four are app, lib1, lib2 and deep; the subfolders count on their own.
    EXPECT_NE(before.find("pathcache_fast_dump: 4 folders, "), std::string::npos) << before;
    // Removing app takes its subfolders off the list too, which is why the dump falls to 0 folders
    // and not to 3.
    path_removepath(id("app"));
    EXPECT_NE(dump().find("pathcache_fast_dump: 0 folders, 0 files, and 0 basenames\n"),
              std::string::npos);
    TempTree other;
    other.file("x/only.txt", "o");
    // Adding a folder to the search path indexes it at once, with no build or refresh in between.
    path_addpath(folder_id(other.path("x")), 0, 0);
    EXPECT_EQ(lookup("only", {kText}).path, folder_id(other.path("x")));
}

TEST_F(PathCacheTest, BuildingAgainFreesTheEarlierCacheWithALine) {
    ConsoleCapture console;
    // SetUp has already built one, so this call meets an existing cache, reports it and replaces
    // it.
    path_buildcache();
    EXPECT_NE(console.debugOutput().find("error: s_pathcache_fast is already allocated!\n"),
              std::string::npos);
    EXPECT_EQ(lookup("foo", {kJson}).name, "Foo.vekpat");
}

TEST_F(PathCacheTest, TheDumpListsFoldersWithTheirSignatureAndFiles) {
    TempTree other;
    other.file("solo/b.txt", "bb");
    t_pathid solo = folder_id(other.path("solo"));
    // A cache of its own, apart from the one pathcache_get returns, so the dump shows only the
    // folder added here.
    void *cache = pathcache_fast_new(nullptr, nullptr);
    pathcache_addfolder(cache, solo);
    t_atom_ulong date = 0, size = 0;
    path_getfilemoddate("b.txt", solo, &date);
    path_getfilesize("b.txt", solo, &size);
    // The folder's signature is the digest of its files' names, dates and sizes written one after
    // another. With one file of two bytes the text is "b.txt", then the date in decimal, then "2".
    std::string signed_text = "b.txt" + std::to_string(date) + std::to_string(size);
    char *digest = nullptr;
    ASSERT_EQ(
        signedtext_digest(signed_text.c_str(), static_cast<t_ptr_int>(signed_text.size()), &digest),
        0);
    t_datetime d{};
    systime_secondstodate(date, &d);
    char when[64];
    std::snprintf(when, sizeof when, "%4d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    // The expected text below is exact, with its columns, so a change to the dump's layout shows
    // up here.
    ConsoleCapture console;
    pathcache_dump(cache);
    EXPECT_EQ(console.debugOutput(), "pathcache_fast_dump: 1 folders, 1 files, and 1 basenames\n"
                                     "folder: " +
                                         std::string(digest) + "    " + when + "    " +
                                         other.path("solo") + "\n" + "         2    'TEXT'    " +
                                         when + "    b.txt\n" + std::string(76, '-') + "\n");
    // The digest was allocated for the caller, who has to free it.
    sysmem_freeptr(digest);
    object_free(static_cast<t_object *>(cache));
}

} // namespace
