// object prototype tests: indexing the "object-prototypes" folder by class, the ".vekproto"
// form winning over an older one, empty class folders, lookups and the search path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/loader/prototype_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "tests/storage/paths_test_support.h"
#include "vek_boxgeometry.h"
#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Indexes again once the test's path system is gone, so no index outlives the test's folders.
struct ReindexAfter {
    // The work happens in the destructor, so the place where an object of this type is declared
    // decides when the index is rebuilt.
    ~ReindexAfter() { prototype_reindex(); }
};

t_symbol *S(const std::string &s) {
    return gensym(s.c_str());
}

// The order of the members matters. They are built from top to bottom, so the folders exist before
// the path system starts, and they are destroyed from bottom to top.
class PrototypeIndexTest : public ::testing::Test {
  protected:
    TempTree tree;
    // The initializer calls make_app, which already uses tree, so tree has to be declared above
    // it.
    std::string app = make_app();
    // Declared before paths and after tree: on teardown paths goes first, then the index is
    // rebuilt without it, and the folders are removed last.
    ReindexAfter reindex;
    PathSystemScope paths{app};

    std::string make_app() {
        tree.folder("app/lib");
        tree.file("app/object-prototypes/toggle/big.vekproto", "{\"size\": 40}");
        // Shares the base name "big" with the file above, so both compete for one entry in class
        // toggle.
        tree.file("app/object-prototypes/toggle/big.txt", "old form");
        tree.file("app/object-prototypes/toggle/skip.dat", "not a prototype");
        tree.folder("app/object-prototypes/empty");
        // Nested below toggle, to show that the class is named by the innermost folder.
        tree.file("app/object-prototypes/toggle/inner/deep.vekproto", "{\"deep\": 1}");
        return tree.path("app");
    }

    // Writes an old binary-form prototype file into the class folder.
    void write_binary(const std::string &relative, const char *text) {
        t_binbuf *b = binbuf_new();
        // binbuf_text takes the address of a text pointer, so a local variable is needed to pass.
        char *p = const_cast<char *>(text);
        binbuf_text(b, &p, std::strlen(text));
        std::string folder = tree.folder(relative);
        // The file name is fixed, so the prototype is found as "small" in whichever class folder
        // is given. Callers must run prototype_reindex afterwards, or the index will not know the
        // file.
        ASSERT_EQ(binbuf_write(b, "small.vkb", folder_id(folder), 1), 0);
        object_free(b);
    }
};

TEST_F(PrototypeIndexTest, AVekprotoFileWinsOverAnOldFormOfTheSameName) {
    prototype_reindex();
    EXPECT_EQ(prototype_exists(S("toggle"), S("big")), 1);
    t_dictionary *d = nullptr;
    ASSERT_EQ(prototype_lookup(S("toggle"), S("big"), &d), 0);
    ASSERT_NE(d, nullptr);
    // The size key exists in big.vekproto alone, which proves which of the two files was read.
    EXPECT_EQ(dictionary_hasentry(d, S("size")), 1);
    // A successful lookup hands over a dictionary that the caller must free.
    object_free(d);
    EXPECT_EQ(prototype_exists(S("toggle"), S("skip")), 0);
    EXPECT_EQ(prototype_exists(S("inner"), S("deep")), 1);  // a subfolder is a class of its own
    ASSERT_EQ(prototype_lookup(nullptr, S("deep"), &d), 0); // any class
    object_free(d);
}

