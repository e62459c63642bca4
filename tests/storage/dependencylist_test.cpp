// Tests of dependency lists: the files a patcher needs, gathered once each with their sources,
// and added to a collective.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "storage/collectives/dependencylist.h"
#include "storage/collectives/xpcoll_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xpcoll.h"

namespace {

namespace fs = std::filesystem;

constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');

// Gives the JSON of a patcher with no boxes whose "dependency_cache" lists `deps` in order. A name
// containing ".vekpat" also gets the type "JSON", so {"abs.vekpat", "one.txt"} gives one typed and
// one untyped entry with a comma between them. Names go in unescaped, so a quote or backslash in
// one would break the JSON.
std::string patcher_text(const std::vector<std::string> &deps) {
    std::string cache;
    for (const std::string &d : deps)
        cache += std::string(cache.empty() ? "" : ",") + "{\"name\":\"" + d + "\"" +
                 (d.find(".vekpat") != std::string::npos ? ",\"type\":\"JSON\"" : "") + "}";
    return "{\"patcher\":{\"boxes\":[],\"dependency_cache\":[" + cache + "]}}\n";
}

// A test writes its files into `tree`, loads the top patcher into `root` and makes `list` from it,
// in that order. The helpers that read the list send messages to `list`, so they need it to be set
// first.
class DependencyListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dependency_initclass();
        dependencylist_initclass();
    }
    // The list goes first, while the patcher it was made from still exists. Either pointer is
    // still null when an ASSERT ended the test early, hence the checks.
    void TearDown() override {
        if (list) object_free(list);
        if (root) object_free(root);
    }
    // Looks for `name` in the top folder of `tree` and keeps the result in `root`, which hands it
    // to TearDown for freeing. A second call in one test would overwrite the first pointer and
    // lose that object. Tests check for null before they go on.
    t_object *load(const std::string &name) {
        char buf[MAX_PATH_CHARS];
        snprintf(buf, sizeof buf, "%s", name.c_str());
        root = fileload(buf, folder_id(tree.path("")));
        return root;
    }
    // Walks the list through its "getsize" and "getindex" messages. The size comes back in the
    // pointer-sized return value of object_method, so it is cast back to an integer. Names keep
    // the list's order, and the tests compare that order too.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        auto n = reinterpret_cast<t_ptr_int>(object_method(list, gensym("getsize")));
        for (t_ptr_int i = 0; i < n; ++i) {
            auto *d = static_cast<t_object *>(object_method(list, gensym("getindex"), i));
            out.push_back(object_attr_getsym(d, gensym("name"))->s_name);
        }
        return out;
    }
    // With the count at 0 and the pointer at null, the attribute getter supplies the atom array
    // itself. The names are copied into strings before the array is released here.
    std::vector<std::string> sources(t_object *d) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(d, gensym("sources"), &ac, &av);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getsym(av + i)->s_name);
        sysmem_freeptr(av);
        return out;
    }
    // Without `types` the name has to match in full. With them a name lacking its suffix is found
    // as well: "abs" with kJson gives the "abs.vekpat" entry, while "abs" alone gives null.
    t_object *named(const char *name, std::vector<t_fourcc> types = {}) {
        return static_cast<t_object *>(object_method(list, gensym("getnamed"), gensym(name),
                                                     types.data(),
                                                     static_cast<t_ptr_int>(types.size())));
    }

    // As a member it is destroyed after TearDown has run, so the list and the patcher are freed
    // while the tree still exists.
    TempTree tree;
    t_object *root = nullptr;
    t_object *list = nullptr;
};

