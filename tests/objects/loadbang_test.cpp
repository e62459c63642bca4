// load notification tests: the loadbang queue's order and its guards, and the load, close and free
// notifier objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/loadbang.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_application.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

// Fake patchers write the messages they get into one shared journal, so a test can compare the
// exact sequence of calls with a list of texts. The queue's links live inside the patchers
// themselves, so a patcher has to leave the queue before its memory is freed. The fixture empties
// the queue and the journal before a test runs. The last two tests leave the queue alone: they
// make notifier objects, listen to them with a Recorder and count the bangs that come out.
Texts &journal() {
    static Texts texts;
    return texts;
}

// A patcher as the queue sees it: a link and the two messages a dequeue sends. Its loadbang may
// act on the queue once.
struct t_queued {
    // Must stay the first field: t_object and t_queued pointers to the same patcher are cast into
    // each other.
    t_object ob;
    t_object *next;
    const char *name;
    // queued_new sets nothing but the name, so this and next rely on object_alloc handing back
    // zeroed memory.
    void (*onloadbang)();
};

void *queued_getnext(t_queued *x) {
    return x->next;
}

void *queued_setnext(t_queued *x, t_object *next) {
    x->next = next;
    return nullptr;
}

void queued_loadbang(t_queued *x) {
    journal().push_back(std::string(x->name) + " loadbang");
    // The pointer is swapped for null before the call, so a second loadbang would not act again.
    // The journal line comes first, ahead of whatever the action causes.
    if (auto act = std::exchange(x->onloadbang, nullptr)) act();
}

void queued_clean(t_queued *x) {
    journal().push_back(std::string(x->name) + " clean");
}

t_object *queued_new(const char *name) {
    // The static initialiser runs on the first call alone; later patchers share the one registered
    // class.
    static t_class *c = [] {
        t_class *k = class_new("objtest_queued", nullptr, nullptr, sizeof(t_queued), nullptr, 0);
        class_addmethod(k, as_method(queued_getnext), "getnextloadbang", ATOM_CCALL, 0);
        class_addmethod(k, as_method(queued_setnext), "setnextloadbang", ATOM_CCALL, 0);
        class_addmethod(k, as_method(queued_loadbang), "loadbang", 0);
        class_addmethod(k, as_method(queued_clean), "clean", 0);
        return k;
    }();
    auto *x = static_cast<t_queued *>(object_alloc(c));
    x->name = name;
    return &x->ob;
}

// Valid just for objects made by queued_new, since the cast is unchecked. The action is a plain
// function pointer, so it cannot capture anything.
void set_onloadbang(t_object *x, void (*act)()) {
    reinterpret_cast<t_queued *>(x)->onloadbang = act;
}

// Each test starts with an empty queue.
class LoadbangQueue : public ::testing::Test {
  protected:
    LoadbangQueue() {
        loadbang_clearqueue();
        journal().clear();
    }
    ~LoadbangQueue() override { loadbang_clearqueue(); }
};

// The held-keys hook takes no arguments, so a test passes its answer through this global.
bool g_held = false;

bool held() {
    return g_held;
}

} // namespace

TEST_F(LoadbangQueue, PatchersAreLoadbangedInTheOrderTheyWereQueued) {
    t_object *a = queued_new("A");
    t_object *b = queued_new("B");
    t_object *c = queued_new("C");
    for (t_object *p : {a, b, c})
        loadbang_queueobject(p);
    // The head is the patcher queued last, while the dequeue starts from the one queued first.
    EXPECT_EQ(loadbang_queuehead(), c);
    loadbang_dequeue();
    // A patcher gets its clean before the next one gets its loadbang.
    EXPECT_EQ(journal(),
              (Texts{"A loadbang", "A clean", "B loadbang", "B clean", "C loadbang", "C clean"}));
    EXPECT_EQ(loadbang_queuehead(), nullptr);
    for (t_object *p : {a, b, c})
        object_free(p);
}

// Queued twice, a patcher would link the chain into a loop.
TEST_F(LoadbangQueue, PatcherQueuedTwiceIsLoadbangedOnce) {
    t_object *a = queued_new("A");
    t_object *b = queued_new("B");
    loadbang_queueobject(a);
    loadbang_queueobject(b);
    loadbang_queueobject(a);
    loadbang_queueobject(b);
    loadbang_dequeue();
    EXPECT_EQ(journal(), (Texts{"A loadbang", "A clean", "B loadbang", "B clean"}));
    object_free(a);
    object_free(b);
}

