// console posting tests: kinds and flags, the formatting buffer's limits, error counting and
// relaying, mirroring, the debugger output and obtrusive errors.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/core/post_internal.h"
#include "runtime/host/nativecall.h"
#include "objects/errorbroadcast.h"
#include "tests/doubles/patcher_notices.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// One value serves every kind: a post, an error, a warning and a bug line are all expected to
// carry these same flags.
constexpr int LINE_FLAGS = 7;

// The class is made and registered once, in the static's initializer on the first call; each call
// then allocates a fresh bare object with no methods, which the caller must release with
// object_free.
t_object *post_testobject() {
    static t_class *c = [] {
        t_class *k = class_new("posttest_object", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// Hears the errors relayed while it lives, as the texts of the messages "error" it gets.
class ErrorListener {
  public:
    ErrorListener() : x_(static_cast<t_object *>(object_alloc(listener_class()))) {
        // The list is shared by all listeners and outlives them, so it is emptied before
        // subscribing; a second listener created while one is alive would wipe what the first had
        // heard.
        heard().clear();
        error_subscribe(x_);
    }
    ~ErrorListener() {
        // Unsubscribing comes before the free, so that no error can be relayed to an object
        // already gone.
        error_unsubscribe(x_);
        object_free(x_);
    }
    // Static because hear receives only the runtime object and has no way back to the
    // ErrorListener that owns it.
    static std::vector<std::string> &heard() {
        static std::vector<std::string> texts;
        return texts;
    }

  private:
    // Joins the selector and the arguments with a space, giving for instance "error plain". The
    // text starts null with size 0, so atom_gettext allocates it; it is copied into the list
    // before being freed here.
    static void *hear(t_object *, t_symbol *s, t_atom_long argc, t_atom *argv) {
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(argc, argv, &size, &text, ATOM_GETTEXT_SYM_RAW);
        heard().push_back(std::string(s->s_name) + " " + (text ? text : ""));
        sysmem_freeptr(text);
        return nullptr;
    }
    static t_class *listener_class() {
        static t_class *c = [] {
            t_class *k =
                class_new("posttest_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_addmethod(k, as_method(hear), "error", ATOM_LISTARGS, 0);
            return k;
        }();
        return c;
    }
    t_object *x_;
};

// Restores the runtime's flags that a test changes.
class PostTest : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends a test early, so neither switch leaks into the next test.
    void TearDown() override {
        post_setmirrortoconsole(0);
        runtime_setdebugging(0);
    }
};

TEST_F(PostTest, EveryCallPostsItsKindAsACompleteLine) {
    t_object *x = post_testobject();
    ConsoleCapture capture;
    object_post(x, "p %d", 1);
    object_error(x, "e %d", 2);
    object_warn(x, "w %d", 3);
    object_bug(x, "b %d", 4);
    post("P %s", "5");
    error("E %s", "6");
    postwarning("W %s", "7");
    postbug("B %s", "8");
    // Rows are matched to lines by index, so they must stay in the order of the calls above. Kinds
    // run 0 post, 1 error, 2 warning, 3 bug, and the calls that take no object report a null one.
    struct Expected {
        t_object *object;
        int kind;
        const char *text;
    } expected[] = {{x, 0, "p 1"},       {x, 1, "e 2"},       {x, 2, "w 3"},
                    {x, 3, "b 4"},       {nullptr, 0, "P 5"}, {nullptr, 1, "E 6"},
                    {nullptr, 2, "W 7"}, {nullptr, 3, "B 8"}};
    std::vector<PostedLine> lines = capture.lines();
    // Stops here on a wrong count, since the loop would otherwise index past the end of the table.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].object, expected[i].object) << i;
        EXPECT_EQ(lines[i].kind, expected[i].kind) << i;
        EXPECT_EQ(lines[i].flags, LINE_FLAGS) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
    EXPECT_EQ(capture.debugOutput(), "");
    object_free(x);
}

TEST_F(PostTest, LongTextsAreCutAtTheBufferEnd) {
    // posted is how many leading characters must survive. 2048 characters arrive whole, but one
    // more costs two: 2049 leaves 2047, and so does 5000. postbug differs, keeping 2048 of 2049.
    // The lambdas capture nothing, so they convert to plain function pointers and give the
    // variadic calls one signature.
    struct Case {
        void (*poster)(const char *);
        size_t length, posted;
    } cases[] = {
        {[](const char *t) { post("%s", t); }, 2048, 2048},
        {[](const char *t) { post("%s", t); }, 2049, 2047},
        {[](const char *t) { post("%s", t); }, 5000, 2047},
        {[](const char *t) { object_error(nullptr, "%s", t); }, 2049, 2047},
        {[](const char *t) { postwarning("%s", t); }, 2049, 2047},
        {[](const char *t) { postbug("%s", t); }, 2048, 2048},
        {[](const char *t) { postbug("%s", t); }, 2049, 2048},
    };
    for (const Case &c : cases) {
        std::string text(c.length, 'a');
        // A distinct last character tells a whole text from a cut one: only the 2048 cases may end
        // in 'z'.
        text.back() = 'z';
        ConsoleCapture capture;
        c.poster(text.c_str());
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].text, text.substr(0, c.posted)) << c.length;
    }
}

TEST_F(PostTest, FinishedTextIsNeverFormattedAgain) {
    ConsoleCapture capture;
    // The arguments hold conversions themselves; a second formatting pass would read arguments
    // that do not exist, and %n would even write through one.
    post("%s", "100%d %s %n");
    error("%s", "50%");
    poststring("%x%x%x");
    EXPECT_TRUE(capture.posted("100%d %s %n"));
    EXPECT_TRUE(capture.posted("50%"));
    EXPECT_TRUE(capture.posted("%x%x%x"));
}

TEST_F(PostTest, ErrorsAreCountedAndRelayed) {
    t_object *x = post_testobject();
    ConsoleCapture capture;
    ErrorListener listener;
    // Starting from 10, the two errors make 12; the warning is neither counted nor relayed.
    errorcount_set(10);
    object_error(x, "broken %s", "thing");
    error("plain");
    object_warn(x, "not an error");
    EXPECT_EQ(errorcount_get(), 12);
    // An error with an object is relayed with its class name in front, one without as the bare
    // text.
    EXPECT_EQ(ErrorListener::heard(),
              (std::vector<std::string>{"error posttest_object: broken thing", "error plain"}));
    // The result is 0 although the count stood at 12, so it is not the previous count.
    EXPECT_EQ(errorcount_set(0), 0);
    EXPECT_EQ(errorcount_get(), 0);
    object_free(x);
}

TEST_F(PostTest, MirrorCopiesPostAndErrorToTheDebuggerOutput) {
    ConsoleCapture capture;
    // The count carries over between tests, so only its growth is compared.
    t_atom_long errors = errorcount_get();
    post_setmirrortoconsole(1);
    EXPECT_TRUE(post_getmirrortoconsole());
    error("bad %d", 7);
    post("note");
    postwarning("not mirrored");
    postbug("not mirrored");
    object_post(nullptr, "not mirrored");
    // Each mirrored text gains a newline, and only error and post are mirrored; warnings, bugs and
    // object_post stay out.
    EXPECT_EQ(capture.debugOutput(), "bad 7\nnote\n");
    EXPECT_EQ(errorcount_get(), errors + 1);
    post_setmirrortoconsole(0);
    capture.clear();
    error("quiet");
    EXPECT_EQ(capture.debugOutput(), "");
}

TEST_F(PostTest, CpostWritesOnlyTheDebuggerOutput) {
    ConsoleCapture capture;
    // No newline is added here, so two calls can build one line.
    cpost("fault %d", 3);
    cpost(" and more\n");
    EXPECT_EQ(capture.debugOutput(), "fault 3 and more\n");
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PostTest, ObtrusiveErrorOutsideAPatcherIsAnError) {
    t_object *x = post_testobject();
    ConsoleCapture capture;
    ErrorListener listener;
    // The record outlasts a test, so it is cleared for the zero count below to mean anything.
    patcher_obtrusivereset();
    t_atom_long errors = errorcount_get();
    // Neither this object, which has nothing stored under "#P" or "#B", nor a null one leads to a
    // patcher, so both fall back to an ordinary error: posted, counted and relayed.
    object_error_obtrusive(x, "lost %d", 1);
    object_error_obtrusive(nullptr, "lost %d", 2);
    std::vector<PostedLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].object, x);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].text, "lost 1");
    EXPECT_EQ(lines[1].text, "lost 2");
    EXPECT_EQ(errorcount_get(), errors + 2);
    EXPECT_EQ(ErrorListener::heard().size(), 2u);
    EXPECT_EQ(patcher_obtrusiverecord().count, 0);
    object_free(x);
}