TEST_F(DependencyListTest, AnAbstractionUsedTwiceIsListedOnceWithItsPatcherOnce) {
    tree.file("main.vekpat", patcher_text({"abs.vekpat", "abs.vekpat"}));
    tree.file("abs.vekpat", patcher_text({"inner.txt"}));
    tree.file("inner.txt", "x");
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    ASSERT_NE(list, nullptr);
    // "inner.txt" is named only by the abstraction, so its presence shows that "abs.vekpat" was
    // opened and its own dependencies were followed.
    EXPECT_EQ(names(), (std::vector<std::string>{"abs.vekpat", "inner.txt"}));
    t_object *abs = named("abs.vekpat");
    ASSERT_NE(abs, nullptr);
    // The main patcher names the abstraction twice but counts as one source. Further down, the
    // source of "inner.txt" is the abstraction that names it, not the main patcher.
    EXPECT_EQ(sources(abs), (std::vector<std::string>{"main.vekpat"}));
    EXPECT_EQ(object_attr_getlong(abs, gensym("flags")), 1);
    EXPECT_EQ(sources(named("inner.txt")), (std::vector<std::string>{"abs.vekpat"}));
    EXPECT_EQ(named("abs", {kJson}), abs);
    EXPECT_EQ(named("abs"), nullptr);
}

TEST_F(DependencyListTest, AMissingFileHasNoPathAndIsReportedWhenBuilding) {
    tree.file("main.vekpat", patcher_text({"gone.txt"}));
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    t_object *gone = named("gone.txt");
    // A file that can't be found still gets an entry; its path of 0 is what marks it as missing.
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(object_attr_getlong(gone, gensym("path")), 0);
    char name[] = "out.vkf";
    t_xpcoll *coll = nullptr;
    ASSERT_EQ(xpcoll_create(name, folder_id(tree.path("")), &coll), 0);
    ConsoleCapture console;
    object_method(list, gensym("buildcollective"), coll, static_cast<t_ptr_int>(0));
    EXPECT_TRUE(console.postedContaining("Unable to add gone.txt!"));
    // The missing file is skipped and nothing takes its place: with flags 0 the collective stays
    // empty, unlike the build with flag 2 in the next test.
    EXPECT_EQ(linklist_getsize(coll->entries), 0);
    xpcoll_close(coll);
}

TEST_F(DependencyListTest, LowPriorityBuildingOfNothingAddsOnlyThePlaceholder) {
    tree.file("main.vekpat", patcher_text({}));
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    // Checked before building, so the single entry found afterwards can't come from a dependency.
    EXPECT_TRUE(names().empty());
    char name[] = "low.vkf";
    t_xpcoll *coll = nullptr;
    ASSERT_EQ(xpcoll_create(name, folder_id(tree.path("")), &coll), 0);
    object_method(list, gensym("buildcollective"), coll, static_cast<t_ptr_int>(2));
    ASSERT_EQ(linklist_getsize(coll->entries), 1);
    auto *e = static_cast<t_xpcentry *>(linklist_getindex(coll->entries, 0));
    EXPECT_STREQ(e->filename->s_name, "fff888aaakkkeee");
    EXPECT_EQ(e->type, VEK_FOURCC('b', 'J', 'A', 'M'));
    EXPECT_EQ(e->size, 16u);
    xpcoll_close(coll);
}

TEST_F(DependencyListTest, ASecondRefreshOfAnUnchangedPatcherReloadsNoAbstraction) {
    tree.file("main.vekpat", patcher_text({"abs.vekpat"}));
    std::string abs = tree.file("abs.vekpat", patcher_text({"one.txt"}));
    tree.file("one.txt", "1");
    tree.file("two.txt", "2");
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    EXPECT_EQ(names(), (std::vector<std::string>{"abs.vekpat", "one.txt"}));
    // A reload would find "two.txt"; the file's date is kept, so the list reuses what it had.
    auto date = fs::last_write_time(abs);
    tree.file("abs.vekpat", patcher_text({"two.txt"}));
    // Writing the file again gave it a new date, so the old one has to be put back after the write
    // and before the refresh.
    fs::last_write_time(abs, date);
    object_method(list, gensym("refresh"));
    EXPECT_EQ(names(), (std::vector<std::string>{"abs.vekpat", "one.txt"}));
    // With a changed date the abstraction is read again. "two.txt" then replaces "one.txt" instead
    // of joining it, so a refresh also drops what is no longer needed.
    fs::last_write_time(abs, date + std::chrono::seconds(10));
    object_method(list, gensym("refresh"));
    EXPECT_EQ(names(), (std::vector<std::string>{"abs.vekpat", "two.txt"}));
}

