// watchpoint tests: a cord's "wiretap_info" makes and removes a watchpoint on its connection in a
// real patcher; ids, the last message, count and history, the flags on the connection, tracing
// and overdrive while any watchpoint exists.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/msgstack.h"
#include "runtime/host/overdrive.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tools/tapcontroller.h"
#include "tools/wiretap.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box with one inlet (itself) and one outlet that takes any message.
struct Node {
    // The box comes first, so a pointer to a Node and one to its t_jbox can be cast into each
    // other.
    t_jbox b;
    t_outlet *out;
};

t_class *g_node = nullptr;

void *node_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Node *>(object_alloc(g_node));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    // Called last, once the inlet object and the outlet are in place.
    jbox_ready(&x->b);
    return x;
}

void *node_free(Node *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *node_anything(Node *, t_symbol *, t_ptr_int, t_atom *) {
    return nullptr;
}

void init_node() {
    // Each test's SetUp comes through here, but the class may be made and registered only once in
    // the process.
    static std::once_flag once;
    std::call_once(once, [] {
        g_node =
            class_new("wtest_node", reinterpret_cast<method>(node_new),
                      reinterpret_cast<method>(node_free), sizeof(Node), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_node, 0);
        for (const char *s : {"anything", "bang", "list"})
            class_addmethod(g_node, reinterpret_cast<method>(node_anything), s, ATOM_LISTARGS, 0);
        class_addmethod(g_node, reinterpret_cast<method>(node_anything), "int", ATOM_LONG, 0);
        class_addmethod(g_node, reinterpret_cast<method>(node_anything), "float", ATOM_FLOAT, 0);
        class_register(S("box"), g_node);
    });
}

// A patcher with pairs of boxes, each pair joined by a cord from the first's outlet.
class WatchpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init_node();
        patcher = new_patcher();
    }
    void TearDown() override {
        // Freeing the patcher must also end the watchpoints a test left behind. Their count and
        // the tracing switch are global, so a leftover would reach the next test. That is why both
        // are checked here.
        object_free(patcher);
        EXPECT_EQ(wiretap_count(), 0);
        EXPECT_FALSE(msg_stack_debugging());
    }

    Node *node() {
        t_jbox *b = new_box(patcher, R"({"vekclass": "wtest_node"})");
        return reinterpret_cast<Node *>(b);
    }
    // A new cord from a new box to another; its boxes are stored in from and to.
    t_object *cord(Node **from = nullptr, Node **to = nullptr) {
        Node *a = node(), *b = node();
        if (from) *from = a;
        if (to) *to = b;
        return cordtest::cord(patcher, &a->b, 0, &b->b, 0);
    }
    // Writes the pair of id and flags. Id 0 with flags asks for the lowest free id, two zeros
    // remove the watchpoint, and on a cord that is already watched the flags are changed in place.
    static void watch(t_object *line, t_atom_long id, t_atom_long flags) {
        t_atom_long info[2] = {id, flags};
        object_attr_setlong_array(line, S("wiretap_info"), 2, info);
    }
    // Gives null when the cord has no watchpoint.
    static t_wiretap *tap(t_object *line) {
        return reinterpret_cast<t_wiretap *>(object_attr_getobj(line, S("wiretap")));
    }
    // Both buffers start as null with size 0, so the calls allocate them and this function frees
    // them. No message yet gives an empty text.
    static std::string lastmessage(t_wiretap *w) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(&w->ob, S("lastmessage"), &ac, &av);
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(ac, av, &size, &text, 0);
        std::string s = text ? text : "";
        sysmem_freeptr(text);
        sysmem_freeptr(av);
        return s;
    }
    static std::string historytext(t_history *h) {
        char *text = nullptr;
        t_atom_long size = 0;
        history_gettext(0, h, &size, &text);
        std::string s = text ? text : "";
        sysmem_freeptr(text);
        return s;
    }
    static std::string recent(t_history *h) {
        // One more than the maximum, for the terminator.
        char text[kHistoryRecentMax + 1];
        history_recenttext(h, text);
        return text;
    }

    t_jpatcher *patcher = nullptr;
};