TEST_F(PostTest, ObtrusiveErrorInAPatcherGoesToThePatcher) {
    t_object *patcher = post_testobject();
    t_object *direct = post_testobject();
    t_object *box = post_testobject();
    t_object *boxed = post_testobject();
    // Two routes to the patcher: direct holds it under "#P" itself, while boxed holds only its box
    // under "#B", and the box holds the patcher.
    ASSERT_EQ(object_obex_store(direct, gensym("#P"), patcher), 0);
    ASSERT_EQ(object_obex_store(box, gensym("#P"), patcher), 0);
    ASSERT_EQ(object_obex_store(boxed, gensym("#B"), box), 0);
    for (t_object *x : {direct, boxed}) {
        ConsoleCapture capture;
        patcher_obtrusivereset();
        t_atom_long errors = errorcount_get();
        object_error_obtrusive(x, "at the box %s", "here");
        PatcherObtrusiveRecord r = patcher_obtrusiverecord();
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.lastpatcher, patcher);
        // For boxed this is the object that raised the error, not the box the patcher was found
        // through.
        EXPECT_EQ(r.lastobject, x);
        EXPECT_EQ(r.lasttext, "at the box here");
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_EQ(errorcount_get(), errors);
    }
    // Objects go before the ones they refer to: boxed before box, and the patcher last.
    for (t_object *x : {boxed, box, direct, patcher})
        object_free(x);
}

