// search-path slot tests: the application's path messages fill slots and the search list, the
// slot table grows and frees slots as it should, an owner answers in place of the table, and the
// slots outlive a restart through the preferences and change what file location finds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/paths/pathprefs.h"
#include "storage/storage_init.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Fills search-path slots through the application object's messages and the pathslot_ and path_
// functions, then compares the slot's path, name and flags with the folders in the search list and
// with what file location finds. Each test has its own folder tree, and the path system is started
// from its app folder, so lib/a and lib/b beside it are not searched until a slot adds them. The
// slot table is shared by the whole process and is therefore emptied before and after each test.
// The last tests hand the work to an owner object and carry the slots over a simulated restart.
class PathSlots : public ::testing::Test {
  protected:
    // Members are built in the order they stand here: make_app needs the tree, and the path system
    // needs the folder make_app returns. They go in reverse, so the path system is started again
    // from the real program while the tree still exists.
    TempTree tree;
    std::string app = make_app();
    PathSystemScope paths{app};

    // Puts found.txt two levels below lib, so it is reached through lib/a only when that folder's
    // subfolders are searched too, while other.txt lies directly in lib/b.
    std::string make_app() {
        tree.folder("app");
        tree.folder("lib/a/deep");
        tree.folder("lib/b");
        tree.file("lib/a/deep/found.txt", "x");
        tree.file("lib/b/other.txt", "x");
        return tree.path("app");
    }
    // The fixture's members exist by now, so this empties the table after the path system has
    // started from the app folder.
    void SetUp() override { pathslot_reset(); }
    void TearDown() override { pathslot_reset(); }

    // Sends the application object the message with the atoms (a number word becomes a long).
    void app_message(const char *selector, const std::vector<std::string> &words) {
        std::vector<t_atom> av(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            char *end = nullptr;
            // A word counts as a number only when strtol reads it to its end: "3" becomes the long
            // 3, while a folder name stops at its first character and becomes a symbol. An empty
            // word would also leave end at the terminator, hence the separate test for it.
            long n = std::strtol(words[i].c_str(), &end, 10);
            if (!words[i].empty() && *end == 0)
                atom_setlong(&av[i], static_cast<t_atom_long>(n));
            else
                atom_setsym(&av[i], gensym(words[i].c_str()));
        }
        // The application object is whatever is bound to the symbol "vek"; the message's return
        // atom is not wanted, so the last argument is null.
        object_method_typed(gensym("vek")->s_thing, gensym(selector),
                            static_cast<t_atom_long>(av.size()), av.data(), nullptr);
    }

    bool searched(const std::string &folder) {
        // list_names puts one folder on each line, so the added newline makes the match end where
        // a name ends: with only lib/a/deep listed, asking for lib/a gives false.
        std::string names = list_names(pathlist_search());
        return names.find(folder + "\n") != std::string::npos;
    }

    // A null owner means the global slot table; AnOwnerAnswersInPlaceOfTheGlobalSlots passes an
    // object there instead.
    std::string slotpath(t_atom_long slot) { return pathslot_getpath(nullptr, slot)->s_name; }

