// search list and file location tests: the lists built at start-up, additions and removals,
// and the steps of location by name and type.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/core/symbol_internal.h"
#include "app/standalone_internal.h"
#include "tests/doubles/storage_hooks.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/paths/pathprefs.h"
#include "tests/storage/paths_test_support.h"
#include "tests/doubles/app_remote.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The type codes the searches are limited to. In the tests below, kJson adds the suffix ".vekpat"
// to a name and kText adds ".txt".
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kPlugin = VEK_FOURCC('i', 'L', 'a', 'F');

// An application folder with a support folder, a library and a few files.
class LocateInTree : public ::testing::Test {
  protected:
    // These three depend on their order: make_app fills tree, which must exist by then, and the
    // path system starts from the finished folder. Files a test adds later are not part of the
    // lists built at that start.
    TempTree tree;
    std::string app = make_app();
    PathSystemScope paths{app};

    // Every folder has a role. The images, translations and .hidden folders must stay out of the
    // search list, foo.vekpat lies directly in the application folder, and only.txt lies two
    // levels down.
    std::string make_app() {
        tree.folder("app/Orrelow/help");
        tree.folder("app/Orrelow/images/deep");
        tree.folder("app/Orrelow/translations");
        tree.folder("app/lib/b");
        tree.folder("app/lib/a/.hidden");
        tree.file("app/foo.vekpat", "{}");
        tree.file("app/lib/a/only.txt", "text");
        return tree.path("app");
    }

    t_pathid id(const std::string &relative) { return folder_id(tree.path(relative)); }

    // Locates the name with the types; the result, and the name buffer after it in *after.
    short locate(const std::string &name, std::initializer_list<t_fourcc> types,
                 t_pathid *path = nullptr, t_fourcc *type = nullptr, std::string *after = nullptr,
                 t_atom_long flags = 0) {
        // The location functions rewrite the name in place, so they get a writable buffer of full
        // path size.
        char buffer[MAX_PATH_CHARS];
        std::strncpy(buffer, name.c_str(), sizeof buffer - 1);
        // strncpy adds no terminator when the name fills the buffer.
        buffer[sizeof buffer - 1] = 0;
        // Room for eight types; a test that passes more would write past the end.
        t_fourcc list[8] = {};
        short count = 0;
        for (t_fourcc t : types)
            list[count++] = t;
        t_pathid p = 0;
        t_fourcc ty = 0;
        // Without flags the plain function is called, so both entry points are covered by the
        // tests.
        short result = flags ? locatefile_extended_flags(buffer, &p, &ty, list, count, flags)
                             : locatefile_extended(buffer, &p, &ty, list, count);
        // The outputs are copied even when the search fails, so a caller's earlier values are
        // replaced by whatever the call left, starting from zero.
        if (path) *path = p;
        if (type) *type = ty;
        if (after) *after = buffer;
        return result;
    }
};

TEST_F(LocateInTree, StartUpBuildsTheSearchListFromSupportThenApplication) {
    ConsoleCapture capture;
    // The fixture already started the path system, but before the capture existed. Running it
    // again brings the lines about skipped folders into the capture.
    path_init();
    EXPECT_EQ(path_getsupportpath(), id("app/Orrelow"));
    // The support folder and its subfolders come first, then the application folder and the rest
    // of its tree. Orrelow is not listed a second time below the application, and the hidden
    // folder does not appear.
    EXPECT_EQ(list_names(pathlist_search()),
              tree.path("app/Orrelow") + "\n" + tree.path("app/Orrelow/help") + "\n" + app + "\n" +
                  tree.path("app/lib") + "\n" + tree.path("app/lib/a") + "\n" +
                  tree.path("app/lib/b") + "\n");
    EXPECT_NE(capture.debugOutput().find("skipping images\n"), std::string::npos);
    EXPECT_NE(capture.debugOutput().find("skipping translations\n"), std::string::npos);
    EXPECT_EQ(list_names(pathlist_default()), app + "\n");
    EXPECT_EQ(pathlist_support(), nullptr);
    EXPECT_FALSE(pathlist_standalone());
}

