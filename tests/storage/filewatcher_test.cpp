// file watcher tests: debounced "filechanged" on the scheduler's logical time, files and folders,
// missing files, the folder watches made and ended, and the watcher thread's stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/runtime_init.h"
#include "storage/files/folderwatcher_internal.h"
#include "tests/storage/pathfile_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_filewatcher.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

// Runs file and folder watchers against logical time that the tests move by hand. A test writes
// into the fixture's folder, lets the queued notifications through with notified_at, then moves
// time on with after, so the one-second delay is checked to the millisecond without waiting for
// it. Messages sent by the watchers reach an Owner object, which appends them to the fixture's
// heard list. The order write, notified_at, after matters, because a write arms a watcher's check
// only once its notification has been delivered. The last test leaves the fixture aside and checks
// the shutdown in a child process.
constexpr double kStart = 70000.0;
constexpr int kFlushMs = 5000; // bound of a wait for notifications already queued

using Heard = std::vector<std::pair<std::string, t_ptr_int>>;

struct Owner {
    t_object ob;
    Heard *heard;
};

// The pair holds a std::string, so name is copied and the record stays valid after the sender's
// buffer is gone.
void owner_filechanged(Owner *x, char *name, t_ptr_int path) {
    x->heard->emplace_back(name, path);
}