// The box's radial menu asks, through the hook the program fills, how many prototypes a class
// has.
TEST_F(PrototypeIndexTest, TheRadialMenuCountsTheClassesPrototypes) {
    for (const char *name : {"wide", "narrow", "tall"})
        tree.file(std::string("app/object-prototypes/slider/") + name + ".vekproto", "{}");
    write_binary("app/object-prototypes/number", "set 5");
    prototype_reindex();
    // The setter returns the hook installed before. Setting null is the way to read it, and the
    // next line puts it back at once so that later tests still find it.
    t_jbox_prototypecount installed = jbox_setprototypecount(nullptr);
    jbox_setprototypecount(installed);
    const struct {
        const char *classname;
        t_atom_long count;
    } cases[] = {{"slider", 3}, {"inner", 1}, {"number", 1}, {"empty", 0}, {"nothing", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(prototype_count(S(c.classname)), c.count) << c.classname;
        EXPECT_EQ(installed(S(c.classname)), c.count) << c.classname;
    }
    EXPECT_EQ(prototype_count(nullptr), 0);
}

TEST_F(PrototypeIndexTest, AnEmptyClassFolderLeavesNoEntry) {
    prototype_reindex();
    // A non-null start value, not meant to be read through, makes it visible that a failed lookup
    // sets the pointer to null.
    t_dictionary *d = reinterpret_cast<t_dictionary *>(this);
    EXPECT_EQ(prototype_exists(S("empty"), S("anything")), 0);
    EXPECT_EQ(prototype_lookup(S("empty"), S("anything"), &d), -1);
    EXPECT_EQ(d, nullptr);
}

TEST_F(PrototypeIndexTest, AnOldFormPrototypeIsReadOnlyAsAMessageBuffer) {
    write_binary("app/object-prototypes/number", "set 5");
    prototype_reindex();
    t_dictionary *d = reinterpret_cast<t_dictionary *>(this);
    // The entry exists but cannot be had as a dictionary, so the lookup fails as if it were
    // absent. The same entry is then read through prototype_readbinbuf.
    EXPECT_EQ(prototype_lookup(S("number"), S("small"), &d), -1);
    EXPECT_EQ(d, nullptr);
    t_binbuf *b = nullptr;
    ASSERT_EQ(prototype_readbinbuf(S("number"), S("small"), &b), 0);
    ASSERT_NE(b, nullptr);
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    binbuf_totext(b, h, &length);
    // The string is built from the returned length and does not rely on a terminator in the
    // handle.
    EXPECT_EQ(std::string(h->h_data, length), "set 5");
    sysmem_freehandle(h);
    object_free(b);
    t_binbuf *none = reinterpret_cast<t_binbuf *>(this);
    EXPECT_EQ(prototype_readbinbuf(S("number"), S("missing"), &none), -1);
    // Unlike prototype_lookup, a failed prototype_readbinbuf leaves the caller's pointer
    // untouched, so callers must check the result and not the pointer.
    EXPECT_EQ(none, reinterpret_cast<t_binbuf *>(this));
    EXPECT_EQ(prototype_readbinbuf(S("noclass"), S("small"), &none), -1);
}

TEST_F(PrototypeIndexTest, TheFolderLeavesTheSearchPath) {
    std::string before = list_names(pathlist_search());
    // Before indexing, the prototype folders are part of the search path like other folders of the
    // application. Without this check the absence tested below would prove little.
    EXPECT_NE(before.find(tree.path("app/object-prototypes/toggle")), std::string::npos);
    prototype_reindex();
    std::string after = list_names(pathlist_search());
    // Searching for the parent folder's path also covers each class folder below it, as their
    // paths begin with it.
    EXPECT_EQ(after.find(tree.path("app/object-prototypes")), std::string::npos);
    EXPECT_NE(after.find(tree.path("app/lib")), std::string::npos);
}

TEST(PrototypeIndexWithoutFolder, EveryLookupFailsAndTheSearchPathStays) {
    TempTree tree;
    tree.folder("app/lib");
    // Same order as in the fixture: the path system ends first, then the index is rebuilt, then
    // the tree goes away.
    ReindexAfter reindex;
    PathSystemScope paths{tree.path("app")};
    std::string before = list_names(pathlist_search());
    prototype_reindex();
    // With no prototype folder to take out, indexing must leave the list exactly as it was.
    EXPECT_EQ(list_names(pathlist_search()), before);
    t_dictionary *d = nullptr;
    EXPECT_EQ(prototype_lookup(nullptr, S("big"), &d), -1);
    EXPECT_EQ(prototype_exists(S("toggle"), S("big")), 0);
}

} // namespace