TEST_F(LocateInTree, WithoutItsSupportFolderTheApplicationFolderSupportsItself) {
    TempTree other;
    other.folder("bare/images");
    // A second path system scope inside the one of the fixture, started from a folder whose only
    // subfolder is one of the skipped ones. The search list therefore has a single line.
    PathSystemScope scope(other.path("bare"));
    EXPECT_EQ(path_getsupportpath(), folder_id(other.path("bare")));
    EXPECT_EQ(list_names(pathlist_search()), other.path("bare") + "\n");
}

TEST_F(LocateInTree, StandaloneModeKeepsToTheApplicationFolderAndItsSupport) {
    // The presence of this file in the application folder switches to standalone mode. It is
    // written after the fixture's start, so path_init has to run again to notice it.
    tree.file("app/vek.vkf", "vk@c");
    tree.folder("app/support/sub");
    path_init();
    ASSERT_TRUE(pathlist_standalone());
    EXPECT_EQ(path_getsupportpath(), 0);
    std::string support = tree.path("app/support") + "\n" + tree.path("app/support/sub") + "\n";
    // Neither Orrelow nor lib is listed: only the application folder itself, followed by "support"
    // and what lies below it.
    EXPECT_EQ(list_names(pathlist_search()), app + "\n" + support);
    EXPECT_EQ(list_names(pathlist_support()), support);
    apppaths_setstandalonesetting("usesearchpath", 1);
    // The setting changes the list only when it is rebuilt, and then lib/a is back.
    path_init();
    EXPECT_NE(list_names(pathlist_search()).find(tree.path("app/lib/a")), std::string::npos);
}

TEST_F(LocateInTree, ALinkBackToAnOuterFolderEndsTheWalk) {
    std::error_code failed;
    // The link makes lib/a/loop lead back to lib, which would give lib/a/loop/a/loop and so on
    // without end. The link itself is listed, but nothing below it. The overload with an error
    // code reports a failure through the assertion instead of throwing.
    std::filesystem::create_directory_symlink(tree.path("app/lib"), tree.path("app/lib/a/loop"),
                                              failed);
    ASSERT_FALSE(failed);
    path_init();
    std::string names = list_names(pathlist_search());
    EXPECT_NE(names.find(tree.path("app/lib/a/loop") + "\n"), std::string::npos);
    EXPECT_EQ(names.find(tree.path("app/lib/a/loop/")), std::string::npos);
}

TEST_F(LocateInTree, AFolderAlreadyInTheListIsNeitherAddedNorWalkedAgain) {
    storagehooks_clear();
    // Created after the list was built, so it would show up if adding lib walked the tree again.
    tree.folder("app/lib/a/new");
    std::string before = list_names(pathlist_search());
    // Adding a folder that is already listed counts as success, although nothing changes and no
    // one is told.
    EXPECT_EQ(path_addpath(id("app/lib"), 1, 0), 0);
    EXPECT_EQ(list_names(pathlist_search()), before);
    EXPECT_TRUE(storagehooks_record().dbchanged.empty());
}

TEST_F(LocateInTree, AddingAndRemovingTellTheOthersOnlyOfRoots) {
    TempTree extra;
    extra.folder("x/y/z");
    t_pathid x = folder_id(extra.path("x"));
    remote_standin_clear();
    // The address and the peer have to be in place before the sync object is created, because that
    // object is given the peer by name.
    remote_standin_seturl("tcp://127.0.0.1:7474");
    remote_standin_addpeer("peer");
    t_atom id;
    atom_setsym(&id, gensym("peer"));
    auto *sync = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotevekpathsync"), 1, &id));
    storagehooks_clear();
    // Adds x with its subfolders and assigns it to slot 3. The remote side hears of x alone, while
    // the database hook is called for x, y and z, hence one call against three records.
    EXPECT_EQ(path_addpath(x, 1, 3), 0);
    StorageHooksRecord added = storagehooks_record();
    ASSERT_EQ(remote_standin_record().calls.size(), 1u);
    EXPECT_EQ(remote_standin_record().calls[0].args, extra.path("x") + " 1");
    EXPECT_EQ(added.dbchanged.size(), 3u);
    t_symbol *slotpath = nullptr;
    EXPECT_EQ(path_getprefstring(PATH_LIST_SEARCH, 3, &slotpath), 0);
    EXPECT_STREQ(slotpath->s_name, extra.path("x").c_str());
    // The slot remembers the flag given with the folder, here 1 for including subfolders.
    EXPECT_EQ(pathslot_getflags(nullptr, 3), 1);
    pathslot_reset();
    // The record of the additions was copied above, so the hooks can be emptied and then show the
    // removals alone.
    storagehooks_clear();
    EXPECT_EQ(path_removepath(x), 0);
    StorageHooksRecord removed = storagehooks_record();
    // The remote record was not emptied in between, so it holds the addition at index 0 and the
    // removal at index 1.
    ASSERT_EQ(remote_standin_record().calls.size(), 2u);
    EXPECT_EQ(remote_standin_record().calls[1].selector, "removepath");
    object_free(sync);
    remote_standin_clear();
    EXPECT_EQ(removed.dbremoved.size(), 3u);
    EXPECT_EQ(list_names(pathlist_search()).find(extra.path("x")), std::string::npos);
}