t_class *owner_class() {
    // The static initialiser runs on the first call only, so the tests of one process share a
    // single registered class.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("fwtest_owner").c_str(), nullptr, nullptr, sizeof(Owner),
                               nullptr, 0);
        class_addmethod(k, as_method(owner_filechanged), "filechanged", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

class FilewatcherTest : public ::testing::Test {
  protected:
    PathFolder folder;
    Heard heard;
    // Members are initialised in the order they are declared, so heard already exists when
    // make_owner stores its address.
    Owner *owner = make_owner();
    std::vector<t_filewatcher *> made;

    void SetUp() override { at(kStart); }
    // The watchers go first because they were made with the owner as their receiver. Tests leave
    // freeing to this method, since a watcher freed in a test would be freed again here.
    void TearDown() override {
        for (t_filewatcher *w : made)
            object_free(w);
        object_free(owner);
    }

    Owner *make_owner() {
        auto *o = static_cast<Owner *>(object_alloc(owner_class()));
        o->heard = &heard;
        return o;
    }

    // The watcher is put in made before it is started, so one whose start is refused is still
    // freed by TearDown. An empty name watches the folder that path stands for.
    t_filewatcher *watch(t_pathid path, const char *name, bool start = true) {
        t_filewatcher *w = filewatcher_new(&owner->ob, path, name);
        made.push_back(w);
        if (start) filewatcher_start(w);
        return w;
    }

    // Runs the auxiliary scheduler up to kStart + t.
    static void at(double t) {
        // The time is set before the run, so the clocks due by t fire inside this call and heard
        // can be read as soon as it returns.
        scheduler_settime(scheduler_main(), t);
        scheduler_runauxiliary();
    }
    static void after(double ms) { at(kStart + ms); }

    // The notifications queued so far reach the watchers, at kStart + ms.
    static void notified_at(double ms) {
        // Flushing first makes the watchers' clocks armed before time moves. A flush that takes
        // longer than kFlushMs fails the test and returns from this helper with the time
        // unchanged; the calling test itself runs on.
        ASSERT_TRUE(folderwatcher_flush(kFlushMs));
        after(ms);
    }

    // A clock that waits in the scheduler has a non-null c_list. It is read under the auxiliary
    // scheduler's lock, as that scheduler's lists may change meanwhile.
    static bool check_pending(t_filewatcher *w) {
        t_scheduler *aux = scheduler_auxiliary(false);
        scheduler_lock(aux);
        bool set = w->w_clock->c_list != nullptr;
        scheduler_unlock(aux);
        return set;
    }
};

// The second write is noticed at 400 ms and moves the check from 1000 to 1400, so 1399 is still
// silent and 1400 brings one message for both writes. Running on to 5000 shows that no second
// message follows.
TEST_F(FilewatcherTest, TwoWritesHalfASecondApartGiveOneChangeASecondAfterTheSecond) {
    folder.write("a.txt", "1");
    t_pathid id = folder.id();
    t_filewatcher *w = watch(id, "a.txt");
    ASSERT_EQ(w->w_started, 1);
    folder.write("a.txt", "22");
    notified_at(0);
    after(400);
    folder.write("a.txt", "333");
    notified_at(400);
    after(1399);
    EXPECT_TRUE(heard.empty());
    after(1400);
    EXPECT_EQ(heard, (Heard{{"a.txt", id}}));
    after(5000);
    EXPECT_EQ(heard.size(), 1u);
}

// Both texts are three bytes long and may carry the same modification date, so neither has to
// differ between the writes. That is why the date is compared with EXPECT_GE and not with a strict
// greater.
TEST_F(FilewatcherTest, ASecondWriteWithinTheSameSecondStillCounts) {
    folder.write("a.txt", "one");
    t_filewatcher *w = watch(folder.id(), "a.txt");
    t_atom_ulong seen = w->w_moddate;
    folder.write("a.txt", "two");
    notified_at(0);
    after(1000);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_GE(w->w_moddate, seen);
}

// A notification concerns the whole folder, so writing b.txt arms the check for a.txt as well.
// When the check runs it finds a.txt unchanged and stays silent.
TEST_F(FilewatcherTest, AChangeToAnotherFileOfTheFolderChecksButSendsNothing) {
    folder.write("a.txt", "1");
    t_filewatcher *w = watch(folder.id(), "a.txt");
    folder.write("b.txt", "other");
    notified_at(0);
    EXPECT_TRUE(check_pending(w));
    after(3000);
    EXPECT_FALSE(check_pending(w));
    EXPECT_TRUE(heard.empty());
}

// Naming a folder inside its parent turns into watching that folder itself: the path becomes sub's
// id and the name becomes empty. Both watchers are then alike, and the one write gives each of
// them one message.
TEST_F(FilewatcherTest, AFolderWatcherHearsEveryChangeWithAnEmptyName) {
    t_pathid sub = folder.id("sub");
    t_filewatcher *byname = watch(folder.id(), "sub");
    t_filewatcher *byid = watch(sub, "");
    EXPECT_EQ(byname->w_path, sub);
    EXPECT_STREQ(byname->w_filename, "");
    EXPECT_EQ(byid->w_path, sub);
    folder.write("sub/x.txt", "x");
    notified_at(0);
    after(1000);
    EXPECT_EQ(heard, (Heard{{"", sub}, {"", sub}}));
}

// A start that finds no file leaves the watcher unstarted and makes no folder watch, so creating
// the file later has nothing to wake it.
TEST_F(FilewatcherTest, AMissingFileIsReportedAndNeverFires) {
    ConsoleCapture console;
    t_filewatcher *w = watch(folder.id(), "later.txt");
    EXPECT_TRUE(console.posted("filewatcher_start: file [" + folder.full("later.txt") +
                               "] doesn't appear to exist"));
    EXPECT_EQ(w->w_started, 0);
    EXPECT_FALSE(folderwatcher_exists(folder.id()));
    folder.write("later.txt", "now");
    after(5000);
    EXPECT_TRUE(heard.empty());
}

// Watchers of one folder share its watch: the first stop leaves it for b, and the second removes
// it. After the restart only a is started, so one message is expected.
TEST_F(FilewatcherTest, TheLastStopEndsTheFoldersWatchAndAStartMakesItAgain) {
    folder.write("a.txt", "1");
    folder.write("b.txt", "2");
    t_pathid id = folder.id();
    t_filewatcher *a = watch(id, "a.txt");
    t_filewatcher *b = watch(id, "b.txt");
    EXPECT_TRUE(folderwatcher_watching(id));
    filewatcher_stop(a);
    EXPECT_EQ(a->w_started, 0);
    EXPECT_TRUE(folderwatcher_watching(id));
    filewatcher_stop(b);
    EXPECT_FALSE(folderwatcher_exists(id));
    filewatcher_start(a);
    EXPECT_TRUE(folderwatcher_watching(id));
    folder.write("a.txt", "changed");
    notified_at(0);
    after(1000);
    EXPECT_EQ(heard, (Heard{{"a.txt", id}}));
}

// Time runs to 2000 ms, well past the 1000 at which the dropped check would have fired.
TEST_F(FilewatcherTest, StoppingDropsAPendingCheck) {
    folder.write("a.txt", "1");
    t_filewatcher *w = watch(folder.id(), "a.txt");
    folder.write("a.txt", "12");
    notified_at(0);
    ASSERT_TRUE(check_pending(w));
    filewatcher_stop(w);
    EXPECT_FALSE(check_pending(w));
    after(2000);
    EXPECT_TRUE(heard.empty());
}

TEST_F(FilewatcherTest, AFolderThatGoesAwayGetsALastCheckAndLosesItsWatch) {
    t_pathid sub = folder.id("gone");
    watch(sub, "");
    ASSERT_TRUE(folderwatcher_watching(sub));
    // Removing the folder ends its watch when the notification arrives, yet the check armed by it
    // still runs and sends one message at 1000 ms.
    std::filesystem::remove_all(folder.full("gone"));
    notified_at(0);
    EXPECT_FALSE(folderwatcher_watching(sub));
    after(1000);
    EXPECT_EQ(heard, (Heard{{"", sub}}));
}

// A refused set must also leave the field as it was, hence the reads of w_started and w_path at
// the end. The moddate attribute is the contrast: it accepts 12 and stores it.
TEST_F(FilewatcherTest, StartedAndPathAreReadOnlyAttributes) {
    folder.write("a.txt", "1");
    t_pathid id = folder.id();
    t_filewatcher *w = watch(id, "a.txt");
    t_object *o = &w->w_ob;
    EXPECT_EQ(object_attr_getlong(o, gensym("path")), id);
    EXPECT_EQ(object_attr_getlong(o, gensym("started")), 1);
    EXPECT_NE(object_attr_setlong(o, gensym("started"), 0), VEK_ERR_NONE);
    EXPECT_NE(object_attr_setlong(o, gensym("path"), 5), VEK_ERR_NONE);
    EXPECT_EQ(object_attr_setlong(o, gensym("moddate"), 12), VEK_ERR_NONE);
    EXPECT_EQ(w->w_moddate, 12u);
    EXPECT_EQ(w->w_started, 1);
    EXPECT_EQ(w->w_path, id);
}

TEST_F(FilewatcherTest, ACollectiveIdIsNeverWatched) {
    t_filewatcher *w = watch(10, "inside.vekpat");
    EXPECT_EQ(w->w_started, 0);
    EXPECT_FALSE(folderwatcher_exists(10));
}

// One write gives two messages, one for each watcher, so the watcher made before the stop works
// again too once the second watch has restarted the thread.
TEST_F(FilewatcherTest, TheThreadStopsAndJoinsAndANewWatchStartsItAgain) {
    folder.write("a.txt", "1");
    t_pathid id = folder.id();
    watch(id, "a.txt");
    ASSERT_TRUE(folderwatcher_running());
    folderwatcher_stopthread();
    EXPECT_FALSE(folderwatcher_running());
    watch(id, "a.txt");
    EXPECT_TRUE(folderwatcher_running());
    folder.write("a.txt", "12");
    notified_at(0);
    after(1000);
    EXPECT_EQ(heard.size(), 2u);
}

// The quit tasks end the process's watcher thread: it runs in a child process.
void quittask_child() {
    // The exit codes tell the failures apart: 2 when the thread did not start, 3 when it outlived
    // the quit tasks. No owner is needed, as nothing is written after the start.
    PathFolder folder;
    folder.write("a.txt", "1");
    t_filewatcher *w = filewatcher_new(nullptr, folder.id(), "a.txt");
    filewatcher_start(w);
    if (!folderwatcher_running()) exit(2);
    quittask_runall();
    if (folderwatcher_running()) exit(3);
    exit(0);
}

TEST(FilewatcherQuitTest, TheQuitTasksStopAndJoinTheWatcherThread) {
    // The threadsafe style runs the test program anew for the child instead of only forking,
    // because threads of the parent do not survive a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quittask_child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