    bool locates(const char *name) {
        char buffer[MAX_PATH_CHARS];
        // strncpy writes no terminator when the name fills the count, so the last byte is set by
        // hand.
        std::strncpy(buffer, name, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
        t_pathid path = 0;
        t_fourcc type = 0;
        // File location answers 0 when it found the file, which is turned into true here.
        return locatefile_extended(buffer, &path, &type, nullptr, 0) == 0;
    }
};

TEST_F(PathSlots, TheApplicationMessagesFillSlotsAndTheSearchList) {
    struct Case {
        const char *selector;
        std::vector<std::string> words; // "@" stands for the folder
        t_atom_long slot;
        const char *name;
        t_atom_long flags;
        bool subfolders; // the folder's subfolders are searched too
    };
    const Case cases[] = {
        {"setsearchpath", {"3", "@"}, 3, "<none>", 1, true},
        {"setsearchpath", {"@", "mine"}, 1, "mine", 1, true},
        {"setsearchpath_nonrecursive", {"5", "@", "flat"}, 5, "flat", 0, false},
        {"setsearchpath_nonrecursive", {"@"}, 1, "<none>", 0, false},
    };
    for (const Case &c : cases) {
        // Both the slots and the search list start anew for each case; otherwise lib/a/deep,
        // listed by an earlier case with subfolders, would still be there when a case without them
        // is checked.
        pathslot_reset();
        path_init();
        std::string folder = tree.path("lib/a");
        std::vector<std::string> words;
        for (const std::string &w : c.words)
            words.push_back(w == "@" ? folder : w);
        app_message(c.selector, words);
        SCOPED_TRACE(std::string(c.selector) + " " + c.words[0]);
        EXPECT_EQ(slotpath(c.slot), folder);
        EXPECT_STREQ(pathslot_getname(nullptr, c.slot)->s_name, c.name);
        EXPECT_EQ(pathslot_getflags(nullptr, c.slot), c.flags);
        // The size is the number of the highest slot in use, not a count of filled ones: filling
        // slot 3 alone gives 3.
        EXPECT_EQ(pathslot_getprefsize(nullptr), c.slot);
        EXPECT_TRUE(searched(folder));
        EXPECT_EQ(searched(tree.path("lib/a/deep")), c.subfolders);
    }
}

TEST_F(PathSlots, AFolderThatDoesNotExistIsKeptInItsSlotButNotSearched) {
    // This folder is never made. The slot stores the name as given, while the search list takes
    // the folder only when it exists.
    std::string missing = tree.path("lib/missing");
    app_message("setsearchpath", {"2", missing});
    EXPECT_EQ(slotpath(2), missing);
    EXPECT_FALSE(searched(missing));
}

TEST_F(PathSlots, PreferenceStringsByType) {
    struct Case {
        t_atom_long type;
        t_atom_long set_result;
        const char *read; // what path_getprefstring gives afterwards, "@" for the folder
        t_atom_long get_result;
    };
    const Case cases[] = {
        {0, 0, "vek-startup", 0}, // the start-up string never changes
        {1, 4, "@", 0},
        {3, 0, "@", 0},
        {2, 1, "<none>", 1},
    };
    std::string folder = tree.path("lib/b");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(path_setprefstring(c.type, 4, gensym(folder.c_str()), 0, gensym("b"), 0),
                  c.set_result);
        t_symbol *out = nullptr;
        EXPECT_EQ(path_getprefstring(c.type, 4, &out), c.get_result);
        EXPECT_EQ(out->s_name, std::string(c.read) == "@" ? folder : c.read);
    }
    t_symbol *out = nullptr;
    // The result 1 reports that nothing is set, yet the symbol is still filled in, so callers can
    // read its name either way.
    EXPECT_EQ(path_getprefstring(PATH_LIST_SEARCH, 9, &out), 1) << "an empty slot";
    EXPECT_STREQ(out->s_name, "<none>");
}

TEST_F(PathSlots, TheTableStartsWithSixteenSlotsAndGrowsByTenForAFreeOne) {
    // An empty table reports size 1 although slot 16 can already be read: the size tells how far
    // the slots are used, not how many exist.
    EXPECT_EQ(pathslot_getprefsize(nullptr), 1);
    EXPECT_STREQ(pathslot_getpath(nullptr, 16)->s_name, "<none>");
    // All sixteen slots must be taken, or the request for a free slot below would be met without
    // growing the table.
    for (t_atom_long slot = 1; slot <= 16; ++slot)
        path_setprefstring(PATH_LIST_SEARCH, slot, gensym(tree.path("lib/b").c_str()), 0,
                           gensym("x"), 0);
    // Slot -1 asks for a free slot. With 16 in use the table grows by ten and the new path goes
    // into the last new slot, 16 + 10 = 26, leaving 17 to 25 empty.
    EXPECT_EQ(path_setprefstring(PATH_LIST_SEARCH, -1, gensym(tree.path("lib/a").c_str()), 1,
                                 gensym("late"), 0),
              26);
    EXPECT_EQ(pathslot_getprefsize(nullptr), 26);
    EXPECT_STREQ(pathslot_getpath(nullptr, 20)->s_name, "<none>");
    // A slot asked for beyond the table grows it to that number; reading clamps.
    EXPECT_EQ(path_setprefstring(PATH_LIST_SEARCH, 40, gensym("<none>"), 0, gensym("far"), 0), 40);
    // Reading number 99 is clamped down to the last slot, 40, named "far", and number 0 is clamped
    // up to slot 1, named "x".
    EXPECT_STREQ(pathslot_getname(nullptr, 99)->s_name, "far");
    EXPECT_STREQ(pathslot_getname(nullptr, 0)->s_name, "x");
}