TEST_F(WatchpointTest, ACordsWiretapInfoMakesAWatchpointAndTwoZerosRemoveIt) {
    Node *from = nullptr;
    t_object *line = cord(&from);
    ASSERT_NE(line, nullptr);
    watch(line, 7, 1);
    t_wiretap *w = tap(line);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_classname(w), S("wiretap"));
    EXPECT_EQ(w->id, 7);
    EXPECT_EQ(object_attr_getlong(&w->ob, S("flags")), 1);
    EXPECT_EQ(w->senderclass, S("wtest_node"));
    EXPECT_EQ(w->patchline, line);
    EXPECT_EQ(w->outlet, from->out);
    t_symbol *ns = nullptr, *name = nullptr;
    // The watchpoint is registered under a name in "nobox", and looking up that name has to lead
    // back to the same object.
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, w), VEK_ERR_NONE);
    EXPECT_EQ(ns, S("nobox"));
    EXPECT_EQ(object_findregistered(S("nobox"), name), w);
    EXPECT_TRUE(msg_stack_debugging());
    EXPECT_EQ(from->out->o_connections->d_flags, t_atom_ulong{DLL_FLAG_MONITORED});

    outlet_int(from->out, 5);
    EXPECT_EQ(w->count, 1);
    EXPECT_EQ(lastmessage(w), "5");

    // From here on w must not be used: the cord no longer has the watchpoint.
    watch(line, 0, 0);
    EXPECT_EQ(tap(line), nullptr);
    EXPECT_EQ(wiretap_count(), 0);
    EXPECT_FALSE(msg_stack_debugging());
    EXPECT_EQ(from->out->o_connections->d_flags, t_atom_ulong{0});
    outlet_int(from->out, 6); // nothing watches any more

    watch(line, 0, 3); // a breaking watchpoint leaves no break behind either
    watch(line, 0, 0);
    EXPECT_EQ(from->out->o_connections->d_flags, t_atom_ulong{0});
}

TEST_F(WatchpointTest, IdsAreTheLowestFreeUnlessAFreeOneIsAskedFor) {
    t_object *lines[6];
    for (t_object *&l : lines)
        l = cord();
    for (int i = 0; i < 3; ++i)
        watch(lines[i], 0, 1);
    EXPECT_EQ(tap(lines[0])->id, 1);
    EXPECT_EQ(tap(lines[1])->id, 2);
    EXPECT_EQ(tap(lines[2])->id, 3);
    watch(lines[1], 0, 0);
    watch(lines[3], 0, 1);
    EXPECT_EQ(tap(lines[3])->id, 2);
    watch(lines[4], 7, 1);
    EXPECT_EQ(tap(lines[4])->id, 7);
    // Ids 1, 2, 3 and 7 are in use, so the lowest free one is 4.
    watch(lines[5], 1001, 1); // out of range: not asked for
    EXPECT_EQ(tap(lines[5])->id, 4);
    std::vector<t_atom_long> listed;
    // Watchpoints are listed by id and not by age: they were made in the order 1, 3, 2, 7, 4.
    for (t_atom_long i = 0; i < wiretap_count(); ++i)
        listed.push_back(wiretap_getindex(i)->id);
    EXPECT_EQ(listed, (std::vector<t_atom_long>{1, 2, 3, 4, 7}));
    watch(lines[1], 3, 1); // taken: the lowest free instead
    EXPECT_EQ(tap(lines[1])->id, 5);
}

TEST_F(WatchpointTest, WithEveryIdTakenAWatchpointGetsIdZero) {
    Node *from = nullptr, *to = nullptr;
    t_object *line = cord(&from, &to);
    std::vector<t_object *> taps;
    // The bound is inclusive, which makes one more than there are ids. They get 1 up to
    // kWiretapIdMax, and the last one finds none free and gets 0.
    for (t_atom_long i = 0; i <= kWiretapIdMax; ++i)
        taps.push_back(
            wiretap_new(from->out, &from->b.b_ob, &to->b.b_ob, &to->b.b_ob, patcher, line, 0, 1));
    EXPECT_EQ(reinterpret_cast<t_wiretap *>(taps[kWiretapIdMax - 1])->id, kWiretapIdMax);
    EXPECT_EQ(reinterpret_cast<t_wiretap *>(taps.back())->id, 0);
    // These watchpoints were made directly, not through the cord's attribute, so the test clears
    // the mark on the connection and frees them itself.
    outlet_removemonitor(from->out, &to->b.b_ob, S("monitor"), 0);
    for (t_object *t : taps)
        object_free(t);
}

struct MessageCase {
    const char *what;
    void (*send)(t_outlet *o);
    const char *kept;
};

