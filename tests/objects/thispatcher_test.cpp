// thispatcher and table access tests: messages reach the patcher on the main thread (some only
// after the current message), answers come back through the thispatcher's outlets, the window
// lines are saved, and tables are found only as "tabledata" objects.
#include <gtest/gtest.h>

#include "objects/creators.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "tests/objects/objects_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;

// A patcher stand-in that records the messages it gets and answers "ask" through the outlet of
// the thispatcher passing the message.
struct FakePatcher {
    // The object header comes first so the pointer serves as a t_object. The log belongs to the
    // fixture and must be set before any message arrives, as the methods use it unchecked.
    t_object ob;
    Log *log;
};

// Records the selector and the number of arguments, not their values: "other" with 1 and 2 becomes
// "other 2".
void *fake_anything(FakePatcher *x, t_symbol *s, t_ptr_int argc, t_atom *) {
    x->log->push_back(std::string(s->s_name) + " " + std::to_string(argc));
    return nullptr;
}

// Each symbol is bound to the address of an outlet variable, not to an outlet. Both levels need a
// check: the symbol may be unbound, and the variable is null while no thispatcher is passing a
// message.
void *fake_ask(FakePatcher *x) {
    x->log->push_back("ask");
    auto *held = reinterpret_cast<t_outlet **>(gensym("g_thispatcher_out")->s_thing);
    auto *held2 = reinterpret_cast<t_outlet **>(gensym("g_thispatcher_out2")->s_thing);
    if (held && *held) outlet_int(*held, 1);
    if (held2 && *held2) outlet_int(*held2, 2);
    return nullptr;
}

// Adds one line to the saved text, starting with the symbol it is given: with "#Q" that is "#Q
// window 10 20;".
void *fake_savewindow(FakePatcher *, t_binbuf *b, t_symbol *to) {
    binbuf_vinsert(b, "ssll", to, gensym("window"), static_cast<t_atom_long>(10),
                   static_cast<t_atom_long>(20));
    return nullptr;
}

// Builds both classes on the first call and keeps them. The one without "anything" has no
// catch-all, so an unknown selector fails on it instead of being logged.
t_class *fake_class(bool withanything) {
    auto make = [](const char *name, bool anything) {
        t_class *c = class_new(name, nullptr, nullptr, sizeof(FakePatcher), nullptr, 0);
        class_addmethod(c, as_method(fake_ask), "ask", 0);
        class_addmethod(c, as_method(fake_savewindow), "savewindow", ATOM_CCALL, 0);
        if (anything) class_addmethod(c, as_method(fake_anything), "anything", ATOM_LISTARGS, 0);
        return c;
    };
    static t_class *with = make("thispatchertest_patcher", true);
    static t_class *without = make("thispatchertest_plain", false);
    return withanything ? with : without;
}

// Repeats until nothing waits, so work that is queued while other work runs is done as well.
void run_queue() {
    while (qelem_countwaiting(1 << 20) > 0)
        sched_dequeue();
}

class ThispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override { run_queue(); }
    void TearDown() override {
        // Deferred messages still have the patcher as their target, so they must run before it is
        // freed.
        run_queue();
        if (patcher_) object_free(patcher_);
    }
    // A thispatcher made in a fake patcher.
    t_object *make(bool withanything = true) {
        // Meant for one call per test, because patcher_ holds a single patcher for TearDown to
        // free. "#P" is bound just while the thispatcher is created, which is when it learns its
        // patcher.
        patcher_ = static_cast<FakePatcher *>(object_alloc(fake_class(withanything)));
        patcher_->log = &log_;
        BindingScope scope(gensym("#P"), &patcher_->ob);
        return static_cast<t_object *>(thispatcher_new(gensym("thispatcher"), 0, nullptr));
    }

    FakePatcher *patcher_ = nullptr;
    Log log_;
};

TEST_F(ThispatcherTest, AnswersComeOutOfItsOwnOutletsWhileItsMessageRuns) {
    Probe tp(make());
    tp.send(0, "ask");
    EXPECT_EQ(log_, Log{"ask"});
    EXPECT_EQ(tp.take(), (Log{"o0 int 1", "o1 int 2"}));
    // Outside its message the outlets are nobody's.
    EXPECT_EQ(*reinterpret_cast<t_outlet **>(gensym("g_thispatcher_out")->s_thing), nullptr);
    EXPECT_EQ(*reinterpret_cast<t_outlet **>(gensym("g_thispatcher_out2")->s_thing), nullptr);
    tp.send(0, "other", {along(1), along(2)});
    EXPECT_EQ(log_, (Log{"ask", "other 2"}));
}