TEST_F(PathSlots, AddingASlotNamesItAfterItsNumberWithSubfolders) {
    for (const char *slot : {"1", "2", "3"})
        app_message("setsearchpath", {slot, tree.path("lib/b")});
    // The new slot follows the highest one in use, 3 + 1 = 4. It has no folder yet, but its name
    // makes it count, so the size rises to 4 as well.
    EXPECT_EQ(pathslot_addslot(nullptr), 4);
    EXPECT_STREQ(pathslot_getname(nullptr, 4)->s_name, "userpath_4");
    EXPECT_STREQ(pathslot_getpath(nullptr, 4)->s_name, "<none>");
    EXPECT_EQ(pathslot_getflags(nullptr, 4), 1);
    EXPECT_EQ(pathslot_getprefsize(nullptr), 4);
}

TEST_F(PathSlots, ChangingAPathMovesTheSearchListFromTheOldFolderToTheNew) {
    app_message("setsearchpath", {"3", tree.path("lib/a"), "lib"});
    // This must hold first, or the checks that both folders are gone would pass without anything
    // having been removed.
    ASSERT_TRUE(searched(tree.path("lib/a/deep")));
    pathslot_setpath(nullptr, 3, gensym(tree.path("lib/b").c_str()));
    EXPECT_FALSE(searched(tree.path("lib/a")));
    EXPECT_FALSE(searched(tree.path("lib/a/deep")));
    EXPECT_TRUE(searched(tree.path("lib/b")));
    EXPECT_STREQ(pathslot_getname(nullptr, 3)->s_name, "lib") << "the name stays";
    EXPECT_EQ(pathslot_getflags(nullptr, 3), 1) << "the flags stay";
}

TEST_F(PathSlots, RemovingEmptiesTheSlotAndSparesTheFirstTwo) {
    // The digit's character code chooses the folder: '1' and '3' have odd codes and get lib/a, '2'
    // and '4' have even codes and get lib/b.
    for (const char *slot : {"1", "2", "3", "4"})
        app_message("setsearchpath",
                    {slot, tree.path(std::string("lib/") + (slot[0] % 2 ? "a" : "b")),
                     std::string("n") + slot});
    struct Case {
        t_atom_long slot;
        const char *path; // afterwards
        const char *name;
        t_atom_long size;
    };
    // The cases run in order on one table, each building on the one before. When slot 4 is
    // emptied, slot 3 has lost its path but still has the name "n3", so the size stops at 3.
    const Case cases[] = {
        {2, "lib/b", "n2", 4},      // read-only
        {3, "<none>", "n3", 4},     // not the last: only its path goes
        {4, "<none>", "<none>", 3}, // the last: emptied whole
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(pathslot_isreadonly(nullptr, c.slot), c.slot <= 2);
        pathslot_removeslot(nullptr, c.slot);
        std::string want = std::strcmp(c.path, "<none>") ? tree.path(c.path) : c.path;
        EXPECT_EQ(slotpath(c.slot), want);
        EXPECT_STREQ(pathslot_getname(nullptr, c.slot)->s_name, c.name);
        EXPECT_EQ(pathslot_getprefsize(nullptr), c.size);
    }
    EXPECT_FALSE(searched(tree.path("lib/a/deep"))) << "slot 3's folder left the search list";
}

TEST_F(PathSlots, TheSearchListTextListsEveryFolderSearched) {
    app_message("setsearchpath", {"3", tree.path("lib/a")});
    // The handle belongs to the caller, so its text is copied into a string before it is freed.
    t_handle *text = pathslot_listpaths(nullptr);
    ASSERT_NE(text, nullptr);
    std::string listed = text->h_data;
    sysmem_freehandle(text);
    EXPECT_NE(listed.find(tree.path("lib/a/deep") + "\n"), std::string::npos);
}

// An owner that records the slot messages it answers.
struct t_slotowner {
    t_object ob;
};
// The owner's methods are plain functions with no way to the fixture, so they log here; a test
// clears the log before using it.
std::vector<std::string> g_heard;
t_class *g_ownerclass = nullptr;

