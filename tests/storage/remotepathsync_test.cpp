// remote path synchronisation tests: the tests play the peer through the remote-object
// stand-ins; roots added or removed here reach it once, its own changes are honoured only from
// the local same-user connection and for existing folders, and are not sent back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/app_remote.h"
#include "storage/paths/pathlist_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr const char *kUrl = "tcp://127.0.0.1:7474";

class RemotePathSyncTest : public ::testing::Test {
  protected:
    // The order of these members matters: app is built by make_app() out of tree, and paths starts
    // from app. Destruction runs backwards, so the path system ends while its folders still exist.
    TempTree tree;
    std::string app = make_app();
    PathSystemScope paths{app};
    void *peer = nullptr;
    t_object *x = nullptr;

    // Runs as the initialiser of app, before SetUp. The folder extra lies beside app, not below
    // it, so it joins the search path only when a test adds it.
    std::string make_app() {
        tree.folder("app/Orrelow");
        tree.folder("app/lib");
        tree.folder("extra/sub/deeper");
        tree.file("extra/file.txt", "x");
        return tree.path("app");
    }
    void SetUp() override {
        remote_standin_clear();
        remote_standin_seturl(kUrl);
        peer = remote_standin_addpeer("peer1");
        x = make("peer1");
    }
    void TearDown() override {
        for (t_object *o : made_)
            object_free(o);
        remote_standin_clear();
    }
    t_object *make(const char *id) {
        t_atom a;
        atom_setsym(&a, gensym(id));
        auto *o = static_cast<t_object *>(
            object_new_typed(gensym("nobox"), gensym("remotevekpathsync"), 1, &a));
        made_.push_back(o);
        return o;
    }
    // Sends a message as the peer would: the folder's full name and an optional flag.
    void *receive(const char *selector, std::vector<std::string> names, t_atom_long flag = -1) {
        // A negative flag leaves the flag out, so the message holds names only. Otherwise each
        // name is followed by the flag: two names with flag 0 give four atoms, name 0 name 0.
        std::vector<t_atom> av;
        for (const std::string &n : names) {
            av.emplace_back();
            atom_setsym(&av.back(), gensym(n.c_str()));
            if (flag >= 0) {
                av.emplace_back();
                atom_setlong(&av.back(), flag);
            }
        }
        return typedmess(x, gensym(selector), static_cast<short>(av.size()), av.data());
    }
    bool listed(const std::string &name) {
        // The line end closes the match, so that looking for extra does not succeed merely because
        // extra/sub is listed.
        return list_names(pathlist_search()).find(name + "\n") != std::string::npos;
    }
    std::vector<t_object *> made_;
};

TEST_F(RemotePathSyncTest, AddingARootSendsOneAddpathAndNoSubfolders) {
    t_pathid extra = folder_id(tree.path("extra"));
    // The 1 asks for the subfolders too: extra/sub/deeper becomes listed here, yet the peer gets
    // one call that carries the root and the same 1.
    ASSERT_EQ(path_addpath(extra, 1, 0), 0);
    ASSERT_TRUE(listed(tree.path("extra/sub/deeper")));
    RemoteRecord r = remote_standin_record();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].remote, peer);
    EXPECT_EQ(r.calls[0].selector, "addpath");
    EXPECT_EQ(r.calls[0].args, tree.path("extra") + " 1");
    EXPECT_EQ(r.lookups, std::vector<std::string>{std::string(kUrl) + " peer1"});
    ASSERT_EQ(path_removepath(extra), 0);
    r = remote_standin_record();
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].selector, "removepath");
    EXPECT_EQ(r.calls[1].args, tree.path("extra") + " 0");
    EXPECT_EQ(r.lookups.size(), 1u); // the handle, once found, is kept
}

TEST_F(RemotePathSyncTest, APeersAddpathFromTheLocalUserAddsAndSendsNothingBack) {
    remote_standin_setlocaluser(true);
    // An accepted message returns null, which sets it apart from the -1 for a message without
    // arguments.
    EXPECT_EQ(receive("addpath", {tree.path("extra")}, 1), nullptr);
    EXPECT_TRUE(listed(tree.path("extra")));
    EXPECT_TRUE(listed(tree.path("extra/sub")));
    EXPECT_TRUE(remote_standin_record().calls.empty());
    receive("removepath", {tree.path("extra")});
    EXPECT_FALSE(listed(tree.path("extra")));
    EXPECT_FALSE(listed(tree.path("extra/sub")));
    EXPECT_TRUE(remote_standin_record().calls.empty());
    // Two name and flag pairs in one message. With flag 0 only the named folder is added, so
    // extra/sub is listed while its subfolder deeper is not.
    receive("addpaths", {tree.path("extra/sub"), tree.path("app/lib")}, 0);
    EXPECT_TRUE(listed(tree.path("extra/sub")));
    EXPECT_FALSE(listed(tree.path("extra/sub/deeper")));
    EXPECT_TRUE(remote_standin_record().calls.empty());
}