TEST_F(WatchpointTest, TheLastMessageIsKeptAsItsAtoms) {
    // A list that begins with a number is kept without its selector. One that begins with a symbol
    // keeps "list" in front, since "foo 1" alone would read as a message named foo.
    const MessageCase cases[] = {
        {"bang", [](t_outlet *o) { outlet_bang(o); }, "bang"},
        {"int", [](t_outlet *o) { outlet_int(o, 3); }, "3"},
        {"float", [](t_outlet *o) { outlet_float(o, 2.5); }, "2.5"},
        {"list of numbers",
         [](t_outlet *o) {
             t_atom a[3];
             atom_setlong(a, 1);
             atom_setfloat(a + 1, 2.5);
             atom_setlong(a + 2, 3);
             outlet_list(o, gensym("list"), 3, a);
         },
         "1 2.5 3"},
        {"list beginning with a symbol",
         [](t_outlet *o) {
             t_atom a[2];
             atom_setsym(a, gensym("foo"));
             atom_setlong(a + 1, 1);
             outlet_list(o, gensym("list"), 2, a);
         },
         "list foo 1"},
        {"any other message",
         [](t_outlet *o) {
             t_atom a;
             atom_setlong(&a, 4);
             outlet_anything(o, gensym("set"), 1, &a);
         },
         "set 4"},
    };
    Node *from = nullptr;
    t_object *line = cord(&from);
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    t_atom_long n = 0;
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.send(from->out);
        EXPECT_EQ(lastmessage(w), c.kept);
        // Each message adds one to the count, however many atoms it has.
        EXPECT_EQ(w->count, ++n);
    }
}

TEST_F(WatchpointTest, CountAndHistoryFollowTheMessagesUntilAReset) {
    Node *from = nullptr;
    t_object *line = cord(&from);
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    EXPECT_EQ(recent(w->history), "");
    for (t_atom_long i = 1; i <= 5; ++i)
        outlet_int(from->out, i);
    EXPECT_EQ(w->count, 5);
    EXPECT_EQ(historytext(w->history), "1 2 3 4 5");
    // The recent text leaves out the newest entry and goes back from there, so after 1 to 5 it
    // reads "4 3 2". For the same reason a single message after the reset still gives an empty
    // text.
    EXPECT_EQ(recent(w->history), "4 3 2");
    wiretap_resetall();
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(historytext(w->history), "");
    outlet_int(from->out, 9);
    EXPECT_EQ(recent(w->history), "");
    outlet_int(from->out, 10);
    EXPECT_EQ(recent(w->history), "9");
}

TEST(History, KeepsTheNewest2048AtomsOldestFirst) {
    // This test has no fixture, so it sets up the class itself.
    wiretap_initclass();
    t_history *h = history_new(0);
    ASSERT_EQ(h->capacity, 2048);
    std::vector<t_atom> atoms(2050);
    for (t_atom_long i = 0; i < 2050; ++i)
        atom_setlong(&atoms[i], i + 1);
    // 2000 and then 50 atoms go two over the capacity of 2048. The second call therefore has to
    // overwrite the oldest two, 1 and 2, and the text begins with 3.
    history_add(h, 2000, atoms.data());
    history_add(h, 50, atoms.data() + 2000);
    EXPECT_EQ(h->count, 2048);
    char *text = nullptr;
    t_atom_long size = 0;
    ASSERT_EQ(history_gettext(0, h, &size, &text), VEK_ERR_NONE);
    std::string expected;
    for (int i = 3; i <= 2050; ++i)
        expected += (i > 3 ? " " : "") + std::to_string(i);
    EXPECT_EQ(std::string(text), expected);
    sysmem_freeptr(text);
    char small[8];
    char *into = small;
    // Here size is an input, the room in the caller's block: 8 bytes hold 7 characters and the
    // terminator, so "2049 2050" becomes "2049 20". The first argument limits the text to the
    // newest two atoms, where 0 above asked for all.
    size = sizeof small;
    ASSERT_EQ(history_gettext(2, h, &size, &into), VEK_ERR_NONE);
    EXPECT_STREQ(small, "2049 20"); // the newest two, cut to the caller's block
    char recenttext[kHistoryRecentMax + 1];
    history_recenttext(h, recenttext);
    EXPECT_STREQ(recenttext, "2049 2048 2047");
    object_free(h);
}