TEST_F(LocateInTree, RemovingASubtreeFollowsParentLinks) {
    // Only lib is named, but lib/a and lib/b leave the list with it. The folders above and beside
    // it stay.
    path_removefromsearchpath(id("app/lib"));
    EXPECT_EQ(list_names(pathlist_search()),
              tree.path("app/Orrelow") + "\n" + tree.path("app/Orrelow/help") + "\n" + app + "\n");
}

TEST_F(LocateInTree, NamedFoldersGoToTheListOfTheirType) {
    EXPECT_EQ(path_addnamed(PATH_LIST_HELP, tree.path("app/lib").c_str(), 0), 0);
    EXPECT_EQ(path_addnamed(PATH_LIST_STARTUP, tree.path("app/lib").c_str(), 1), 0);
    // The list type 2 is refused even though the folder exists; the next call is refused because
    // its folder does not exist.
    EXPECT_EQ(path_addnamed(2, tree.path("app/lib").c_str(), 0), -1);
    EXPECT_EQ(path_addnamed(PATH_LIST_SEARCH, tree.path("app/none").c_str(), 0), -1);
    // The symbol holds the address of the list's head pointer, not the first node, so one more
    // dereference is needed. Reading it at each call gives the list as it is after the additions.
    auto head = [](const char *name) {
        return *reinterpret_cast<t_pathnode **>(gensym(name)->s_thing);
    };
    EXPECT_EQ(list_names(head("__pathlist_help__")), tree.path("app/lib") + "\n");
    EXPECT_EQ(list_names(head("__pathlist_startup__")), tree.path("app/lib") + "\n" +
                                                            tree.path("app/lib/a") + "\n" +
                                                            tree.path("app/lib/b") + "\n");
}

TEST_F(LocateInTree, GetNextWalksAList) {
    // Zero asks for the first folder. Each call then replaces the id with the one that follows it,
    // and a nonzero result marks the end.
    t_pathid walk = 0;
    std::string names;
    while (path_getnext(pathlist_search(), &walk) == 0)
        names += full_name(walk) + "\n";
    EXPECT_EQ(names, list_names(pathlist_search()));
    t_pathid unknown = folder_id(tree.folder("elsewhere"));
    // An id that is not in the list ends the walk with -1 instead of starting again from the
    // front.
    EXPECT_EQ(path_getnext(pathlist_search(), &unknown), -1);
}

TEST_F(LocateInTree, DefaultFolderCanBeSetToANegativeIdOnly) {
    path_setdefault(id("app/lib"), 1);
    EXPECT_EQ(list_names(pathlist_default()), tree.path("app/lib") + "\n" + tree.path("app/lib/a") +
                                                  "\n" + tree.path("app/lib/b") + "\n");
    // The id 10 is positive, so it is ignored and the folder set before remains the default.
    path_setdefault(10, 0);
    EXPECT_EQ(path_getdefault(), id("app/lib"));
}

TEST_F(LocateInTree, FindsFoldersByTheirLastNameComponent) {
    t_pathid out = 0;
    ASSERT_EQ(nameinpath("help", &out), 0);
    EXPECT_EQ(out, id("app/Orrelow/help"));
    // The comparison respects case, whatever the file system does.
    EXPECT_EQ(nameinpath("Help", &out), -1);
    ASSERT_EQ(path_nameinpath("a", id("app/lib"), &out), 0);
    EXPECT_EQ(out, id("app/lib/a"));
    // The second argument limits the search to the tree below that folder, and "a" lies under lib,
    // not under Orrelow.
    EXPECT_EQ(path_nameinpath("a", id("app/Orrelow"), &out), -1);
    // Created after the search list was built, yet path_sysnameinpath finds it, as it also finds
    // the listed help folder.
    tree.folder("app/vek-startup");
    ASSERT_EQ(path_sysnameinpath("vek-startup", &out), 0);
    EXPECT_EQ(out, id("app/vek-startup"));
    ASSERT_EQ(path_sysnameinpath("help", &out), 0);
    EXPECT_EQ(out, id("app/Orrelow/help"));
    ConsoleCapture capture;
    path_poststartupfolder();
    EXPECT_TRUE(capture.posted(" " + tree.path("app/vek-startup")));
}