TEST_F(RemotePathSyncTest, ChangesFromElsewhereOrOfNoFolderAreRefused) {
    std::string before = list_names(pathlist_search());
    ConsoleCapture capture;
    for (const char *selector : {"addpath", "removepath", "addpaths"})
        receive(selector, {tree.path("extra")}, 1);
    EXPECT_TRUE(capture.posted("addpath refused: only the local connection of this user may "
                               "change the search path"));
    // One line for each of the three refused selectors.
    EXPECT_EQ(capture.lines().size(), 3u);
    // The sender is now accepted, so the next three refusals come from the folder check alone: a
    // plain file, a path that does not exist and an empty name.
    remote_standin_setlocaluser(true);
    capture.clear();
    receive("addpath", {tree.path("extra/file.txt")}, 1);
    receive("addpath", {tree.path("missing")}, 1);
    receive("addpaths", {""}, 1);
    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_TRUE(capture.posted("addpath: " + tree.path("missing") + " is not an existing folder"));
    EXPECT_EQ(list_names(pathlist_search()), before);
    EXPECT_EQ(typedmess(x, gensym("addpath"), 0, nullptr), reinterpret_cast<void *>(-1));
    EXPECT_EQ(typedmess(x, gensym("removepath"), 0, nullptr), reinterpret_cast<void *>(-1));
}

TEST_F(RemotePathSyncTest, GetallpathsAfterStartUpGivesTheSupportAndApplicationFolders) {
    t_atom rv;
    ASSERT_EQ(object_method_typed(x, gensym("getallpaths"), 0, nullptr, &rv), 0);
    ASSERT_EQ(atom_gettype(&rv), ATOM_OBJ);
    auto *a = static_cast<t_atomarray *>(atom_getobj(&rv));
    t_atom_long n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(a, &n, &av);
    // Four atoms are two pairs of folder name and recursion flag: names at 0 and 2, flags at 1 and
    // 3.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(atom_getsym(av), gensym(tree.path("app/Orrelow").c_str()));
    EXPECT_EQ(atom_getsym(av + 2), gensym(app.c_str()));
    // The flag is compared with the one in the folder's own node, so the test does not fix which
    // value start-up chooses.
    for (t_pathnode *node = pathlist_search(); node; node = node->pn_next) {
        if (node->pn_id == folder_id(app)) {
            EXPECT_EQ(atom_getlong(av + 3), node->pn_recursive);
        }
    }
    object_free(a);
}

TEST_F(RemotePathSyncTest, TheNewestObjectIsTheActiveOne) {
    void *second = remote_standin_addpeer("peer2");
    t_object *y = make("peer2");
    EXPECT_EQ(object_attr_getsym(y, gensym("remoteobjid")), gensym("peer2"));
    // The object is bound to its local name through s_thing. The symbol outlives the object, so it
    // can be asked again after the free.
    t_symbol *local = object_attr_getsym(y, gensym("localobjid"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->s_thing, y);
    t_pathid extra = folder_id(tree.path("extra"));
    path_addpath(extra, 0, 0);
    // SetUp made x first, so it is the first entry; it leaves the list before the free to keep
    // TearDown from freeing it again.
    made_.erase(made_.begin());
    object_free(x); // the first goes: the second stays active
    path_removepath(extra);
    RemoteRecord r = remote_standin_record();
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].remote, second);
    EXPECT_EQ(r.calls[1].remote, second);
    made_.clear();
    object_free(y);
    EXPECT_EQ(local->s_thing, nullptr);
    path_addpath(extra, 0, 0);
    EXPECT_EQ(remote_standin_record().calls.size(), 2u); // no active object: nothing sent
    path_removepath(extra);
}

TEST_F(RemotePathSyncTest, WithoutAPeerNothingIsSent) {
    auto *none = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotevekpathsync"), 0, nullptr));
    made_.push_back(none);
    EXPECT_EQ(object_attr_getsym(none, gensym("remoteobjid")), nullptr);
    t_atom number;
    atom_setlong(&number, 3);
    // A number in place of a name gives an empty remoteobjid, while no argument at all gives a
    // null one. Neither leads to a call when the path changes.
    t_object *unnamed = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotevekpathsync"), 1, &number));
    made_.push_back(unnamed);
    EXPECT_EQ(object_attr_getsym(unnamed, gensym("remoteobjid")), gensym(""));
    t_pathid extra = folder_id(tree.path("extra"));
    path_addpath(extra, 0, 0);
    EXPECT_TRUE(remote_standin_record().calls.empty());
    path_removepath(extra);
}

} // namespace