// "front" is sent last but logged first, as it goes through at once while the other three wait in
// the queue. Once the queue runs, those three arrive in the order they were sent.
TEST_F(ThispatcherTest, ClosingAndReplacingWaitForTheCurrentMessageToFinish) {
    Probe tp(make());
    for (const char *s : {"wclose", "replace", "patcher"})
        tp.send(0, s);
    tp.send(0, "front");
    EXPECT_EQ(log_, Log{"front 0"});
    run_queue();
    EXPECT_EQ(log_, (Log{"front 0", "wclose 0", "replace 0", "patcher 0"}));
}

TEST_F(ThispatcherTest, WindowMessagesWaitUnlessItReadsTheWindowLines) {
    Probe tp(make());
    tp.send(0, "window", {asym("flags")});
    EXPECT_EQ(log_, Log{"window 1"}); // bound to "#Q": at once
    // After "end" the object no longer holds "#Q", so the same message is now queued and the log
    // stays at one entry until run_queue.
    tp.send(0, "end");
    tp.send(0, "window", {asym("flags")});
    EXPECT_EQ(log_, Log{"window 1"});
    run_queue();
    EXPECT_EQ(log_, (Log{"window 1", "window 1"}));
}

TEST_F(ThispatcherTest, AMessageThePatcherLacksIsReportedAndAnswersNothing) {
    Probe tp(make(false));
    ConsoleCapture capture;
    tp.send(0, "nosuchmessage", {along(1)});
    EXPECT_TRUE(capture.postedContaining("doesn't understand \"nosuchmessage\""));
    EXPECT_EQ(tp.take(), Log{});
    EXPECT_TRUE(log_.empty());
}

TEST_F(ThispatcherTest, WithoutAPatcherAMessageIsReported) {
    // Hides any patcher that might be bound to "#P", so the object is made without one.
    BindingScope none(gensym("#P"), nullptr);
    Probe tp(thispatcher_new(gensym("thispatcher"), 0, nullptr));
    ConsoleCapture capture;
    tp.send(0, "front");
    EXPECT_TRUE(capture.posted("front: not in a patcher"));
}

// The patcher's own answer to "window getsize" without a view comes out of the left outlet.
TEST_F(ThispatcherTest, APatcherAnswersThroughTheLeftOutlet) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_object *made = nullptr;
    {
        // The binding ends with this block; afterwards the object has to rely on the patcher it
        // found at creation.
        BindingScope scope(gensym("#P"), patcher);
        made = static_cast<t_object *>(thispatcher_new(gensym("thispatcher"), 0, nullptr));
    }
    {
        // The inner block ends the probe before the patcher is freed below.
        Probe tp(made);
        tp.send(0, "window", {asym("getsize")});
        Log log = tp.take();
        ASSERT_EQ(log.size(), 1u);
        // Compares just the start of the answer, since the numbers that follow are the window's
        // own.
        EXPECT_EQ(log[0].rfind("o0 window size ", 0), 0u) << log[0];
    }
    object_free(patcher);
}

// Scripting and file messages the patcher does not take as messages are reported clearly.
TEST_F(ThispatcherTest, MessagesThePatcherDoesNotTakeAreReported) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_object *made = nullptr;
    {
        BindingScope scope(gensym("#P"), patcher);
        made = static_cast<t_object *>(thispatcher_new(gensym("thispatcher"), 0, nullptr));
    }
    {
        Probe tp(made);
        // Two kinds of refusal: selectors the patcher does not know, and "write" and "writeas",
        // which it knows but does not accept as messages.
        const std::pair<const char *, const char *> cases[] = {
            {"frobnicate", "doesn't understand \"frobnicate\""},
            {"nosuchmessage", "doesn't understand \"nosuchmessage\""},
            {"write", "write: the patcher takes this only from code, not as a message"},
            {"writeas", "writeas: the patcher takes this only from code, not as a message"},
        };
        for (const auto &[selector, text] : cases) {
            ConsoleCapture capture;
            tp.send(0, selector, {asym("newobject")});
            // Some messages are passed on from the queue, so it is run while the capture is still
            // open. Exactly one line is expected per message, whichever way it went.
            run_queue();
            EXPECT_EQ(capture.texts(), Log{text}) << selector;
        }
        EXPECT_EQ(tp.take(), Log{});
    }
    object_free(patcher);
}