TEST_F(WatchpointTest, WithTracingOffMonitorChangesNothing) {
    Node *from = nullptr;
    t_object *line = cord(&from);
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    // Switched off behind the watchpoint's back, while it still exists, and on again before the
    // checks so that teardown finds the usual state.
    msg_stack_setdebugging(false);
    outlet_int(from->out, 1);
    msg_stack_setdebugging(true);
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(lastmessage(w), "");
    EXPECT_EQ(historytext(w->history), "");
}

TEST_F(WatchpointTest, ChangingTheFlagsMarksTheConnectionAgainAndRemoveClearsIt) {
    Node *from = nullptr;
    t_object *line = cord(&from);
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    // Using the watchpoint's own id changes it in place, so the pointer stays valid and its
    // identity is checked next.
    watch(line, w->id, 3);
    EXPECT_EQ(tap(line), w);
    EXPECT_EQ(w->flags, 3);
    EXPECT_EQ(from->out->o_connections->d_flags,
              t_atom_ulong{DLL_FLAG_MONITORED | DLL_FLAG_BREAKPOINT});
    object_attr_setlong(&w->ob, S("flags"), 1);
    EXPECT_EQ(from->out->o_connections->d_flags, t_atom_ulong{DLL_FLAG_MONITORED});
    // Removal clears the mark, but the object is still there, so its count can be read below. It
    // stays 0 because the message no longer reaches it.
    object_method(w, S("remove"));
    EXPECT_EQ(from->out->o_connections->d_flags, t_atom_ulong{0});
    outlet_int(from->out, 1);
    EXPECT_EQ(w->count, 0);
}

// The patcher's views hear of the change, so a view redraws the cord with its new mark.
TEST_F(WatchpointTest, ChangingTheFlagsTellsThePatchersViewsTheCordChanged) {
    t_object *line = cord();
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    RecordingView *v = view_new(patcher);
    // Drops whatever the view heard while it was being added, so that exactly one notification is
    // left to compare.
    v->log->clear();
    object_attr_setlong(&w->ob, S("flags"), 3);
    EXPECT_EQ(*v->log, std::vector<std::string>{"linenotify linechanged"});
    view_free(v, patcher);
}

TEST_F(WatchpointTest, TheFirstWatchpointTurnsOverdriveOffAndTheLastRestoresIt) {
    t_object *app = S("vek")->s_thing;
    ASSERT_NE(app, nullptr);
    // Turned on first. Had it been off, the restored value could not be told from the one the
    // watchpoints force.
    object_attr_setlong(app, S("overdrive"), 1);
    t_object *one = cord(), *two = cord();
    watch(one, 0, 1);
    EXPECT_EQ(*app_overdrive(), 0);
    watch(two, 0, 1);
    // The first watchpoint goes while the second remains: overdrive comes back with the last one,
    // not with the one that turned it off.
    watch(one, 0, 0);
    EXPECT_EQ(*app_overdrive(), 0);
    EXPECT_TRUE(msg_stack_debugging());
    watch(two, 0, 0);
    EXPECT_EQ(*app_overdrive(), 1);
    // The setting belongs to the shared application object, so it is put back for later tests.
    object_attr_setlong(app, S("overdrive"), 0);
}

TEST_F(WatchpointTest, NewTrafficNotifiesTheWatchpointsClientsOfItsLastMessage) {
    // Static because the notify function below captures nothing and has to reach it. It is cleared
    // since it outlives the test.
    static std::vector<std::string> heard;
    heard.clear();
    Node *from = nullptr;
    t_object *line = cord(&from);
    watch(line, 0, 1);
    t_wiretap *w = tap(line);
    static t_class *client = [] {
        t_class *c = class_new("wtest_client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(
            c,
            reinterpret_cast<method>(+[](t_object *, t_symbol *, t_symbol *msg, void *,
                                         void *data) -> void * {
                // For "attr_modified" the data is the changed attribute, which is asked for its
                // name.
                if (msg == gensym("attr_modified"))
                    heard.push_back(
                        static_cast<t_symbol *>(object_method(data, gensym("getname")))->s_name);
                return nullptr;
            }),
            "notify", ATOM_CCALL, 0);
        return c;
    }();
    auto *listener = static_cast<t_object *>(object_alloc(client));
    object_attach_byptr(listener, w);
    outlet_int(from->out, 1);
    // One message makes one notification. The count changes as well but is not announced.
    EXPECT_EQ(heard, std::vector<std::string>{"lastmessage"});
    object_detach_byptr(listener, w);
    object_free(listener);
}

} // namespace