// Building with flag 0x1 leaves out the plug-ins whose properties say "kvofactoryexternal" "yes":
// "depfactory.vke" is a copy of the test plug-in that carries that property, "depplain.vke" of one
// without properties.
TEST_F(DependencyListTest, FactoryPluginsAreLeftOutWithFlag1) {
    tree.file("main.vekpat", patcher_text({}));
    const std::pair<const char *, const char *> plugins[] = {{"ldprops", "depfactory.vke"},
                                                             {"ldnew", "depplain.vke"}};
    for (const auto &[from, to] : plugins)
        fs::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/" + from + ".vke", tree.path(to));
    t_pathid folder = folder_id(tree.path(""));
    path_addpath(folder, 0, -1);
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    for (const auto &[from, to] : plugins) {
        // The atoms of "addfile" go in a fixed order: a 0, the file's name, then the id of its
        // folder.
        t_atom av[3];
        atom_setlong(av, 0);
        atom_setsym(av + 1, gensym(to));
        atom_setlong(av + 2, folder);
        object_method_typed(list, gensym("addfile"), 3, av, nullptr);
    }
    ASSERT_EQ(names(), (std::vector<std::string>{"depfactory.vke", "depplain.vke"}));
    EXPECT_EQ(object_attr_getlong(named("depfactory.vke"), gensym("type")),
              static_cast<t_atom_long>(VEK_FOURCC('i', 'L', 'a', 'F')));
    // Asks for the number of files left under the given flags, the same flags that
    // "buildcollective" takes below, so the count and the built contents can be compared: 2 and 1.
    auto filtered = [&](t_atom_long flags) {
        return reinterpret_cast<t_ptr_int>(
            object_method(list, gensym("getfilteredsize"), static_cast<t_ptr_int>(flags)));
    };
    EXPECT_EQ(filtered(0), 2);
    EXPECT_EQ(filtered(1), 1);
    for (t_atom_long flags : {0, 1}) {
        std::string file = "plugins" + std::to_string(flags) + ".vkf";
        t_xpcoll *coll = nullptr;
        ASSERT_EQ(xpcoll_create(file.data(), folder, &coll), 0);
        // Made anew for each pass, so the "Adding file" line posted with flags 0 can't be mistaken
        // for one posted with flags 1.
        ConsoleCapture console;
        object_method(list, gensym("buildcollective"), coll, static_cast<t_ptr_int>(flags));
        std::vector<std::string> added;
        for (t_atom_long i = 0; i < linklist_getsize(coll->entries); ++i)
            added.push_back(
                static_cast<t_xpcentry *>(linklist_getindex(coll->entries, i))->filename->s_name);
        std::vector<std::string> expected{"depplain.vke"};
        // Flags 0 expect both plug-ins in the order of the list; flags 1 expect "depplain.vke"
        // alone.
        if (flags == 0) expected.insert(expected.begin(), "depfactory.vke");
        EXPECT_EQ(added, expected) << flags;
        EXPECT_EQ(console.postedContaining("Adding file depfactory.vke"), flags == 0);
        xpcoll_close(coll);
    }
    // Takes back the path_addpath above, so that later tests don't search this folder.
    path_removepath(folder);
}

TEST_F(DependencyListTest, FileUsageMessagesReachTheList) {
    tree.file("main.vekpat", patcher_text({}));
    tree.file("data.txt", "x");
    ASSERT_NE(load("main.vekpat"), nullptr);
    list = dependencylist_new(root);
    t_binbuf *b = binbuf_new();
    // The folder part of the name is dropped: "sub/dir/data.txt" is listed as "data.txt". The two
    // calls after this one leave no entry in the list.
    fileusage_addfile(b, 0, "sub/dir/data.txt", folder_id(tree.path("")));
    fileusage_addfilename(b, 1, "ignored.txt");
    fileusage_makefolder(b, "f");
    t_symbol *cx = gensym("#CX");
    // The messages in the binbuf are addressed to the symbol "#CX", so the list must be bound to
    // it before binbuf_eval. The binding is cleared afterwards because the symbol outlives the
    // list, which TearDown frees.
    cx->s_thing = list;
    binbuf_eval(b, 0, nullptr, nullptr);
    cx->s_thing = nullptr;
    object_free(b);
    EXPECT_EQ(names(), (std::vector<std::string>{"data.txt"}));
}

} // namespace
