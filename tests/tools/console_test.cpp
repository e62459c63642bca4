// console post queue tests: posts become rows by their line flags, with their poster's name and
// kind, from any thread; the pending list before the window, and a window made and ended while a
// worker posts; the overflow cut and its report; the throttled drain requests on the scheduler's
// clock; the batches the view receives; a listener in place of the console, and one that posts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/msgstack.h"
#include "runtime/host/qelem.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/tools/console_test_support.h"
#include "tools/console.h"

using namespace consoletest;

namespace {

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { x = console(); }
    void TearDown() override {
        object_free(a);
        object_free(b);
    }

    t_jvekwindow *x = nullptr;
    t_object *a = named_poster("A");
    t_object *b = named_poster("B");
    RowRecorder view;
};

struct Post {
    int poster; // 0 none, 1 A, 2 B
    t_atom_long flags;
    const char *text;
};

struct FlagCase {
    const char *what;
    std::vector<Post> posts;
    std::vector<ShownRow> rows;
};

ShownRow row(const char *name, const char *text, t_atom_long serial) {
    return ShownRow{name, text, 0, serial};
}

TEST_F(ConsoleTest, LineFlagsJoinSplitAndExtendRows) {
    const FlagCase cases[] = {
        {"an ordinary post is one row", {{1, 7, "hello"}}, {row("A", "hello", 0)}},
        {"one final line break goes, a second stays",
         {{1, 7, "word\n"}, {1, 7, "two\n\n"}, {1, 7, "cr\r\n"}},
         {row("A", "word", 0), row("A", "two\n", 1), row("A", "cr\r", 2)}},
        {"3, 2 and 4 join the first two texts; 6 extends; 7 starts anew",
         {{1, 3, "one"}, {1, 2, "two"}, {1, 4, "four"}, {1, 6, "six"}, {1, 7, "seven"}},
         {row("A", "one two six", 0), row("A", "seven", 1)}},
        {"6 after an ordinary post extends its row",
         {{1, 7, "first"}, {2, 6, "more"}},
         {row("A", "first more", 0)}},
        {"2 from A then 10 from B: A's text is a row, B's starts a line",
         {{1, 2, "from a"}, {2, 10, "from b"}, {2, 4, ""}},
         {row("A", "from a", 0), row("B", "from b", 1)}},
        {"8 from the same poster keeps the line",
         {{1, 2, "x"}, {1, 10, "y"}, {1, 4, ""}},
         {row("A", "x y", 0)}},
        {"4 with an empty line makes nothing", {{1, 4, ""}}, {}},
        {"1 with an empty line only closes the open row",
         {{1, 7, "kept"}, {1, 1, ""}, {1, 6, "own"}},
         {row("A", "kept", 0), row("A", "own", 1)}},
        {"a post without a poster has an empty name", {{0, 7, "anon"}}, {row("", "anon", 0)}},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.what);
        x = console();
        for (const Post &p : c.posts)
            object_poststring(p.poster == 0 ? nullptr : p.poster == 1 ? a : b, 0, p.flags, p.text);
        drain();
        EXPECT_EQ(rows_from(0), c.rows);
    }
}

TEST_F(ConsoleTest, AnAssembledLineIsCutAt2049Characters) {
    const std::string long_text(2040, 'x');
    object_poststring(a, 0, 2, long_text.c_str());
    object_poststring(a, 0, 2, "0123456789");
    object_poststring(a, 0, 4, "");
    drain();
    ASSERT_EQ(jvekwindow_rowcount(x), 1);
    EXPECT_EQ(std::string(jvekwindow_getrow(x, 0)->text), long_text + " 01234567");
}

