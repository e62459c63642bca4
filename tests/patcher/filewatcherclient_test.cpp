// file watcher clients: one manager and one system watcher per file, the saving client left out
// of its own notice, and clients made during a notice told from the next one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "patcher/filewatcherclient.h"
#include "runtime/host/nativecall.h"
#include "tests/storage/paths_test_support.h"
#include "vek.h"

namespace {

// An owner that logs "filechanged" under its name and may run an action when told.
struct Owner {
    // The header stays the first member, so the pointer from object_alloc and the &a->ob handed to
    // a client are the same address, and the "filechanged" method gets the whole Owner back.
    t_object ob;
    const char *name;
    std::vector<std::string> *log;
    // Borrowed like the log and may be null. Plain pointers suit memory from object_alloc, which
    // runs no C++ constructor.
    std::function<void()> *action;
};

t_class *g_ownerclass = nullptr;

// Logs before it acts, so the log keeps the order of telling even when the action makes or frees
// clients.
void *owner_filechanged(Owner *x) {
    x->log->push_back(x->name);
    if (x->action && *x->action) (*x->action)();
    return nullptr;
}

Owner *owner_new(const char *name, std::vector<std::string> *log,
                 std::function<void()> *action = nullptr) {
    // The class is made with the first owner and kept for the later tests.
    if (!g_ownerclass) {
        g_ownerclass = class_new("fwctest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(g_ownerclass, as_method(owner_filechanged), "filechanged", 0);
    }
    auto *x = static_cast<Owner *>(object_alloc(g_ownerclass));
    x->name = name;
    x->log = log;
    x->action = action;
    return x;
}

class FileWatcherClientTest : public ::testing::Test {
  protected:
    // The folder id is looked up in the body, once scope_ stands for the new folder.
    FileWatcherClientTest() : app_(tree_.folder("app")), scope_(app_) {
        id_ = folder_id(app_);
        tree_.file("app/shared.vekpat", "{}");
    }
    // Calls the manager's method directly in place of the system watcher, so no test has to change
    // a file and wait.
    void notice(t_object *manager) {
        object_method(manager, gensym("filechanged"), const_cast<char *>("shared.vekpat"),
                      static_cast<t_ptr_int>(id_));
    }
    // Declaration order matters: app_ is made from tree_ and scope_ from app_, and they go in
    // reverse.
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
    std::vector<std::string> log_;
};

TEST_F(FileWatcherClientTest, ClientsOfOneFileShareOneWatcherThatGoesWithTheLast) {
    Owner *a = owner_new("a", &log_);
    Owner *b = owner_new("b", &log_);
    t_object *ca = filewatcherclient_new(&a->ob, id_, "shared.vekpat");
    t_object *cb = filewatcherclient_new(&b->ob, id_, "shared.vekpat");
    filewatcherclient_start(ca);
    filewatcherclient_start(cb);
    // Two null watchers would also compare equal, so this comes first.
    ASSERT_NE(filewatcherclient_watcher(ca), nullptr);
    EXPECT_EQ(filewatcherclient_watcher(ca), filewatcherclient_watcher(cb));
    // Both clients were started, yet the shared watcher counts one start.
    EXPECT_EQ(filewatcherclient_watcher(ca)->w_started, 1);
    t_object *manager = filewatchermanager_find(id_, "shared.vekpat");
    EXPECT_EQ(filewatchermanager_clientcount(manager), 2);
    notice(manager);
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "b"}));
    object_free(ca);
    EXPECT_EQ(filewatchermanager_find(id_, "shared.vekpat"), manager);
    EXPECT_EQ(filewatchermanager_clientcount(manager), 1);
    object_free(cb);
    EXPECT_EQ(filewatchermanager_find(id_, "shared.vekpat"), nullptr);
    // Owners go after their clients, so no client is left pointing at a freed owner.
    object_free(a);
    object_free(b);
}

TEST_F(FileWatcherClientTest, TheNotifyingClientIsNotToldItsOwnChange) {
    Owner *a = owner_new("a", &log_);
    Owner *b = owner_new("b", &log_);
    t_object *ca = filewatcherclient_new(&a->ob, id_, "shared.vekpat");
    t_object *cb = filewatcherclient_new(&b->ob, id_, "shared.vekpat");
    // Neither client was started: telling the others needs no running watcher.
    filewatcherclient_notifyothers(ca);
    EXPECT_EQ(log_, (std::vector<std::string>{"b"}));
    log_.clear();
    filewatcherclient_notifyothers(cb);
    EXPECT_EQ(log_, (std::vector<std::string>{"a"}));
    object_free(ca);
    object_free(cb);
    object_free(a);
    object_free(b);
}

TEST_F(FileWatcherClientTest, AClientMadeDuringANoticeIsToldFromTheNextOne) {
    Owner *late = owner_new("late", &log_);
    t_object *made = nullptr;
    std::function<void()> make = [&] {
        // The check keeps the second notice from making another client, as "a" runs this action
        // each time it is told.
        if (!made) made = filewatcherclient_new(&late->ob, id_, "shared.vekpat");
    };
    Owner *a = owner_new("a", &log_, &make);
    t_object *ca = filewatcherclient_new(&a->ob, id_, "shared.vekpat");
    t_object *manager = filewatchermanager_find(id_, "shared.vekpat");
    notice(manager);
    EXPECT_EQ(log_, (std::vector<std::string>{"a"}));
    ASSERT_NE(made, nullptr);
    // The new client is already counted, though the notice that made it passed it by.
    EXPECT_EQ(filewatchermanager_clientcount(manager), 2);
    log_.clear();
    notice(manager);
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "late"}));
    object_free(ca);
    object_free(made);
    object_free(a);
    object_free(late);
}

TEST_F(FileWatcherClientTest, AClientFreedByAnEarlierOneDuringANoticeIsNotTold) {
    Owner *b = owner_new("b", &log_);
    t_object *cb = nullptr;
    // Captures cb by reference because the client is made only after "a" has this action; clearing
    // it prevents a second free.
    std::function<void()> drop = [&] {
        if (cb) object_free(cb);
        cb = nullptr;
    };
    Owner *a = owner_new("a", &log_, &drop);
    t_object *ca = filewatcherclient_new(&a->ob, id_, "shared.vekpat");
    cb = filewatcherclient_new(&b->ob, id_, "shared.vekpat");
    // "a" is told first and frees the client of "b" while the manager is still going through its
    // clients.
    notice(filewatchermanager_find(id_, "shared.vekpat"));
    EXPECT_EQ(log_, (std::vector<std::string>{"a"}));
    object_free(ca);
    EXPECT_EQ(filewatchermanager_find(id_, "shared.vekpat"), nullptr);
    object_free(a);
    object_free(b);
}

} // namespace