TEST_F(LoadbangQueue, RemovingAPatcherUnlinksOnlyIt) {
    // With A, B and C queued in turn, C is the head, B the middle and A the far end, so the first
    // three rows unlink at each kind of place. The last row expects all three to load.
    const struct {
        const char *removed;
        Texts loaded;
    } cases[] = {{"A", {"B", "C"}}, {"B", {"A", "C"}}, {"C", {"A", "B"}}, {"", {"A", "B", "C"}}};
    for (const auto &c : cases) {
        // The fixture clears the journal once a test, not once a row.
        journal().clear();
        t_object *patchers[] = {queued_new("A"), queued_new("B"), queued_new("C")};
        t_object *stranger = queued_new("");
        for (t_object *p : patchers)
            loadbang_queueobject(p);
        for (t_object *p : patchers)
            if (std::string(reinterpret_cast<t_queued *>(p)->name) == c.removed)
                loadbang_removepatcher(p);
        // This one was never queued; removing it must leave the chain as it is.
        loadbang_removepatcher(stranger);
        loadbang_dequeue();
        Texts loaded;
        // Keeps the loadbang lines and cuts them to the name: "A loadbang" gives "A". This works
        // because the queued names are one letter long.
        for (const std::string &line : journal())
            if (line.ends_with(" loadbang")) loaded.push_back(line.substr(0, 1));
        EXPECT_EQ(loaded, c.loaded) << c.removed;
        for (t_object *p : patchers)
            object_free(p);
        object_free(stranger);
    }
}

namespace {

// Globals, because the lambda that uses them must convert to a plain function pointer and so
// cannot capture.
t_object *g_victim = nullptr;
t_object *g_late = nullptr;

} // namespace

// While the queue runs: clearing it does nothing, a patcher freed leaves the run, and one queued
// waits for the next run.
TEST_F(LoadbangQueue, ChangesDuringADequeue) {
    t_object *a = queued_new("A");
    t_object *b = queued_new("B");
    t_object *c = queued_new("C");
    g_victim = b;
    g_late = queued_new("D");
    set_onloadbang(a, [] {
        EXPECT_TRUE(loadbang_dequeuerunning());
        // If this took effect in mid-run, C would never be loadbanged.
        loadbang_clearqueue();
        // Unlinked before it is freed, or the run would go on to a patcher that no longer exists.
        loadbang_removepatcher(g_victim);
        object_free(g_victim);
        loadbang_queueobject(g_late);
    });
    for (t_object *p : {a, b, c})
        loadbang_queueobject(p);
    loadbang_dequeue();
    EXPECT_FALSE(loadbang_dequeuerunning());
    EXPECT_EQ(journal(), (Texts{"A loadbang", "A clean", "C loadbang", "C clean"}));
    // D was queued during the run, so it is left as the head for the next dequeue.
    EXPECT_EQ(loadbang_queuehead(), g_late);
    journal().clear();
    loadbang_dequeue();
    EXPECT_EQ(journal(), (Texts{"D loadbang", "D clean"}));
    // B is left out: A's action has already freed it.
    for (t_object *p : {a, c, g_late})
        object_free(p);
}

TEST(LoadNotifiers, LoadbangIsQuietWhileCtrlAndShiftAreHeldUnlessThatIsDisabled) {
    // Held keys silence the loadbang message while nodisable is 0, so row two expects no bang and
    // row three, with nodisable 1, expects one. The bang and dblclick rows sound with the keys
    // held.
    const struct {
        bool held;
        t_atom_long nodisable;
        const char *message;
        size_t bangs;
    } cases[] = {{false, 0, "loadbang", 1},
                 {true, 0, "loadbang", 0},
                 {true, 1, "loadbang", 1},
                 {true, 0, "bang", 1},
                 {true, 0, "dblclick", 1}};
    // The setting outlives the test, so it is put back at the end.
    t_atom_long saved = noloadbangdisable_get();
    loadbang_setheldkeys(held);
    for (const auto &c : cases) {
        t_object *x = make("loadbang");
        ASSERT_NE(x, nullptr);
        Recorder rec;
        rec.listen(x);
        g_held = c.held;
        noloadbangdisable_set(c.nodisable);
        if (std::string(c.message) == "dblclick")
            object_method(x, gensym("dblclick"));
        else
            send_parsed(x, c.message);
        EXPECT_EQ(rec.heard().size(), c.bangs) << c.message << " " << c.held;
        object_free(x);
    }
    // Takes held() out again, so later tests do not depend on g_held.
    loadbang_setheldkeys(nullptr);
    noloadbangdisable_set(saved);
}

TEST(LoadNotifiers, CloseAndFreeNotifiersBangOnTheirCalls) {
    t_object *close = make("closebang");
    t_object *free = make("freebang");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(free, nullptr);
    Recorder closed, freed;
    closed.listen(close);
    freed.listen(free);
    send_parsed(close, "closebang");
    send_parsed(close, "bang");
    object_method(free, gensym("freebang"));
    {
        ConsoleCapture capture;
        send_parsed(free, "freebang"); // callable only directly
    }
    EXPECT_EQ(closed.heard(), (Texts{"bang", "bang"}));
    // One bang from two attempts: the direct method call works, and the same name sent as a typed
    // message gives none.
    EXPECT_EQ(freed.heard(), Texts{"bang"});
    EXPECT_EQ(object_class(close)->c_noinlet, 1);
    object_free(close);
    object_free(free);
}