TEST_F(ConsoleTest, RowsCarryThePostersNameAndTheKindOfPost) {
    t_object *silent = named_poster(nullptr);
    t_object *empty = named_poster("");
    t_object *plain = plain_poster();
    t_jpatcher *patcher = new_patcher();
    object_post(a, "a post");
    object_error(silent, "an error");
    object_warn(empty, "a warning");
    object_bug(plain, "a bug");
    object_post(&patcher->p_ob, "from a patcher");
    drain();
    EXPECT_EQ(rows_from(0), (std::vector<ShownRow>{{"A", "a post", 0, 0},
                                                   {"ctest_named", "an error", 1, 1},
                                                   {"ctest_named", "a warning", 2, 2},
                                                   {"ctest_plain", "a bug", 3, 3},
                                                   {"patcher", "from a patcher", 0, 4}}));
    for (t_object *o : {silent, empty, plain, &patcher->p_ob})
        object_free(o);
    t_object not_allocated{};
    not_allocated.o_magic = VEK_OBJECT_MAGIC;
    EXPECT_EQ(object_getpostname(&not_allocated), gensym(""));
    EXPECT_EQ(object_getpostname(nullptr), gensym(""));
}

TEST_F(ConsoleTest, APosterFreedBeforeTheDrainLeavesARowWithItsNameAndNoPoster) {
    t_object *gone = named_poster("Gone");
    object_post(gone, "last words");
    object_free(gone);
    drain();
    ASSERT_EQ(jvekwindow_rowcount(x), 1);
    EXPECT_EQ(postrow_poster(jvekwindow_getrow(x, 0)), nullptr);
    EXPECT_STREQ(jvekwindow_getrow(x, 0)->name->s_name, "Gone");
}

TEST_F(ConsoleTest, PostsFromSeveralThreadsArriveInOrderPerThread) {
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<t_object *> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.push_back(named_poster(("T" + std::to_string(t)).c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&posters, t] {
            for (int n = 0; n < kPosts; ++n)
                object_poststring(posters[t], t % 4, 7, std::to_string(n).c_str());
        });
    for (std::thread &t : threads)
        t.join();
    drain();
    std::vector<int> next(kThreads, 0);
    ASSERT_EQ(jvekwindow_rowcount(x), kThreads * kPosts);
    for (const ShownRow &r : rows_from(0)) {
        int t = std::stoi(r.name.substr(1));
        EXPECT_EQ(r.text, std::to_string(next[t]++));
        EXPECT_EQ(r.kind, t % 4);
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kPosts));
    for (t_object *o : posters)
        object_free(o);
}

TEST_F(ConsoleTest, PostsBeforeTheWindowExistsAreShownInOrderOnceItIsMade) {
    jvekwindow_shutdown();
    ASSERT_EQ(jvekwindow_console(), nullptr);
    object_post(a, "early");
    std::thread([this] { object_warn(b, "from a thread"); }).join();
    object_poststring(a, 0, 7, "late\n");
    EXPECT_EQ(jvekwindow_get(), nullptr); // no view shows the console yet
    x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->drainqelem->q_set, 1);
    drain();
    EXPECT_EQ(rows_from(0),
              (std::vector<ShownRow>{
                  {"A", "early", 0, 0}, {"B", "from a thread", 2, 1}, {"A", "late", 0, 2}}));
}

// The numbers posted by A in the console window's rows, after one pass of the drain.
std::vector<int> console_numbers_of_a() {
    jvekwindow_drain(reinterpret_cast<t_jvekwindow *>(jvekwindow_console()));
    std::vector<int> numbers;
    for (const ShownRow &r : rows_from(0))
        if (r.name == "A" && r.kind == 0) numbers.push_back(std::stoi(r.text)); // not a report
    return numbers;
}