TEST_F(PostTest, SmallerCalls) {
    ConsoleCapture capture;
    t_atom a;
    atom_setlong(&a, 42);
    postatom(&a);
    postatom(nullptr);
    xsetpost();
    post_displayrecent();
    poststring(nullptr);
    vekwindow_show();
    std::vector<PostedLine> lines = capture.lines();
    // Six calls leave four lines: xsetpost and vekwindow_show post nothing, a null atom posts a
    // newline, and a null string posts an empty line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "42");
    EXPECT_EQ(lines[1].text, "\n");
    EXPECT_EQ(lines[2].kind, 3);
    EXPECT_EQ(lines[2].text, "post_displayrecent: deprecated and no longer supported");
    EXPECT_EQ(lines[3].text, "");
}

TEST_F(PostTest, DebuggingSwitch) {
    // Any value but 0 should read as on, hence 5 rather than 1.
    runtime_setdebugging(5);
    EXPECT_TRUE(runtime_debugging());
    runtime_setdebugging(0);
    EXPECT_FALSE(runtime_debugging());
}

TEST_F(PostTest, PostingFromSeveralThreadsKeepsEveryLine) {
    ConsoleCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++)
                post("thread %d line %d", t, i);
        });
    for (std::thread &t : threads)
        t.join();
    // Counted only after the joins, when all 4 × 200 posts have returned.
    EXPECT_EQ(capture.lines().size(), 800u);
    EXPECT_TRUE(capture.posted("thread 3 line 199"));
}

} // namespace