TEST_F(LocateInTree, SearchListTextAndPosting) {
    t_handle *text = path_searchlisttext();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->h_data), list_names(pathlist_search()));
    // The stored length includes the terminating zero, hence one more than the text. The caller
    // owns the handle and frees it.
    EXPECT_EQ(static_cast<size_t>(text->h_length), list_names(pathlist_search()).size() + 1);
    sysmem_freehandle(text);
    ConsoleCapture capture;
    path_postlist(pathlist_default());
    path_pathtest(gensym("lib/a/only.txt"));
    path_pathtest(gensym("nothing.txt"));
    pathlist_startup(0);
    path_poststartupfolder();
    auto lines = capture.lines();
    // One line for the default list, two for the file that was found, one for the missing file and
    // one for the empty start-up folder.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, " " + app);
    EXPECT_EQ(lines[1].text, "result is 0");
    // A found file is posted under its full name, with the folder given as 0.
    EXPECT_EQ(lines[2].text, "filename is " + tree.path("app/lib/a/only.txt") + " and vol is 0");
    EXPECT_EQ(lines[3].text, "result is -1");
    EXPECT_EQ(lines[4].text, " <no named path>");
}

t_symbol *g_received = nullptr;

// Leaves the selector in g_received and ignores the arguments, so the test can see under which
// name it was called.
void *receive_selector(t_object *, t_symbol *s, short, t_atom *) {
    g_received = s;
    return nullptr;
}