// A worker posts while the main thread ends the console window and makes a new one, again and
// again: the texts posted before a window exists and those posted into its ring reach the rows
// in the order they were posted, however the posts fall between the window's steps. (Texts
// still in a ring when its window ends go with it, as at quit.)
TEST_F(ConsoleTest, PostsRacingTheWindowsEndAndANewWindowKeepTheirOrder) {
    constexpr int kWindows = 20, kPostsAWindow = 300;
    std::atomic<bool> done{false};
    std::atomic<int> window{0};
    std::atomic<int> burstbegun{-1};
    // A burst of posts from the moment a window is about to end, across its end and the next one.
    std::thread worker([this, &done, &window, &burstbegun] {
        for (int n = 0, burstof = -1; !done;) {
            if (burstof == window.load()) {
                std::this_thread::yield();
                continue;
            }
            burstof = window.load();
            burstbegun = burstof;
            for (int i = 0; i < kPostsAWindow; ++i, ++n)
                object_poststring(a, 0, 7, std::to_string(n).c_str());
        }
    });
    // Each window ends only once the worker's burst for it has begun, however late the worker
    // is scheduled.
    auto await_burst = [&burstbegun](int of) {
        while (burstbegun.load() < of)
            std::this_thread::yield();
    };
    std::vector<int> shown;
    for (int windows = 0; windows < kWindows; ++windows) {
        await_burst(windows);
        std::vector<int> numbers = console_numbers_of_a();
        shown.insert(shown.end(), numbers.begin(), numbers.end());
        ++window;
        jvekwindow_shutdown();
        std::this_thread::yield();
        jvekwindow_open();
    }
    await_burst(kWindows);
    done = true;
    worker.join();
    drain();
    std::vector<int> numbers = console_numbers_of_a();
    shown.insert(shown.end(), numbers.begin(), numbers.end());
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_GT(shown[i], shown[i - 1]) << "row " << i;
}

constexpr const char *kOverflow = "Too many lines (more than 10000) were posted to the Vek Window "
                                  "at once; output truncated.";

TEST_F(ConsoleTest, ABurstOverTheRingIsCutAndReportedOnceDrained) {
    for (int n = 0; n <= 10000; ++n)
        object_poststring(nullptr, 0, 7, std::to_string(n).c_str());
    // Posted while the drain is emptying the ring: dropped as well.
    view.onfirstbatch.push_back([] { object_poststring(nullptr, 0, 7, "during the drain"); });
    jvekwindow_drain(x);
    ASSERT_EQ(jvekwindow_rowcount(x), 10000);
    EXPECT_STREQ(jvekwindow_getrow(x, 9999)->text, "9999");
    EXPECT_EQ(x->drainqelem->q_set, 1); // the pass reached its limit: the report waits
    jvekwindow_drain(x);
    EXPECT_EQ(rows_from(10000), (std::vector<ShownRow>{{"", kOverflow, 1, 10000}}));
    object_poststring(nullptr, 0, 7, "after");
    drain();
    EXPECT_EQ(rows_from(10001), (std::vector<ShownRow>{{"", "after", 0, 10001}}));
}

TEST_F(ConsoleTest, TheViewTakesNewRowsInBatchesOf128) {
    for (int n = 0; n < 300; ++n)
        object_post(a, "%d", n);
    drain();
    EXPECT_EQ(view.batches, (std::vector<t_atom_long>{128, 128, 44}));
    object_post(a, "one");
    object_poststring(a, 0, 6, "more");
    drain();
    EXPECT_EQ(view.batches.back(), 1); // handed over before the row is extended
    EXPECT_EQ(view.extensions, std::vector<std::string>{"more"});
}

// The drain is asked for at once, then at most once per 200 ms of scheduler time: a clock
// catches the posts in between.
TEST_F(ConsoleTest, DrainRequestsComeAtMostOncePer200MsOfSchedulerTime) {
    t_scheduler *s = scheduler_main();
    double t0 = 0;
    scheduler_gettime(s, &t0);
    t0 += 1000;
    scheduler_settime(s, t0);
    object_post(a, "a");
    EXPECT_EQ(x->drainqelem->q_set, 1);
    qelem_service(1000);
    ASSERT_EQ(jvekwindow_rowcount(x), 1);

    scheduler_run(s, t0 + 50);
    object_post(a, "b");
    scheduler_run(s, t0 + 120);
    object_post(a, "c");
    EXPECT_EQ(x->drainqelem->q_set, 0);
    EXPECT_EQ(x->throttle->c_nominal, t0 + 200);
    scheduler_run(s, t0 + 199);
    EXPECT_EQ(x->drainqelem->q_set, 0);
    scheduler_run(s, t0 + 200);
    EXPECT_EQ(x->drainqelem->q_set, 1);
    qelem_service(1000);
    EXPECT_EQ(rows_from(1), (std::vector<ShownRow>{{"A", "b", 0, 1}, {"A", "c", 0, 2}}));
    EXPECT_EQ(x->clockpending, 0);

    scheduler_run(s, t0 + 399);
    object_post(a, "d"); // the tick allowed the next request 200 ms after it
    EXPECT_EQ(x->drainqelem->q_set, 0);
    scheduler_run(s, t0 + 400);
    EXPECT_EQ(x->drainqelem->q_set, 1);
    qelem_service(1000);
    EXPECT_EQ(jvekwindow_rowcount(x), 4);
}