TEST_F(ThispatcherTest, SavingWritesTheWindowLinesBetweenCreationAndEnd) {
    Probe tp(make());
    EXPECT_EQ(saved_text(tp.object()), "#N thispatcher;\r\n#Q end;\r\n");
    // The message is both passed to the patcher's window line on saving and kept as a line of its
    // own, so two lines appear between creation and end.
    tp.send(0, "savewindow", {along(1)});
    EXPECT_EQ(saved_text(tp.object()),
              "#N thispatcher;\r\n#Q window 10 20;\r\n#Q savewindow 1;\r\n#Q end;\r\n");
}

// "#Q" follows the latest object created. An "end" sent to an older one must not take the name
// away from the newer, and freeing the newer clears the name without handing it back to the older.
TEST_F(ThispatcherTest, QNamesTheNewestUntilItsEndOrItsFreeing) {
    t_object *first = make();
    EXPECT_EQ(gensym("#Q")->s_thing, first);
    auto *second = static_cast<t_object *>(thispatcher_new(gensym("thispatcher"), 0, nullptr));
    EXPECT_EQ(gensym("#Q")->s_thing, second);
    typedmess(first, gensym("end"), 0, nullptr); // not the one bound: stays
    EXPECT_EQ(gensym("#Q")->s_thing, second);
    object_free(second);
    EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
    object_free(first);
}

// A table's data object as the plug-in provides it: its values and their count.
struct FakeTable {
    // The handle is a pointer to the values, and object_alloc does not set it up; the test points
    // it at the array before the table is asked for.
    t_object ob;
    t_atom_long values[3];
    t_atom_long *handle;
};

// Gives out the address of the handle, so a caller reads the third value as (*hp)[2].
void *table_handle(FakeTable *x, t_atom_long ***hp) {
    *hp = &x->handle;
    return nullptr;
}

void *table_size(FakeTable *, t_atom_long *sp) {
    *sp = 3;
    return nullptr;
}

int g_modified = 0;

// Counts just "modified", so other notifications the client receives do not disturb the result.
void *client_notify(t_object *, t_symbol *, t_symbol *msg, void *, void *) {
    if (msg == gensym("modified")) ++g_modified;
    return nullptr;
}

TEST(TableTest, OnlyATabledataObjectAnswers) {
    // The lookup goes by this class name, so it has to be spelled exactly "tabledata".
    static t_class *data = [] {
        t_class *c = class_new("tabledata", nullptr, nullptr, sizeof(FakeTable), nullptr, 0);
        class_addmethod(c, as_method(table_handle), "gettabhandle", ATOM_CCALL, 0);
        class_addmethod(c, as_method(table_size), "getsize", ATOM_CCALL, 0);
        return c;
    }();
    static t_class *client = [] {
        t_class *c = class_new("tabletest_client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(client_notify), "notify", ATOM_CCALL, 0);
        return c;
    }();
    g_modified = 0;
    t_symbol *name = gensym("tabletest_name");
    // Marker values that no successful lookup would give; they are compared, not dereferenced, and
    // show that a failed table_get leaves both results untouched.
    t_atom_long **hp = reinterpret_cast<t_atom_long **>(0x1);
    t_atom_long size = -7;
    EXPECT_EQ(table_get(name, &hp, &size), -1); // bound to nothing
    EXPECT_EQ(table_dirty(name), -1);
    t_object *other = static_cast<t_object *>(object_alloc(client));
    name->s_thing = other; // another class
    EXPECT_EQ(table_get(name, &hp, &size), -1);
    EXPECT_EQ(table_dirty(name), -1);
    EXPECT_EQ(hp, reinterpret_cast<t_atom_long **>(0x1));
    EXPECT_EQ(size, -7);

    auto *table = static_cast<FakeTable *>(object_alloc(data));
    table->handle = table->values;
    table->values[2] = 42;
    name->s_thing = &table->ob;
    EXPECT_EQ(table_get(name, &hp, &size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ((*hp)[2], 42);
    // The table is registered before the client attaches to it, so that the notification sent by
    // table_dirty has a listener to reach.
    object_register(gensym("nobox"), nullptr, table);
    object_attach_byptr(other, table);
    EXPECT_EQ(table_dirty(name), 0);
    EXPECT_EQ(g_modified, 1);
    // Undone in this order so that nothing is left pointing at the table when it is freed: first
    // the attachment, then the name's binding.
    object_detach_byptr(other, table);
    name->s_thing = nullptr;
    object_free(table);
    object_free(other);
}

} // namespace