TEST_F(LocateInTree, SendAppPathNamesTheApplicationFolderInItsSelector) {
    std::string selector = app + "/";
    t_class *c = class_new("pathsendreceiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // The method is registered under the application folder's path with a slash at the end, so it
    // runs only if the message carries exactly that selector.
    class_addmethod(c, as_method(receive_selector), selector.c_str(), ATOM_LISTARGS, 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    t_symbol *receiver = gensym("pathsend_receiver");
    receiver->s_thing = x;
    g_received = nullptr;
    path_sendapppath(receiver);
    EXPECT_EQ(g_received, gensym(selector.c_str()));
    // The symbol outlives the object, so the binding is removed before the object is freed;
    // otherwise it would point to freed memory.
    receiver->s_thing = nullptr;
    object_free(x);
}

TEST_F(LocateInTree, TypedSearchAddsTheSuffixAndKeepsIt) {
    t_pathid path = 0;
    t_fourcc type = 0;
    std::string name;
    ASSERT_EQ(locate("foo", {kJson}, &path, &type, &name), 0);
    EXPECT_EQ(name, "foo.vekpat");
    EXPECT_EQ(path, path_getapppath());
    EXPECT_EQ(type, kJson);
    // Without types no suffix is tried. There is no file called just "foo", so the search fails
    // and the name comes back unchanged.
    EXPECT_EQ(locate("foo", {}, &path, &type, &name), 1);
    EXPECT_EQ(name, "foo");
}

// A load gives its searches' answers again, whole, until its outermost span closes; a file
// written after a load is found by the next one, and a change of what the search reads forgets
// the answers at once.
TEST_F(LocateInTree, ALoadKeepsItsAnswersOnlyWhileItIsOpen) {
    t_pathid path = 0;
    t_fourcc type = 0;
    std::string name;
    // Two spans are opened, so the first loadend closes only the inner one and the answers live
    // until the second.
    locatefile_loadbegin();
    locatefile_loadbegin();
    EXPECT_EQ(locate("later", {kJson}), 1);
    ASSERT_EQ(locate("foo", {kJson}), 0);
    // The repeated search must restore the completed name, the folder and the type, not just the
    // result.
    ASSERT_EQ(locate("foo", {kJson}, &path, &type, &name), 0);
    EXPECT_EQ(name, "foo.vekpat");
    EXPECT_EQ(path, path_getapppath());
    EXPECT_EQ(type, kJson);
    // The list of types is part of the question: the same name without types must not receive the
    // answer kept for kJson.
    EXPECT_EQ(locate("foo", {}, &path, &type, &name), 1);
    EXPECT_EQ(name, "foo");
    locatefile_loadend();
    locatefile_loadend();
    // The same name was searched for in vain during the load. Finding it now shows that the
    // failure was forgotten too.
    tree.file("app/later.vekpat", "{}");
    EXPECT_EQ(locate("later", {kJson}, &path, &type, &name), 0);
    EXPECT_EQ(name, "later.vekpat");

    locatefile_loadbegin();
    EXPECT_EQ(locate("sooner", {kJson}), 1);
    tree.file("app/sooner.vekpat", "{}");
    // The load is still open here, so without this call the failed search for the same name could
    // be given again.
    locatefile_searchchanged();
    EXPECT_EQ(locate("sooner", {kJson}), 0);
    locatefile_loadend();
}

TEST_F(LocateInTree, ANameWithAWantedSuffixGetsNoSecondSuffix) {
    // Exists only to be missed. A search for "bar.vekpat" that added the suffix once more would
    // find it.
    tree.file("app/bar.vekpat.vekpat", "{}");
    std::string name;
    EXPECT_EQ(locate("foo.vekpat", {kJson}, nullptr, nullptr, &name), 0);
    EXPECT_EQ(locate("bar.vekpat", {kJson}, nullptr, nullptr, &name), 1);
    EXPECT_EQ(name, "bar.vekpat");
    // One suffix is added and no more: "bar" leads to bar.vekpat, which does not exist.
    EXPECT_EQ(locate("bar", {kJson}, nullptr, nullptr, &name), 1);
}

TEST_F(LocateInTree, TypeOrderOutranksSuffixOrder) {
    tree.file("app/x.txt", "text");
    tree.file("app/x.vekpat", "{}");
    tree.file("app/y.vekhelp", "{}");
    std::string name;
    ASSERT_EQ(locate("x", {kText, kJson}, nullptr, nullptr, &name), 0);
    EXPECT_EQ(name, "x.txt");
    ASSERT_EQ(locate("x", {kJson, kText}, nullptr, nullptr, &name), 0);
    EXPECT_EQ(name, "x.vekpat");
    // A ".vekhelp" file is not found by its bare name under kJson.
    EXPECT_EQ(locate("y", {kJson}), 1);
}

TEST_F(LocateInTree, ATypedSearchTriesASuffixRegisteredAfterAnEarlierSearch) {
    constexpr t_fourcc kLate = VEK_FOURCC('L', 'a', 'T', 'e');
    static int runs = 0; // types stay registered: each run registers a suffix of its own
    // A suffix left registered by an earlier run would make the first search below succeed.
    const std::string suffix = ".ltsfx" + std::to_string(++runs);
    tree.file("app/later" + suffix, "x");
    std::string name;
    // The file already exists and only its suffix is unknown. Registering the type is the one
    // change before the next search, so a list of suffixes kept from this search would make that
    // one fail.
    EXPECT_EQ(locate("later", {kLate}, nullptr, nullptr, &name), 1);
    fileformat_addtype(gensym(suffix.c_str()), gensym("LaTe"), 0, gensym(""), gensym(""));
    t_fourcc type = 0;
    ASSERT_EQ(locate("later", {kLate}, nullptr, &type, &name), 0);
    EXPECT_EQ(name, "later" + suffix);
    EXPECT_EQ(type, kLate);
}

// Symbols are never freed: a search must not make one of every name it tries.
TEST_F(LocateInTree, ASearchForAMissingNameMakesNoSymbols) {
    struct Case {
        const char *what;
        bool collective;
    };
    const Case cases[] = {{"no collective open", false}, {"a collective open", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestCollective> coll;
        // The collective stays open for the rest of this round only and is closed when the pointer
        // goes out of scope.
        if (c.collective)
            coll = std::make_unique<TestCollective>(tree.folder("colls"), "c.vkf",
                                                    std::vector<TestEntry>{{"in.txt", kText, "t"}});
        // Two spellings of one name, so that a symbol made from a lower-cased copy is noticed as
        // well as one made from the name as given. The number gives each round names of its own.
        std::string lower = "zq_nosymbol_" + std::to_string(++round);
        std::string given = "Zq_NoSymbol_" + std::to_string(round);
        EXPECT_EQ(locate(given, {kPlugin, kJson, kText}), 1);
        EXPECT_EQ(locate(given + ".Vke", {}), 1);
        for (const char *suffix : {"", ".vke", ".vekpat", ".vekhelp", ".txt", ".pat"}) {
            // symbol_find looks a name up without creating it; gensym would make the very symbol
            // whose absence is tested.
            EXPECT_EQ(symbol_find((lower + suffix).c_str()), nullptr) << suffix;
            EXPECT_EQ(symbol_find((given + suffix).c_str()), nullptr) << suffix;
        }
    }
}

TEST_F(LocateInTree, AnExistingFullNameGivesItsFolder) {
    std::string file = tree.path("app/lib/a/only.txt");
    t_pathid path = 0;
    t_fourcc type = 0;
    std::string name;
    ASSERT_EQ(locate(file, {}, &path, &type, &name), 0);
    // The full name is split: the folder comes back as an id and the buffer keeps only the last
    // component. The type is filled in although none was asked for.
    EXPECT_EQ(path, id("app/lib/a"));
    EXPECT_EQ(name, "only.txt");
    EXPECT_EQ(type, kText);
    ASSERT_EQ(locate("./lib/a/only.txt", {kText}, &path, &type, &name), 0);
    EXPECT_EQ(path, id("app/lib/a"));
}

TEST_F(LocateInTree, AMissingQualifiedNameIsOnlyLookedForInCollectives) {
    std::string missing = tree.path("app/lib/b/foo.vekpat");
    std::string name;
    // A foo.vekpat does exist in the application folder. The failure shows that a full name is not
    // cut down to its last component and searched for on disk.
    EXPECT_EQ(locate(missing, {kJson}, nullptr, nullptr, &name), 1);
    EXPECT_EQ(name, missing);
    TestCollective coll(tree.folder("colls"), "c.vkf", {{"foo.vekpat", kJson, "{}"}});
    t_pathid path = 0;
    // In collectives the last component is enough: the folder part is dropped from the buffer and
    // the path becomes that of the collective.
    ASSERT_EQ(locate(missing, {kJson}, &path, nullptr, &name), 0);
    EXPECT_EQ(path, coll.vol());
    EXPECT_EQ(name, "foo.vekpat");
}

TEST_F(LocateInTree, AMissingRelativeNameIsSearchedWhole) {
    std::string name;
    EXPECT_EQ(locate("./lib/zzz.txt", {}, nullptr, nullptr, &name), 1);
    EXPECT_EQ(name, "./lib/zzz.txt");
    // Places the file where the default folder plus the whole relative name leads: lib/b followed
    // by lib/zzz.txt.
    tree.file("app/lib/b/lib/zzz.txt", "t");
    path_setdefault(id("app/lib/b"), 0);
    t_pathid path = 0;
    ASSERT_EQ(locate("./lib/zzz.txt", {}, &path, nullptr, &name), 0);
    EXPECT_EQ(path, id("app/lib/b"));
    // Unlike an existing full name, the relative one is not split; the folder found and this name
    // belong together.
    EXPECT_EQ(name, "./lib/zzz.txt");
}

TEST_F(LocateInTree, SearchListFoldersAreWalkedOnlyWhenSlowButComplete) {
    // With the path cache off, only the walk through the search list can find a file in lib/a, and
    // that walk depends on the setting changed below.
    WithoutPathCache nocache;
    t_pathid path = 0;
    EXPECT_EQ(locate("only.txt", {}), 1);
    path_setslowbutcompletesearching(1);
    ASSERT_EQ(locate("only.txt", {}, &path), 0);
    EXPECT_EQ(path, id("app/lib/a"));
    std::string name;
    ASSERT_EQ(locate("only", {kText}, &path, nullptr, &name), 0);
    EXPECT_EQ(name, "only.txt");
}

TEST_F(LocateInTree, RestrictedLocationFindsOnlyCollectivesAndTheSupportList) {
    path_setsearchformissingfiles(0);
    ConsoleCapture capture;
    // The file lies in the application folder, so this failure comes from the restriction and not
    // from its absence.
    EXPECT_EQ(locate("foo.vekpat", {}), 1);
    EXPECT_TRUE(capture.posted("foo.vekpat: no such file in collective"));
    // Ordinary searching is switched on again so that the flag alone causes the next failure.
    // Clearing the capture makes sure the message is a new one.
    path_setsearchformissingfiles(1);
    capture.clear();
    EXPECT_EQ(locate("foo.vekpat", {}, nullptr, nullptr, nullptr, LOCATEFILE_RESTRICTED), 1);
    EXPECT_TRUE(capture.posted("foo.vekpat: no such file in collective"));
    TestCollective coll(tree.folder("colls"), "c.vkf", {{"foo.vekpat", kJson, "{}"}});
    EXPECT_EQ(locate("foo.vekpat", {}, nullptr, nullptr, nullptr, LOCATEFILE_RESTRICTED), 0);
    // The collective is still open and has the file, but with collectives skipped as well the
    // restricted search has nowhere left to find it.
    EXPECT_EQ(locate("foo.vekpat", {}, nullptr, nullptr, nullptr,
                     LOCATEFILE_RESTRICTED | LOCATEFILE_SKIP_COLLECTIVES),
              1);
}

TEST_F(LocateInTree, RestrictedStandaloneLocationUsesTheSupportList) {
    tree.file("app/vek.vkf", "vk@c");
    tree.file("app/support/s.txt", "t");
    // Both the setting and the files have to be in place before path_init, which reads them while
    // building the support list.
    apppaths_setstandalonesetting("searchformissingfiles", 0);
    path_init();
    ConsoleCapture capture;
    t_pathid path = 0;
    ASSERT_EQ(locate("s", {kText}, &path), 0);
    EXPECT_EQ(path, id("app/support"));
    // foo.vekpat is in the application folder itself, which is not part of the support list, so it
    // stays out of reach.
    EXPECT_EQ(locate("foo", {kJson}), 1);
    EXPECT_TRUE(capture.posted("foo: no such file in collective"));
}

TEST_F(LocateInTree, AFileOnDiskOutranksALowPriorityCollectiveEntry) {
    // One entry has a counterpart on disk and the other has none. A low-priority entry gives way
    // to the file but still serves when nothing else is found.
    TestCollective coll(tree.folder("colls"), "c.vkf",
                        {{"foo.vekpat", kJson, "{}", XPCENTRY_LOWPRIORITY},
                         {"low.vekpat", kJson, "{}", XPCENTRY_LOWPRIORITY}});
    t_pathid path = 0;
    t_fourcc type = 0;
    ASSERT_EQ(locate("foo.vekpat", {kJson}, &path), 0);
    EXPECT_EQ(path, path_getapppath());
    std::string name;
    ASSERT_EQ(locate("low", {kJson}, &path, &type, &name), 0);
    EXPECT_EQ(path, coll.vol());
    EXPECT_EQ(type, kJson);
    EXPECT_EQ(name, "low.vekpat");
}

TEST_F(LocateInTree, LocateFileTypeMatchesCreatorsOnlyInCollectives) {
    char name[MAX_PATH_CHARS] = "only.txt";
    t_pathid path = 0;
    path_setdefault(id("app/lib/a"), 0);
    EXPECT_EQ(locatefiletype(name, &path, kText, 0), 0);
    EXPECT_EQ(path, id("app/lib/a"));
    // The file on disk fails as soon as a creator is given, while a creator of 0 accepts it. The
    // collective's entry matches below with the same creator.
    EXPECT_EQ(locatefiletype(name, &path, kText, VEK_FOURCC('m', 'a', 'x', '2')), 1);
    EXPECT_EQ(locatefiletype(name, &path, kJson, 0), 1);
    TestCollective coll(tree.folder("colls"), "c.vkf", {{"only.txt", kText, "t"}});
    // Cleared so that the id left by the earlier search cannot pass for the collective's.
    path = 0;
    EXPECT_EQ(locatefiletype(name, &path, kText, VEK_FOURCC('m', 'a', 'x', '2')), 0);
    EXPECT_EQ(path, coll.vol());
}

TEST_F(LocateInTree, OldLocationFindsPatchersAndTellsBinaryOnes) {
    const char header[] = {2, 0, 0, 0, 0x70, 'x'};
    // The length is given explicitly because the bytes include zeros, at which a plain C string
    // would end.
    tree.file("app/old.pat", std::string(header, sizeof header));
    tree.file("app/new.pat", "max v2;");
    char name[MAX_PATH_CHARS] = "old.pat";
    t_pathid path = 0;
    short binary = -1;
    ASSERT_EQ(locatefile(name, &path, &binary), 0);
    EXPECT_EQ(binary, 1);
    // The name is filled in anew for each search because the call works on the buffer itself.
    std::strcpy(name, "new.pat");
    ASSERT_EQ(locatefile(name, &path, &binary), 0);
    EXPECT_EQ(binary, 0);
    std::strcpy(name, "foo.vekpat");
    // The file exists, but this older call does not find ".vekpat" files.
    EXPECT_EQ(locatefile(name, &path, &binary), 1);
    path_setsearchformissingfiles(0);
    ConsoleCapture capture;
    std::strcpy(name, "new.pat");
    // The same file was found a moment ago, so the failure is due to the setting.
    EXPECT_EQ(locatefile(name, &path, &binary), 1);
    EXPECT_TRUE(capture.posted("new.pat: can't find in collective"));
}

TEST_F(LocateInTree, ListLocationSearchesTheDefaultAndSearchLists) {
    char name[MAX_PATH_CHARS] = "only";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[] = {kText};
    // The name gets its suffix and the file is found in lib/a, which is in the search list but not
    // in the default list.
    ASSERT_EQ(locatefilelist(name, &path, &type, types, 1), 0);
    EXPECT_STREQ(name, "only.txt");
    EXPECT_EQ(path, id("app/lib/a"));
    std::strcpy(name, "none");
    EXPECT_EQ(locatefilelist(name, &path, &type, types, 1), 1);
    EXPECT_STREQ(name, "none");
}

TEST_F(LocateInTree, UrlsKeepTheirFragmentAndEscapeSpaces) {
    tree.file("app/my file.html", "<html/>");
    char url[MAX_PATH_CHARS];
    // The part from "#" on is set aside for the search and put back afterwards. Only the file name
    // is searched for, and its space is written as %20.
    ASSERT_EQ(locatefile_tourl("my file.html#top", url), 0);
    EXPECT_EQ(std::string(url), "file://" + app + "/my%20file.html#top");
    ASSERT_EQ(locatefile_tourl("my file.html?a=1", url), 0);
    EXPECT_EQ(std::string(url), "file://" + app + "/my%20file.html?a=1");
    // A query and a fragment together are refused, although each alone works with the same
    // existing file.
    EXPECT_EQ(locatefile_tourl("my file.html?a=1#b", url), -1);
    EXPECT_EQ(locatefile_tourl("missing.html#top", url), -1);
}

TEST_F(LocateInTree, TheFlaggedFunctionIsReachableThroughItsSymbol) {
    using Flagged = short (*)(char *, t_pathid *, t_fourcc *, t_fourcc *, short, t_atom_long);
    // The symbol stores a function where an object pointer normally goes. The alias must match the
    // function's real signature, since the cast hides any difference from the compiler.
    auto flagged = reinterpret_cast<Flagged>(gensym("__locatefile_extended_flags__")->s_thing);
    char name[MAX_PATH_CHARS] = "foo";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[] = {kJson};
    ASSERT_EQ(flagged(name, &path, &type, types, 1, 0), 0);
    EXPECT_STREQ(name, "foo.vekpat");
}

// Runs without the fixture, so there is no application folder to find anything in. Null pointers
// for the path and type results are accepted.
TEST(LocateBadInput, NullAndOverlongNamesAreNotFound) {
    EXPECT_EQ(locatefile_extended(nullptr, nullptr, nullptr, nullptr, 0), 1);
    // With its terminator the name fills the buffer exactly, so no suffix fits behind it. The
    // search has to fail and leave the name as it was.
    std::string longname(MAX_PATH_CHARS - 1, 'q');
    char name[MAX_PATH_CHARS];
    std::strcpy(name, longname.c_str());
    t_fourcc types[] = {kPlugin, kJson};
    EXPECT_EQ(locatefile_extended(name, nullptr, nullptr, types, 2), 1);
    EXPECT_EQ(std::string(name), longname);
    char url[8];
    EXPECT_EQ(locatefile_tourl(nullptr, url), -1);
}

} // namespace