// While the throttle clock is pending a post asks for nothing: the drain it brings takes the
// post, and one that comes while that drain runs gets a pass of its own.
TEST_F(ConsoleTest, PostsWhileTheThrottleClockIsPendingAreDrainedByIt) {
    t_scheduler *s = scheduler_main();
    double t0 = 0;
    scheduler_gettime(s, &t0);
    t0 += 1000;
    scheduler_settime(s, t0);
    object_post(a, "a");
    qelem_service(1000);
    scheduler_run(s, t0 + 50);
    object_post(a, "b");
    ASSERT_EQ(x->clockpending, 1);
    scheduler_run(s, t0 + 200);
    EXPECT_EQ(x->drainqelem->q_set, 1);
    object_post(a, "c");

    view.onfirstbatch.push_back([] { object_poststring(nullptr, 0, 7, "during the drain"); });
    qelem_service(1000);
    EXPECT_EQ(x->clockpending, 0);
    EXPECT_EQ(x->drainqelem->q_set, 1);
    qelem_service(1000);
    EXPECT_EQ(rows_from(1),
              (std::vector<ShownRow>{
                  {"A", "b", 0, 1}, {"A", "c", 0, 2}, {"", "during the drain", 0, 3}}));
}

TEST_F(ConsoleTest, WhileTracingTheSystemQueueCarriesTheDrain) {
    msg_stack_setdebugging(true);
    object_post(a, "traced");
    msg_stack_setdebugging(false);
    EXPECT_EQ(x->drainqelem->q_set, 0);
    EXPECT_EQ(reinterpret_cast<t_sysqelem *>(x->sysqelem)->s_set, 1);
    object_method(x->sysqelem, gensym("unset"));
    drain();
    EXPECT_EQ(jvekwindow_rowcount(x), 1);
}

TEST_F(ConsoleTest, AListenerTakesThePostsInPlaceOfTheConsole) {
    {
        ConsoleCapture capture;
        object_poststring(a, 2, 3, "heard");
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].object, a);
        EXPECT_EQ(capture.lines()[0].kind, 2);
        EXPECT_EQ(capture.lines()[0].flags, 3);
        EXPECT_EQ(capture.lines()[0].text, "heard");
    }
    EXPECT_EQ(postring_count(&x->ring), 0);
    object_post(a, "shown");
    EXPECT_EQ(postring_count(&x->ring), 1);
}

// A listener that posts: its own post goes to standard error instead of waiting for the lock
// the listener is called under, and the listener hears only the post it was given.
struct PostingListener {
    std::vector<std::string> heard;

    static void hear(void *arg, t_object *, t_atom_long, t_atom_long, const char *text) {
        static_cast<PostingListener *>(arg)->heard.emplace_back(text);
        object_poststring(nullptr, 1, 7, "said by the listener\n");
    }
};

TEST_F(ConsoleTest, AListenerThatPostsIsNotCalledAgainAndDoesNotWaitForItself) {
    PostingListener listener;
    tools_setpostlistener(PostingListener::hear, &listener);
    object_poststring(a, 0, 7, "heard");
    std::thread([this] { object_poststring(b, 0, 7, "from a thread"); }).join();
    tools_setpostlistener(nullptr, nullptr);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"heard", "from a thread"}));
    EXPECT_EQ(postring_count(&x->ring), 0);
}

} // namespace