// The name goes back through the out argument, not as a return value.
void owner_getname(t_slotowner *, t_atom_long slot, t_symbol **out) {
    g_heard.push_back("getname " + std::to_string(slot));
    *out = gensym("owned");
}
void owner_setpath(t_slotowner *, t_atom_long slot, t_symbol *path) {
    g_heard.push_back("setpath " + std::to_string(slot) + " " + path->s_name);
}
void owner_removeslot(t_slotowner *, t_atom_long slot) {
    g_heard.push_back("removeslot " + std::to_string(slot));
}
t_atom_long owner_getprefsize(t_slotowner *) {
    g_heard.push_back("getprefsize");
    // With size 7 reported, pathslot_addslot must pick slot 8.
    return 7;
}
void owner_addslot(t_slotowner *, t_atom_long slot, t_symbol *path, t_atom_long flags,
                   t_symbol *name) {
    g_heard.push_back("addslot " + std::to_string(slot) + " " + path->s_name + " " +
                      std::to_string(flags) + " " + name->s_name);
}
// This answer is not logged, so the two read-only questions in the test do not show up in the
// expected messages.
t_atom_long owner_isreadonly(t_slotowner *, t_atom_long slot) {
    return slot == 1;
}

t_object *new_owner() {
    // The class is made and registered once for the whole run; later calls only allocate another
    // object of it, which the caller frees.
    if (!g_ownerclass) {
        t_class *c = class_new("test_slotowner", nullptr, nullptr, sizeof(t_slotowner), nullptr, 0);
        // The method names are the contract: each pathslot_ function sends its owner the message
        // of its own name.
        class_addmethod(c, as_method(owner_getname), "pathslot_getname", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_setpath), "pathslot_setpath", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_removeslot), "pathslot_removeslot", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_getprefsize), "pathslot_getprefsize", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_addslot), "pathslot_addslot", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_isreadonly), "pathslot_isreadonly", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_ownerclass = c;
    }
    return static_cast<t_object *>(object_alloc(g_ownerclass));
}

TEST_F(PathSlots, AnOwnerAnswersInPlaceOfTheGlobalSlots) {
    t_object *owner = new_owner();
    g_heard.clear();
    EXPECT_STREQ(pathslot_getname(owner, 2)->s_name, "owned");
    pathslot_setpath(owner, 3, gensym("/x"));
    pathslot_removeslot(owner, 2);
    EXPECT_EQ(pathslot_addslot(owner), 8);
    EXPECT_TRUE(pathslot_isreadonly(owner, 1));
    EXPECT_FALSE(pathslot_isreadonly(owner, 2));
    // Adding a slot takes two messages: first the size is asked for (7), then the owner is told to
    // add slot 8 with no path, flags 1 and the name userpath_8.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"getname 2", "setpath 3 /x", "removeslot 2",
                                                 "getprefsize", "addslot 8 <none> 1 userpath_8"}));
    EXPECT_EQ(pathslot_getprefsize(nullptr), 1) << "the global table is untouched";
    object_free(owner);
}

TEST_F(PathSlots, SlotsOutliveARestartAndChangeWhatIsFound) {
    EXPECT_FALSE(locates("found.txt"));
    app_message("setsearchpath", {"3", tree.path("lib/a"), "mine"});
    app_message("setsearchpath_nonrecursive", {"4", tree.path("lib/b")});
    // The help folder is set as well because it must survive the restart along with the slots.
    app_message("sethelppath", {tree.path("lib/b")});
    EXPECT_TRUE(locates("found.txt"));
    path_saveslots();
    // The next start: a fresh path system and slot table, then the preferences read back.
    pathslot_reset();
    // Starting again drops the search list held in memory, so until path_readslots runs the saved
    // preferences are the only place the folders remain. Reading them before this call would have
    // its effect on the search list undone.
    path_init();
    EXPECT_FALSE(locates("found.txt"));
    EXPECT_EQ(slotpath(3), "<none>");
    path_readslots();
    EXPECT_EQ(slotpath(3), tree.path("lib/a"));
    EXPECT_STREQ(pathslot_getname(nullptr, 3)->s_name, "mine");
    EXPECT_EQ(pathslot_getflags(nullptr, 3), 1);
    EXPECT_EQ(slotpath(4), tree.path("lib/b"));
    EXPECT_EQ(pathslot_getflags(nullptr, 4), 0);
    t_symbol *help = nullptr;
    EXPECT_EQ(path_getprefstring(PATH_LIST_HELP, 0, &help), 0);
    EXPECT_EQ(help->s_name, tree.path("lib/b"));
    EXPECT_TRUE(locates("found.txt"));
    EXPECT_TRUE(locates("other.txt"));
    // Nothing is left for the next test's start.
    pathslot_reset();
    // Saving the emptied table replaces the slots written above, which name folders that vanish
    // with this test's tree.
    path_saveslots();
}

} // namespace
