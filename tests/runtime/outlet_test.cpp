// outlet tests: the outlet chain, connecting with its checks and texts, the order and paths of
// sending, receivers that disconnect during a send, the stack guard with the disabled patcher
// and its listener, monitors, grab calls and pass-through connections.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "runtime/messaging/msgstack_internal.h"
#include "runtime/time/qelem_internal.h"
#include "patcher/jpatcher.h"
#include "tests/doubles/patcher_notices.h"
#include "tests/runtime/inout_test_support.h"
#include "tests/support/console_capture.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

class OutletTest : public ::testing::Test {
  protected:
    void SetUp() override { io_log().clear(); }
    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
    }
    // A node freed after the test (in the reverse order of making).
    IoNode *node(const char *classname, unsigned methods, const char *tag) {
        IoNode *x = io_node(classname, methods, tag);
        made_.push_back(&x->ob);
        return x;
    }
    IoNode *sender(const char *type = nullptr) {
        IoNode *x = node("outlettest_sender", IO_ALL, "src");
        x->out = outlet_construct(&x->ob, type ? S(type) : nullptr);
        return x;
    }
    // A node whose int method sends n + 1 on through onint, its outlet connected to itself.
    IoNode *looped(const char *classname, const char *type, void (*onint)(IoNode *, t_atom_long)) {
        IoNode *x = node(classname, IO_INT, "x");
        x->out = outlet_construct(&x->ob, type ? S(type) : nullptr);
        x->onint = onint;
        x->lowest = 1;
        EXPECT_EQ(outlet_add(x->out, &x->ob), 0);
        return x;
    }

  private:
    std::vector<t_object *> made_;
};

TEST_F(OutletTest, ChainCountsAndIndexes) {
    IoNode *x = node("outlettest_chain", IO_ALL, "x");
    t_outlet *b = outlet_construct(&x->ob, nullptr);
    t_outlet *a = outlet_construct(&x->ob, S("int"));
    t_outlet *c = outlet_append(&x->ob, S("ignored"), S("bang"));
    EXPECT_EQ(outlet_count(&x->ob), 3);
    EXPECT_EQ(outlet_nth(&x->ob, 0), a);
    EXPECT_EQ(outlet_nth(&x->ob, 1), b);
    EXPECT_EQ(outlet_nth(&x->ob, 2), c);
    EXPECT_EQ(outlet_nth(&x->ob, 3), nullptr);
    EXPECT_EQ(outlet_getindex(c), 2);
    EXPECT_EQ(c->o_type, S("bang"));
    EXPECT_EQ(a->o_owner, &x->ob);
    outlet_delete(b);
    EXPECT_EQ(outlet_count(&x->ob), 2);
    EXPECT_EQ(outlet_getindex(c), 1);
}

TEST_F(OutletTest, AnUnconnectedOutletSendsNothingAndSucceeds) {
    IoNode *src = sender();
    t_atom a;
    atom_setlong(&a, 1);
    EXPECT_EQ(outlet_bang(src->out), 1);
    EXPECT_EQ(outlet_int(src->out, 1), 1);
    EXPECT_EQ(outlet_float(src->out, 1.5), 1);
    EXPECT_EQ(outlet_list(src->out, S("list"), 1, &a), 1);
    EXPECT_EQ(outlet_anything(src->out, S("foo"), 1, &a), 1);
    EXPECT_EQ(outlet_sendobjmessage(src->out, S("foo")), 1);
    EXPECT_TRUE(io_log().empty());
}

TEST_F(OutletTest, ASecondAddIsRefusedWithAWarning) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    EXPECT_EQ(outlet_canadd(src->out, &dst->ob), 1);
    EXPECT_EQ(outlet_add(src->out, &dst->ob), 0);
    ConsoleCapture capture;
    EXPECT_EQ(outlet_canadd(src->out, &dst->ob), 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(outlet_add(src->out, &dst->ob), 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "outlet_add: already in table");
    EXPECT_EQ(capture.lines()[0].kind, 2);
    EXPECT_EQ(capture.lines()[0].object, &dst->ob);
    EXPECT_EQ(outlet_int(src->out, 4), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"dst int 4"});
}

TEST_F(OutletTest, ConnectionsRunNewestFirst) {
    IoNode *src = sender("int");
    const char *tags[] = {"a", "b", "c"};
    for (const char *tag : tags)
        outlet_add(src->out, &node("outlettest_recv", IO_ALL, tag)->ob);
    outlet_int(src->out, 9);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"c int 9", "b int 9", "a int 9"}));
}

// What a typed "int" outlet may connect to, and the texts of a refusal.
TEST_F(OutletTest, ATypedIntOutletChecksItsReceivers) {
    struct Case {
        const char *what;
        unsigned methods;  // for an object receiver
        const char *inlet; // else an inlet of this type (selector "ft1" for float)
        bool accepted;
        const char *received; // after sending 5 through an accepted connection, when checked
    };
    const Case cases[] = {
        {"int method", IO_INT, nullptr, true, "r int 5"},
        {"anything method", IO_ANYTHING, nullptr, true, nullptr},
        {"float method", IO_FLOAT, nullptr, true, nullptr},
        {"bang method only", IO_BANG, nullptr, false, nullptr},
        {"float inlet", IO_ALL | IO_FT1, "float", true, "r ft1 5"},
        {"list inlet", IO_ALL, "list", false, nullptr},
        {"bang inlet", IO_ALL, "bang", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IoNode *src = sender("int");
        std::string classname = std::string("outlettest_typed_") + std::to_string(c.methods);
        IoNode *r = node(classname.c_str(), c.methods, "r");
        t_object *receiver = &r->ob;
        if (c.inlet) {
            const char *selector = std::string(c.inlet) == "float" ? "ft1" : c.inlet;
            receiver = reinterpret_cast<t_object *>(
                inlet_construct(S(selector), &r->ob, &r->ob, S(c.inlet)));
        }
        io_log().clear();
        ConsoleCapture capture;
        EXPECT_EQ(outlet_add(src->out, receiver), c.accepted ? 0 : 1);
        if (c.inlet && !c.accepted) {
            ASSERT_EQ(capture.lines().size(), 2u);
            EXPECT_EQ(capture.lines()[0].text,
                      "can't connect (outlettest_sender) to (" + classname + ")");
            EXPECT_EQ(capture.lines()[0].kind, 1);
            EXPECT_EQ(capture.lines()[0].object, &src->ob);
            EXPECT_EQ(capture.lines()[1].text, "(doesn't match \"int\")");
            EXPECT_EQ(capture.lines()[1].kind, 0);
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
        outlet_int(src->out, 5);
        if (c.received) {
            EXPECT_EQ(io_log(), std::vector<std::string>{c.received});
        }
        if (c.accepted) {
            outlet_rm(src->out, receiver);
        } else {
            EXPECT_TRUE(io_log().empty());
        }
    }
}

// Sending an int through an outlet typed "float" takes the untyped path: the receiver's own
// "int" method runs.
TEST_F(OutletTest, AMessageOfAnotherTypeFindsTheReceiversOwnMethod) {
    IoNode *src = sender("float");
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    outlet_add(src->out, &dst->ob);
    outlet_int(src->out, 3);
    outlet_float(src->out, 2.5);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"dst int 3", "dst float 2.5"}));
}

TEST_F(OutletTest, AnUntypedOutletReportsAReceiverWithoutTheMethod) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_anythingonly", IO_ANYTHING, "dst");
    outlet_add(src->out, &dst->ob);
    ConsoleCapture capture;
    EXPECT_EQ(outlet_int(src->out, 3), 1);
    EXPECT_TRUE(io_log().empty());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "doesn't understand \"int\"");
    EXPECT_EQ(capture.lines()[0].object, &dst->ob);
}

TEST_F(OutletTest, EachSendFunctionReachesItsMethod) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    outlet_add(src->out, &dst->ob);
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setsym(&av[1], S("x"));
    outlet_bang(src->out);
    outlet_float(src->out, -0.5);
    outlet_list(src->out, S("list"), 2, av);
    outlet_anything(src->out, S("foo"), 2, av);
    typedmess(reinterpret_cast<t_object *>(src->out), S("bar"), 1, av);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"dst bang", "dst float -0.5", "dst list 1 x",
                                                  "dst foo 1 x", "dst bar 1"}));
}

// A list reaches an object without a list method spread over its inlets.
TEST_F(OutletTest, ListsAreSpreadByTheDefaultHandler) {
    IoNode *src = sender("list");
    IoNode *dst = node("outlettest_spread", IO_INT | IO_FLOAT | IO_FT1, "dst");
    inlet_append(&dst->ob, &dst->ob, S("float"), S("ft1"));
    ASSERT_EQ(outlet_add(src->out, &dst->ob), 0);
    t_atom av[3];
    atom_setlong(&av[0], 1);
    atom_setfloat(&av[1], 2.5);
    atom_setsym(&av[2], S("foo"));
    outlet_list(src->out, S("list"), 3, av);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"dst ft1 2.5", "dst int 1"}));
}

TEST_F(OutletTest, SendobjmessageNeverFallsBackToAnything) {
    IoNode *src = sender();
    IoNode *foo = node("outlettest_foo", IO_FOO, "foo");
    IoNode *any = node("outlettest_anythingonly", IO_ANYTHING, "any");
    outlet_add(src->out, &foo->ob);
    outlet_add(src->out, &any->ob);
    ConsoleCapture capture;
    EXPECT_EQ(outlet_sendobjmessage(src->out, S("foo")), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"foo foo"});
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "doesn't understand \"foo\"");
    EXPECT_EQ(capture.lines()[0].object, &any->ob);
}

// A class of its own for each run, with no method yet: the tests teach it as they go.
t_class *fresh_class(const char *stem) {
    static std::atomic<int> made{0};
    char name[64];
    snprintf(name, sizeof name, "%s_%d", stem, ++made);
    return class_new(name, nullptr, nullptr, sizeof(IoNode), nullptr, 0);
}

// Each send an untyped outlet makes, and what a receiver with the method records of it.
struct UntypedSend {
    const char *selector;
    void (*send)(t_outlet *x);
    const char *heard;
};

void send_anything(t_outlet *x) {
    t_atom one;
    atom_setlong(&one, 1);
    outlet_anything(x, S("foo"), 1, &one);
}

void send_list(t_outlet *x) {
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setsym(&av[1], S("x"));
    outlet_list(x, S("list"), 2, av);
}

const UntypedSend kUntypedSends[] = {
    {"bang", [](t_outlet *x) { outlet_bang(x); }, "r bang"},
    {"int", [](t_outlet *x) { outlet_int(x, 3); }, "r int 3"},
    {"float", [](t_outlet *x) { outlet_float(x, 1.5); }, "r float 1.5"},
    {"foo", send_anything, "r foo 1"},
    {"list", send_list, "r list 1 x"},
};

// Each send in turn, its own record alone in the log.
void expect_each_heard(t_outlet *x) {
    for (const UntypedSend &u : kUntypedSends) {
        io_log().clear();
        u.send(x);
        EXPECT_EQ(io_log(), std::vector<std::string>{u.heard}) << u.selector;
    }
}

// "int 3" through the untyped outlet x, then straight to r by typedmess and object_method.
std::vector<std::string> int_by_every_path(t_outlet *x, t_object *r) {
    io_log().clear();
    t_atom three;
    atom_setlong(&three, 3);
    outlet_int(x, 3);
    typedmess(r, S("int"), 1, &three);
    object_method(r, S("int"), t_ptr_int{3});
    return io_log();
}

// outlet_anything finds each receiver's method as typedmess does: a method taking the whole list
// is called with the atoms (none when the atoms are missing), one with a type list gets its
// arguments converted, and a selector the class lacks reaches "anything".
TEST_F(OutletTest, AnUntypedMessageReachesTheMethodTypedmessWouldCall) {
    struct Case {
        const char *selector;
        short argc;
        bool atoms;
        const char *heard;
    };
    const Case cases[] = {
        {"list", 2, true, "r list 1 2"},     {"list", 2, false, "r list"},
        {"fixfix", 2, true, "r fixfix 1 2"}, {"in2", 1, true, "r in2 1"},
        {"foo", 0, true, "r foo"},           {"bar", 2, true, "r bar 1 2"},
        {"bar", -1, true, "r bar"},
    };
    IoNode *src = sender();
    IoNode *r = node("outlettest_typedmess", IO_ALL | IO_FIXFIX | IO_IN2 | IO_FOO, "r");
    ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    for (const Case &c : cases) {
        io_log().clear();
        ConsoleCapture capture;
        EXPECT_EQ(outlet_anything(src->out, S(c.selector), c.argc, c.atoms ? av : nullptr), 1);
        EXPECT_EQ(io_log(), std::vector<std::string>{c.heard}) << c.selector << " " << c.argc;
        EXPECT_TRUE(capture.texts().empty()) << c.selector;
    }
}

// A class's table moves as it grows, and objects made before keep the old copy: what the class
// learns or replaces later must reach them all the same.
TEST_F(OutletTest, MethodsAClassLearnsLaterReachTheObjectsMadeBefore) {
    t_class *c = fresh_class("outlettest_learner");
    IoNode *src = sender();
    IoNode *r = io_node_of(c, "r");
    ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
    for (const UntypedSend &u : kUntypedSends) {
        if (u.send == send_list) continue; // a list is spread, below
        ConsoleCapture capture;
        u.send(src->out);
        EXPECT_EQ(capture.texts(), std::vector<std::string>{std::string("doesn't understand \"") +
                                                            u.selector + "\""});
    }
    EXPECT_TRUE(io_log().empty());

    io_teach(c, IO_BANG | IO_INT | IO_FLOAT | IO_LIST | IO_ANYTHING);
    expect_each_heard(src->out);
    io_teach(c, IO_INT_AGAIN);
    EXPECT_EQ(int_by_every_path(src->out, &r->ob),
              (std::vector<std::string>{"r again 3", "r again 3", "r again 3"}));

    outlet_rm(src->out, &r->ob);
    object_free(r);
    class_free(c);
}

// A subclass copies its superclass's methods and may replace them; a big registered class looks
// its methods up by their method objects first, even where its table holds another function.
TEST_F(OutletTest, InheritedAndRegisteredMethodsFollowTheirReplacements) {
    t_class *super = fresh_class("outlettest_super");
    io_teach(super, IO_ALL);
    t_class *sub = fresh_class("outlettest_sub");
    ASSERT_EQ(class_subclass(super, sub), 0);
    t_class *big = fresh_class("outlettest_big");
    io_teach(big, IO_ALL | IO_FT1 | IO_IN2 | IO_USERCONNECT | IO_FIXFIX);
    for (int i = 0; big->c_messcount <= kScanEntriesMax; ++i) {
        char name[16];
        snprintf(name, sizeof name, "m%d", i);
        class_addmethod(big, as_method(method_true), name, 0);
    }
    ASSERT_EQ(class_register(S("nobox"), big), 0);

    for (t_class *c : {sub, big}) {
        IoNode *src = sender();
        IoNode *r = io_node_of(c, "r");
        ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
        expect_each_heard(src->out);
        if (c == big) big->c_flags |= CLASS_FLAG_METHODOBJECTONLY; // the table keeps "int"
        io_teach(c, IO_INT_AGAIN);
        EXPECT_EQ(int_by_every_path(src->out, &r->ob),
                  (std::vector<std::string>{"r again 3", "r again 3", "r again 3"}))
            << class_nameget(c)->s_name;
        outlet_rm(src->out, &r->ob);
        object_free(r);
    }
    IoNode *r = io_node_of(super, "r");
    t_atom three;
    atom_setlong(&three, 3);
    io_log().clear();
    typedmess(&r->ob, S("int"), 1, &three);
    EXPECT_EQ(io_log(), std::vector<std::string>{"r int 3"});
    object_free(r);
    class_free(sub); // the registered class stays, as registered classes do
    class_free(super);
}

void lone_record(IoNode *x, const char *method, t_symbol *s, t_atom_long ac) {
    io_log().push_back(std::string(x->tag) + " " + method + " " + s->s_name + " " +
                       std::to_string(ac));
}

void lone_first(IoNode *x, t_symbol *s, t_atom_long ac, t_atom *) {
    lone_record(x, "first", s, ac);
}

void lone_second(IoNode *x, t_symbol *s, t_atom_long ac, t_atom *) {
    lone_record(x, "second", s, ac);
}

void lone_long(IoNode *x, t_atom_long n) {
    io_log().push_back(std::string(x->tag) + " long " + std::to_string(n));
}

// Methods enough for the class's table to move.
void lone_grow(t_class *c) {
    for (int i = 0; i < 16; ++i) {
        char name[16];
        snprintf(name, sizeof name, "g%d", i);
        class_addmethod(c, as_method(method_true), name, 0);
    }
}

// What the lone receiver of x records of "selector 1", alone.
std::string lone_heard(t_outlet *x, const char *selector) {
    io_log().clear();
    t_atom one;
    atom_setlong(&one, 1);
    EXPECT_EQ(outlet_anything(x, S(selector), 1, &one), 1);
    std::string heard = io_log().size() == 1 ? io_log()[0] : "";
    io_log().clear();
    return heard;
}

// An untyped outlet's lone receiver answers a run of one selector through the entry its first
// message found; every change a fresh lookup would see reaches the receiver all the same: the
// method replaced in place, one taking typed arguments in its stead, another selector between,
// the class's table moved and the method replaced after the receiver was made, and another
// receiver of another class.
TEST_F(OutletTest, ARunOfOneSelectorFollowsEachChangeOfTheReceiversMethod) {
    t_class *c = fresh_class("outlettest_lone");
    class_addmethod(c, as_method(lone_first), "foo", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(lone_first), "bar", ATOM_LISTARGS, 0);
    IoNode *src = sender();
    IoNode *r = io_node_of(c, "r");
    ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
    EXPECT_EQ(lone_heard(src->out, "foo"), "r first foo 1");
    const auto *kept = reinterpret_cast<const t_messlist *>(outlet_record(src->out)->lonekept &
                                                            kDispatchEntryMask);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_sym, S("foo"));

    struct Step {
        const char *what;
        void (*change)(t_class *c); // or null
        const char *selector;
        const char *heard;
    };
    const Step steps[] = {
        {"the same again", nullptr, "foo", "r first foo 1"},
        {"replaced in place",
         [](t_class *k) { class_addmethod(k, as_method(lone_second), "foo", ATOM_LISTARGS, 0); },
         "foo", "r second foo 1"},
        {"another selector", nullptr, "bar", "r first bar 1"},
        {"the first again", nullptr, "foo", "r second foo 1"},
        {"typed arguments",
         [](t_class *k) { class_addmethod(k, as_method(lone_long), "foo", ATOM_LONG, 0); }, "foo",
         "r long 1"},
        {"typed arguments again", nullptr, "foo", "r long 1"},
        {"the whole list again",
         [](t_class *k) { class_addmethod(k, as_method(lone_first), "foo", ATOM_LISTARGS, 0); },
         "foo", "r first foo 1"},
        {"the table moved, then replaced",
         [](t_class *k) {
             lone_grow(k);
             class_addmethod(k, as_method(lone_second), "foo", ATOM_LISTARGS, 0);
         },
         "foo", "r second foo 1"},
        {"after the move, again", nullptr, "foo", "r second foo 1"},
    };
    for (const Step &step : steps) {
        if (step.change) step.change(c);
        EXPECT_EQ(lone_heard(src->out, step.selector), step.heard) << step.what;
    }

    t_class *other = fresh_class("outlettest_lone_other");
    class_addmethod(other, as_method(lone_second), "foo", ATOM_LISTARGS, 0);
    IoNode *q = io_node_of(other, "q");
    outlet_rm(src->out, &r->ob);
    ASSERT_EQ(outlet_add(src->out, &q->ob), 0);
    EXPECT_EQ(lone_heard(src->out, "foo"), "q second foo 1");
    outlet_rm(src->out, &q->ob);
    object_free(q);
    object_free(r);
    class_free(other);
    class_free(c);
}

void disconnect_self(IoNode *x, t_atom_long) {
    outlet_rm(static_cast<t_outlet *>(x->context), &x->ob);
}

void disconnect_context(IoNode *x, t_atom_long) {
    auto *pair = static_cast<std::pair<t_outlet *, t_object *> *>(x->context);
    outlet_rm(pair->first, pair->second);
}

// A receiver that removes its own connection during the send frees its record; the send goes
// on to the older connections.
TEST_F(OutletTest, AReceiverMayDisconnectItselfDuringTheSend) {
    for (const char *type : {"int", static_cast<const char *>(nullptr)}) {
        io_log().clear();
        IoNode *src = sender(type);
        IoNode *a = node("outlettest_recv", IO_ALL, "a");
        IoNode *b = node("outlettest_recv", IO_ALL, "b");
        IoNode *c = node("outlettest_recv", IO_ALL, "c");
        for (IoNode *r : {a, b, c})
            outlet_add(src->out, &r->ob);
        b->onint = disconnect_self;
        b->context = src->out;
        outlet_int(src->out, 1);
        outlet_int(src->out, 2);
        EXPECT_EQ(io_log(), (std::vector<std::string>{"c int 1", "b int 1", "a int 1", "c int 2",
                                                      "a int 2"}));
        EXPECT_EQ(outlet_isconnectedto(&b->ob, src->out), 0);
    }
}

// A receiver that removes the connection due next: the send steps over the freed record.
TEST_F(OutletTest, AReceiverMayDisconnectTheNextReceiverDuringTheSend) {
    IoNode *src = sender("int");
    IoNode *a = node("outlettest_recv", IO_ALL, "a");
    IoNode *b = node("outlettest_recv", IO_ALL, "b");
    IoNode *c = node("outlettest_recv", IO_ALL, "c");
    for (IoNode *r : {a, b, c})
        outlet_add(src->out, &r->ob);
    std::pair<t_outlet *, t_object *> target{src->out, &b->ob};
    c->onint = disconnect_context;
    c->context = &target;
    outlet_int(src->out, 1);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"c int 1", "a int 1"}));
}

// A lone receiver that removes its own connection during the send: the send ends with it, and
// the outlet, left without connections, sends nowhere afterwards. Each case reaches the receiver
// by another path: the typed outlet's shortcut, the scan of the receiver's methods, a list.
TEST_F(OutletTest, ALoneReceiverMayDisconnectItselfDuringTheSend) {
    struct Case {
        const char *what;
        const char *type;
        bool list; // else an int
    };
    const Case cases[] = {
        {"int through an int outlet", "int", false},
        {"int through an untyped outlet", nullptr, false},
        {"int through a float outlet", "float", false},
        {"list through a list outlet", "list", true},
        {"list through an untyped outlet", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        io_log().clear();
        IoNode *src = sender(c.type);
        IoNode *r = node("outlettest_intonly", IO_INT, "r");
        ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
        r->onint = disconnect_self;
        r->context = src->out;
        for (t_atom_long n : {1, 2}) {
            t_atom a;
            atom_setlong(&a, n);
            EXPECT_EQ(c.list ? outlet_list(src->out, S("list"), 1, &a) : outlet_int(src->out, n),
                      1);
        }
        EXPECT_EQ(io_log(), std::vector<std::string>{"r int 1"});
        EXPECT_EQ(src->out->o_connections, nullptr);
        EXPECT_EQ(src->out->o_lonekind, kLoneNone);
    }
}

void feed_back(IoNode *x, t_atom_long n) {
    t_atom_long result = outlet_int(x->out, n + 1);
    if (result < x->lowest) x->lowest = result;
}

// Infinite feedback: the send at the stack limit returns 0, the patcher's outlets are disabled,
// one listener shows one obtrusive error, and dismissing it re-enables sending.
TEST_F(OutletTest, FeedbackDisablesThePatcherUntilTheErrorIsDismissed) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    IoNode *x = io_node("outlettest_feedback", IO_INT, "x");
    object_obex_store(&x->ob, S("#P"), patcher);
    x->out = outlet_construct(&x->ob, S("int"));
    x->onint = feed_back;
    x->lowest = 1;
    ASSERT_EQ(outlet_add(x->out, &x->ob), 0);
    patcher_obtrusivereset();
    qelem_service(1000);
    patcher_obtrusivereset();

    ConsoleCapture capture;
    outlet_int(x->out, 0);
    EXPECT_EQ(x->lowest, 0);
    EXPECT_GT(io_log().size(), 100u);
    EXPECT_EQ(jpatcher_getoutletsdisabled(patcher), 1);
    t_object *listener = outlet_errorlistener_find(patcher);
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(object_classname_compare(listener, S("outlet_error_listener")));
    EXPECT_TRUE(capture.lines().empty());

    io_log().clear();
    EXPECT_EQ(outlet_int(x->out, 0), 0);
    EXPECT_TRUE(io_log().empty());

    qelem_service(1000);
    qelem_service(1000);
    PatcherObtrusiveRecord record = patcher_obtrusiverecord();
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.lasttext, "stack overflow -- outlets are disabled until this message is "
                               "cleared");
    EXPECT_EQ(record.lastpatcher, patcher);
    EXPECT_EQ(record.lastobject, &x->ob);

    object_method(listener, S("errordismissed"));
    EXPECT_EQ(outlet_errorlistener_find(patcher), nullptr);
    EXPECT_EQ(jpatcher_getoutletsdisabled(patcher), 0);
    x->onint = nullptr;
    io_log().clear();
    EXPECT_EQ(outlet_int(x->out, 7), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"x int 7"});
    outlet_rm(x->out, &x->ob);
    object_free(x);
    object_free(patcher);
}

// Sends every send function makes; each records "r <text>" at a receiver with all methods.
struct SendCase {
    const char *text;
    t_atom_long (*send)(t_outlet *x);
};

t_atom_long send_list12(t_outlet *x) {
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    return outlet_list(x, gensym("list"), 2, av);
}

t_atom_long send_foo1(t_outlet *x) {
    t_atom a;
    atom_setlong(&a, 1);
    return outlet_anything(x, gensym("foo"), 1, &a);
}

const SendCase kSendCases[] = {
    {"bang", [](t_outlet *x) { return outlet_bang(x); }},
    {"int 3", [](t_outlet *x) { return outlet_int(x, 3); }},
    {"float 1.5", [](t_outlet *x) { return outlet_float(x, 1.5); }},
    {"list 1 2", send_list12},
    {"foo 1", send_foo1},
};

// A disabled patcher stops the sends of its own objects through every send function and every
// kind of outlet, and no one else's; once its error is dismissed they send again.
TEST_F(OutletTest, ADisabledPatcherStopsOnlyItsOwnSenders) {
    auto *mine = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    auto *other = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    patcher_obtrusivereset();
    for (const char *type : {"int", "float", "list", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(type ? type : "untyped");
        std::vector<IoNode *> nodes;
        auto make = [&](t_object *patcher, const char *tag) {
            IoNode *src = io_node("outlettest_sender", IO_ALL, tag);
            src->out = outlet_construct(&src->ob, type ? S(type) : nullptr);
            if (patcher) object_obex_store(&src->ob, S("#P"), patcher);
            IoNode *r = io_node("outlettest_recv", IO_ALL, tag);
            EXPECT_EQ(outlet_add(src->out, &r->ob), 0);
            nodes.insert(nodes.end(), {src, r});
            return src->out;
        };
        t_outlet *stopped = make(mine, "stopped");
        t_outlet *outside = make(nullptr, "outside");
        t_outlet *elsewhere = make(other, "elsewhere");
        object_disableoutlets(&nodes[0]->ob);
        ASSERT_EQ(jpatcher_getoutletsdisabled(mine), 1);
        for (const SendCase &send : kSendCases) {
            SCOPED_TRACE(send.text);
            io_log().clear();
            EXPECT_EQ(send.send(stopped), 0);
            EXPECT_EQ(send.send(outside), 1);
            EXPECT_EQ(send.send(elsewhere), 1);
            EXPECT_EQ(io_log(), (std::vector<std::string>{std::string("outside ") + send.text,
                                                          std::string("elsewhere ") + send.text}));
        }
        t_object *listener = outlet_errorlistener_find(mine);
        ASSERT_NE(listener, nullptr);
        object_method(listener, S("errordismissed"));
        EXPECT_EQ(jpatcher_getoutletsdisabled(mine), 0);
        for (const SendCase &send : kSendCases) {
            io_log().clear();
            EXPECT_EQ(send.send(stopped), 1);
            EXPECT_EQ(io_log(), std::vector<std::string>{std::string("stopped ") + send.text});
        }
        for (IoNode *x : nodes)
            object_free(x);
    }
    object_free(other);
    object_free(mine);
    patcher_obtrusivereset();
}

void disable_sender(IoNode *x, t_atom_long) {
    object_disableoutlets(static_cast<t_object *>(x->context));
}

// A receiver that disables its sender's patcher ends the send: the older connections get
// nothing, though the send itself went out.
TEST_F(OutletTest, DisablingThePatcherDuringASendStopsItsRemainingConnections) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    patcher_obtrusivereset();
    IoNode *src = io_node("outlettest_sender", IO_ALL, "src");
    src->out = outlet_construct(&src->ob, S("int"));
    object_obex_store(&src->ob, S("#P"), patcher);
    IoNode *older = io_node("outlettest_recv", IO_ALL, "older");
    IoNode *newer = io_node("outlettest_recv", IO_ALL, "newer");
    outlet_add(src->out, &older->ob);
    outlet_add(src->out, &newer->ob);
    newer->onint = disable_sender;
    newer->context = &src->ob;
    EXPECT_EQ(outlet_int(src->out, 1), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"newer int 1"});
    EXPECT_EQ(jpatcher_getoutletsdisabled(patcher), 1);
    t_object *listener = outlet_errorlistener_find(patcher);
    ASSERT_NE(listener, nullptr);
    object_method(listener, S("errordismissed"));
    newer->onint = nullptr;
    io_log().clear();
    EXPECT_EQ(outlet_int(src->out, 2), 1);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"newer int 2", "older int 2"}));
    for (IoNode *x : {src, older, newer})
        object_free(x);
    object_free(patcher);
    patcher_obtrusivereset();
}

// Without a patcher the overflow only unwinds: nothing is disabled afterwards.
TEST_F(OutletTest, FeedbackOutsideAPatcherOnlyUnwinds) {
    IoNode *x = looped("outlettest_feedback", nullptr, feed_back);
    outlet_int(x->out, 0);
    EXPECT_EQ(x->lowest, 0);
    outlet_rm(x->out, &x->ob);
    io_log().clear();
    EXPECT_EQ(outlet_int(x->out, 1), 1);
}

void feed_back_list(IoNode *x, t_atom_long n) {
    t_atom av[2];
    atom_setlong(&av[0], n + 1);
    atom_setlong(&av[1], n);
    t_atom_long result = outlet_list(x->out, gensym("list"), 2, av);
    if (result < x->lowest) x->lowest = result;
}

// An overflow that starts inside a list send through a typed outlet (the list reaches the int
// method by the default spreading) unwinds the same way, and sends work again after it.
TEST_F(OutletTest, AnOverflowDuringAListSendOnATypedOutletUnwinds) {
    IoNode *x = looped("outlettest_listfeedback", "list", feed_back_list);
    feed_back_list(x, 0);
    EXPECT_EQ(x->lowest, 0);
    EXPECT_GT(io_log().size(), 100u);
    x->onint = nullptr;
    io_log().clear();
    t_atom av[1];
    atom_setlong(&av[0], 4);
    EXPECT_EQ(outlet_list(x->out, S("list"), 1, av), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"x int 4"});
    outlet_rm(x->out, &x->ob);
}

// With the debugger's switch on every send takes the guarded path: the order, the results and
// the overflow's recovery stay as they are without it.
TEST_F(OutletTest, TheDebuggersSwitchKeepsDeliveryAndTheStackGuard) {
    msg_stack_setdebugging(true);
    IoNode *src = sender("int");
    for (const char *tag : {"a", "b"})
        outlet_add(src->out, &node("outlettest_recv", IO_ALL, tag)->ob);
    EXPECT_EQ(outlet_int(src->out, 3), 1);
    EXPECT_EQ(outlet_float(src->out, 1.5), 1);
    EXPECT_EQ(io_log(),
              (std::vector<std::string>{"b int 3", "a int 3", "b float 1.5", "a float 1.5"}));
    IoNode *x = looped("outlettest_feedback", nullptr, feed_back);
    outlet_int(x->out, 0);
    EXPECT_EQ(x->lowest, 0);
    outlet_rm(x->out, &x->ob);
    EXPECT_EQ(outlet_int(x->out, 1), 1);
    msg_stack_setdebugging(false);
}

// Each thread has its own stack guard: a loop on another thread is caught and unwound there.
TEST_F(OutletTest, EachThreadHasItsOwnStackGuard) {
    IoNode *x = looped("outlettest_feedback", "int", feed_back);
    std::thread loop([x] { outlet_int(x->out, 0); });
    loop.join();
    EXPECT_EQ(x->lowest, 0);
    outlet_rm(x->out, &x->ob);
    EXPECT_EQ(outlet_int(x->out, 1), 1);
}

// A thread of its own that runs one send at a time, each to its end before run returns: a thread
// that keeps its stack guard between the main thread's changes.
class SendThread {
  public:
    SendThread() : thread_([this] { serve(); }) {}
    ~SendThread() {
        post(nullptr);
        thread_.join();
    }
    SendThread(const SendThread &) = delete;
    SendThread &operator=(const SendThread &) = delete;
    t_atom_long run(std::function<t_atom_long()> send) {
        post(std::move(send));
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return done_; });
        return result_;
    }

  private:
    void post(std::function<t_atom_long()> send) {
        std::lock_guard<std::mutex> lock(lock_);
        send_ = std::move(send);
        posted_ = true;
        done_ = false;
        changed_.notify_all();
    }
    void serve() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return posted_; });
            posted_ = false;
            if (!send_) return;
            lock.unlock();
            t_atom_long result = send_();
            lock.lock();
            result_ = result;
            done_ = true;
            changed_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<t_atom_long()> send_;
    bool posted_ = false;
    bool done_ = false;
    t_atom_long result_ = 0;
    std::thread thread_;
};

// A patcher disabled or re-enabled on the main thread stops and restarts the sends of another
// thread, whether that thread sent before the change or sends first after it; threads that
// ended meanwhile leave nothing behind for the next change to reach.
TEST_F(OutletTest, DisablingAPatcherReachesSendsOnEveryThread) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    patcher_obtrusivereset();
    IoNode *src = sender("int");
    object_obex_store(&src->ob, S("#P"), patcher);
    IoNode *outside = sender("int");
    outlet_add(src->out, &node("outlettest_recv", IO_ALL, "r")->ob);
    outlet_add(outside->out, &node("outlettest_recv", IO_ALL, "o")->ob);
    auto send = [](IoNode *x, t_atom_long n) { return [x, n] { return outlet_int(x->out, n); }; };
    auto dismiss = [patcher] {
        t_object *listener = outlet_errorlistener_find(patcher);
        ASSERT_NE(listener, nullptr);
        object_method(listener, S("errordismissed"));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        io_log().clear();
        {
            SendThread early;
            EXPECT_EQ(early.run(send(src, 1)), 1);
            object_disableoutlets(&src->ob);
            EXPECT_EQ(early.run(send(src, 2)), 0);
            EXPECT_EQ(early.run(send(outside, 3)), 1);
            SendThread late;
            EXPECT_EQ(late.run(send(src, 4)), 0);
            dismiss();
            EXPECT_EQ(early.run(send(src, 5)), 1);
            EXPECT_EQ(late.run(send(src, 6)), 1);
        }
        EXPECT_EQ(io_log(), (std::vector<std::string>{"r int 1", "o int 3", "r int 5", "r int 6"}));
    }
    object_disableoutlets(&src->ob);
    EXPECT_EQ(outlet_int(src->out, 7), 0);
    dismiss();
    EXPECT_EQ(outlet_int(src->out, 8), 1);
    object_free(patcher);
    patcher_obtrusivereset();
}

void note_topsender(IoNode *x, t_atom_long) {
    x->context = msg_stack_topsender(msg_stack_getcurrent());
}

// The debugger's switch turned on another thread reaches a thread that sent before: its next
// send is recorded on its message stack, and once the switch is off again no longer.
TEST_F(OutletTest, TheDebuggersSwitchReachesAThreadThatSentBefore) {
    IoNode *src = sender("int");
    IoNode *r = node("outlettest_recv", IO_ALL, "r");
    r->onint = note_topsender;
    outlet_add(src->out, &r->ob);
    auto debugging = [](bool on) { std::thread([on] { msg_stack_setdebugging(on); }).join(); };
    for (t_atom_long n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        debugging(n == 2);
        r->context = nullptr;
        EXPECT_EQ(outlet_int(src->out, n), 1);
        EXPECT_EQ(r->context, n == 2 ? &src->ob : nullptr);
    }
    EXPECT_EQ(io_log(), (std::vector<std::string>{"r int 1", "r int 2", "r int 3"}));
}

// A receiver that only adds up what arrives, safe to call from several threads at once.
struct Counter {
    t_object ob;
    std::atomic<t_atom_long> sum;
    std::atomic<t_atom_long> calls;
};

void counter_int(Counter *x, t_atom_long n) {
    x->sum += n;
    ++x->calls;
}

Counter *counter_new() {
    static t_class *c = [] {
        t_class *k = class_new("outlettest_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        class_addmethod(k, as_method(counter_int), "int", ATOM_LONG, 0);
        return k;
    }();
    auto *x = static_cast<Counter *>(object_alloc(c));
    x->sum = 0;
    x->calls = 0;
    return x;
}

// Senders on several threads share the outlet and its receivers; every message arrives once.
TEST_F(OutletTest, SendsFromSeveralThreadsAllArrive) {
    constexpr int kThreads = 4;
    constexpr t_atom_long kSends = 2000;
    IoNode *src = sender("int");
    Counter *a = counter_new(), *b = counter_new();
    outlet_add(src->out, &a->ob);
    outlet_add(src->out, &b->ob);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([src] {
            for (t_atom_long i = 1; i <= kSends; ++i)
                outlet_int(src->out, i);
        });
    for (std::thread &t : threads)
        t.join();
    for (Counter *x : {a, b}) {
        EXPECT_EQ(x->calls.load(), kThreads * kSends);
        EXPECT_EQ(x->sum.load(), kThreads * kSends * (kSends + 1) / 2);
    }
    outlet_rm(src->out, &a->ob);
    outlet_rm(src->out, &b->ob);
    object_free(&a->ob);
    object_free(&b->ob);
}

void *monitor_method(t_object *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    std::string text = std::string("monitor ") + s->s_name + " " + std::to_string(argc);
    for (t_ptr_int i = 0; i < argc; ++i)
        text += std::string(" ") + (argv[i].a_type == ATOM_SYM
                                        ? argv[i].a_value.w_sym->s_name
                                        : std::to_string(atom_getlong(&argv[i])));
    io_log().push_back(text);
    return x;
}

// A monitor whose "monitor" method records "monitor selector argc atoms...".
t_object *monitor_new() {
    static t_class *monitor_class = [] {
        t_class *k =
            class_new("outlettest_monitor", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(monitor_method), "monitor", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(monitor_class));
}

TEST_F(OutletTest, AMonitoredConnectionCopiesEachMessageToItsMonitor) {
    IoNode *src = sender("int");
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    t_object *monitor = monitor_new();
    outlet_add(src->out, &dst->ob);
    outlet_addmonitor(src->out, monitor, &dst->ob, S("monitor"), DLL_FLAG_MONITORED);
    outlet_int(src->out, 5);
    outlet_bang(src->out);
    outlet_removemonitor(src->out, &dst->ob, S("monitor"), DLL_FLAG_MONITORED);
    outlet_int(src->out, 6);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"monitor int 1 5", "dst int 5",
                                                  "monitor bang 1 bang", "dst bang", "dst int 6"}));
    object_free(monitor);
}

// A typed outlet with one plain connection sends by a shortcut; every change of connections,
// monitors or lent connections must reach it.
TEST_F(OutletTest, TheLoneConnectionShortcutFollowsEveryChange) {
    IoNode *src = sender("int");
    IoNode *fsrc = sender("float");
    IoNode *a = node("outlettest_recv", IO_ALL, "a");
    IoNode *b = node("outlettest_recv", IO_ALL, "b");
    outlet_int(src->out, 1);
    outlet_add(src->out, &a->ob);
    outlet_int(src->out, 2);
    outlet_add(src->out, &b->ob);
    outlet_int(src->out, 3);
    outlet_rm(src->out, &b->ob);
    outlet_int(src->out, 4);
    outlet_float(src->out, 4.5); // not the outlet's type: the receiver's own method
    outlet_rm(src->out, &a->ob);
    outlet_int(src->out, 5);
    outlet_add(fsrc->out, &b->ob);
    outlet_float(fsrc->out, 6.5);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"a int 2", "b int 3", "a int 3", "a int 4",
                                                  "a float 4.5", "b float 6.5"}));

    // Lent connections stand in for the outlet's own for one call, then its own come back.
    io_log().clear();
    static t_class *lender_sender = [] {
        t_class *k = class_new("outlettest_intgrab", nullptr, nullptr, sizeof(IoNode), nullptr, 0);
        class_addmethod(k, as_method(+[](IoNode *x) {
                            outlet_int(outlet_nth(&x->ob, 0), 7);
                            return static_cast<void *>(nullptr);
                        }),
                        "bang", 0);
        return k;
    }();
    auto *g = static_cast<IoNode *>(object_alloc(lender_sender));
    outlet_add(outlet_append(&g->ob, nullptr, S("int")), &a->ob);
    IoNode *lender = node("outlettest_lender", IO_ALL, "lender");
    outlet_add(outlet_append(&lender->ob, nullptr, S("int")), &b->ob);
    outlet_grabcall(&g->ob, outlet_nth(&lender->ob, 0), nullptr, S("bang"), 0, nullptr);
    outlet_int(outlet_nth(&g->ob, 0), 8);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"b int 7", "a int 8"}));
    object_free(g);
}

// Records the message, and the sender the debugger's message stack shows for it, if any.
void lone_fromsender(IoNode *x, t_symbol *s, t_atom_long ac, t_atom *) {
    lone_record(x, "first", s, ac);
    if (t_object *from = msg_stack_topsender(msg_stack_getcurrent()))
        io_log().back() += std::string(" from ") + reinterpret_cast<IoNode *>(from)->tag;
}

// An untyped outlet's entry kept for its lone receiver answers only while nothing a send must
// see has changed: another connection, a monitor, the patcher disabled, the debugger's switch
// and the receiver's removal each reach the message, and the entry is kept again after each.
TEST_F(OutletTest, AnUntypedOutletsKeptEntryGivesWayToEveryChange) {
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    patcher_obtrusivereset();
    t_class *c = fresh_class("outlettest_kept");
    class_addmethod(c, as_method(lone_fromsender), "foo", ATOM_LISTARGS, 0);
    IoNode *src = sender();
    object_obex_store(&src->ob, S("#P"), patcher);
    IoNode *r = io_node_of(c, "r");
    IoNode *other = node("outlettest_recv", IO_ALL, "other");
    t_object *monitor = monitor_new();
    ASSERT_EQ(outlet_add(src->out, &r->ob), 0);
    const std::string heard = "r first foo 1";
    auto disable = [&] { object_disableoutlets(&src->ob); };
    auto enable = [&] { object_method(outlet_errorlistener_find(patcher), S("errordismissed")); };
    struct Step {
        const char *what;
        std::function<void()> change;
        t_atom_long result;
        std::vector<std::string> heard; // of one send
    };
    const Step steps[] = {
        {"kept", [] {}, 1, {heard}},
        {"another connection",
         [&] { outlet_add(src->out, &other->ob); },
         1,
         {"other foo 1", heard}},
        {"one again", [&] { outlet_rm(src->out, &other->ob); }, 1, {heard}},
        {"monitored",
         [&] { outlet_addmonitor(src->out, monitor, &r->ob, S("monitor"), DLL_FLAG_MONITORED); },
         1,
         {"monitor foo 1 1", heard}},
        {"unmonitored",
         [&] { outlet_removemonitor(src->out, &r->ob, S("monitor"), DLL_FLAG_MONITORED); },
         1,
         {heard}},
        {"patcher disabled", disable, 0, {}},
        {"patcher enabled", enable, 1, {heard}},
        {"patcher disabled again", disable, 0, {}}, // the listener's class made the first time
        {"patcher enabled again", enable, 1, {heard}},
        {"debugging", [] { msg_stack_setdebugging(true); }, 1, {heard + " from src"}},
        {"not debugging", [] { msg_stack_setdebugging(false); }, 1, {heard}},
        {"disconnected", [&] { outlet_rm(src->out, &r->ob); }, 1, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::vector<std::string> twice = step.heard;
        twice.insert(twice.end(), step.heard.begin(), step.heard.end());
        io_log().clear();
        EXPECT_EQ(send_foo1(src->out), step.result);
        EXPECT_EQ(send_foo1(src->out), step.result);
        EXPECT_EQ(io_log(), twice);
    }
    object_free(monitor);
    object_free(&r->ob);
    class_free(c);
    object_free(patcher);
    patcher_obtrusivereset();
}

// Sends "foo n + 1" on through its own untyped outlet, counting the calls in context.
void feed_back_foo(IoNode *x, t_symbol *s, t_atom_long, t_atom *av) {
    ++*static_cast<t_atom_long *>(x->context);
    t_atom next;
    atom_setlong(&next, atom_getlong(av) + 1);
    t_atom_long result = outlet_anything(x->out, s, 1, &next);
    if (result < x->lowest) x->lowest = result;
}

// Feedback through an untyped outlet that keeps its receiver's entry: the send at the stack
// limit returns 0, the overflow unwinds, and afterwards the outlet sends again.
TEST_F(OutletTest, FeedbackThroughAKeptEntryOnlyUnwinds) {
    t_class *c = fresh_class("outlettest_keptfeedback");
    class_addmethod(c, as_method(feed_back_foo), "foo", ATOM_LISTARGS, 0);
    IoNode *x = io_node_of(c, "x");
    t_atom_long calls = 0;
    x->context = &calls;
    x->out = outlet_construct(&x->ob, nullptr);
    x->lowest = 1;
    ASSERT_EQ(outlet_add(x->out, &x->ob), 0);
    EXPECT_EQ(send_foo1(x->out), 1);
    EXPECT_EQ(x->lowest, 0);
    EXPECT_GT(calls, 1000);
    outlet_rm(x->out, &x->ob);
    t_class *plain = fresh_class("outlettest_keptplain");
    class_addmethod(plain, as_method(lone_first), "foo", ATOM_LISTARGS, 0);
    IoNode *r = io_node_of(plain, "r");
    ASSERT_EQ(outlet_add(x->out, &r->ob), 0);
    io_log().clear();
    EXPECT_EQ(send_foo1(x->out), 1);
    EXPECT_EQ(send_foo1(x->out), 1);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"r first foo 1", "r first foo 1"}));
    outlet_rm(x->out, &r->ob);
    object_free(&r->ob);
    object_free(&x->ob);
    class_free(plain);
    class_free(c);
}

TEST_F(OutletTest, ConnectionsToInletsCountForTheirOwner) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_recv", IO_ALL | IO_FT1, "dst");
    IoNode *other = node("outlettest_recv", IO_ALL, "other");
    t_inlet *in = inlet_append(&dst->ob, &dst->ob, S("float"), S("ft1"));
    outlet_add(src->out, reinterpret_cast<t_object *>(in));
    EXPECT_EQ(outlet_isconnectedto(&dst->ob, src->out), 1);
    EXPECT_EQ(outlet_isconnectedto(reinterpret_cast<t_object *>(in), src->out), 1);
    EXPECT_EQ(outlet_isconnectedto(&other->ob, src->out), 0);
    ASSERT_NE(in->i_incoming, nullptr);
    EXPECT_EQ(in->i_incoming->d_outlet, src->out);
    EXPECT_EQ(in->i_incoming->d_link, src->out->o_connections);

    outlet_msg(src->out, S("outlettest_recv"), S("int"), reinterpret_cast<void *>(4), nullptr);
    outlet_msg(src->out, S("outlettest_other"), S("int"), reinterpret_cast<void *>(5), nullptr);
    outlet_msg(src->out, nullptr, S("int"), reinterpret_cast<void *>(6), nullptr);
    EXPECT_EQ(io_log(), std::vector<std::string>{"dst int 4"});

    outlet_rm(src->out, reinterpret_cast<t_object *>(in));
    EXPECT_EQ(in->i_incoming, nullptr);
    EXPECT_EQ(outlet_isconnectedto(&dst->ob, src->out), 0);
}

// A receiver that is no longer an object is refused, also by an untyped outlet.
TEST_F(OutletTest, AFreedReceiverIsRefused) {
    IoNode *src = sender();
    t_object *gone = &io_node("outlettest_recv", IO_ALL, "gone")->ob;
    object_free(gone);
    ConsoleCapture capture;
    EXPECT_EQ(outlet_add(src->out, gone), 1);
    EXPECT_TRUE(capture.posted("egetfn (checkin): corrupt object"));
    EXPECT_EQ(src->out->o_connections, nullptr);
}

// A message through an outlet finds its receiver's method as typedmess does: a receiver whose
// header has lost the object magic, or whose table names no class, gets typedmess's report, also
// from typedmess itself, and nothing is called.
TEST_F(OutletTest, AMessageToAReceiverWithABrokenHeaderIsReported) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    ASSERT_EQ(outlet_add(src->out, &dst->ob), 0);
    t_messlist *own = dst->ob.o_messlist;
    t_messlist classless[3] = {{}, *class_mess(object_class(&dst->ob), S("anything")), {}};
    for (bool noclass : {false, true}) {
        if (noclass)
            dst->ob.o_messlist = classless + 1;
        else
            dst->ob.o_magic = 0;
        ConsoleCapture capture;
        send_anything(src->out);
        typedmess(&dst->ob, S("bar"), 0, nullptr);
        EXPECT_EQ(capture.texts(), (std::vector<std::string>{"typedmess: foo: corrupt object",
                                                             "typedmess: bar: corrupt object"}));
        EXPECT_TRUE(io_log().empty());
        dst->ob.o_magic = VEK_OBJECT_MAGIC;
        dst->ob.o_messlist = own;
    }
    send_anything(src->out);
    EXPECT_EQ(io_log(), std::vector<std::string>{"dst foo 1"});
}

TEST_F(OutletTest, RemovingAMissingConnectionIsABug) {
    IoNode *src = sender();
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    ConsoleCapture capture;
    outlet_rm(src->out, &dst->ob);
    EXPECT_TRUE(capture.posted("outlet_rm: wasn't in table"));
}

TEST_F(OutletTest, FreeingTheSenderDisconnectsEverything) {
    IoNode *dst = node("outlettest_recv", IO_ALL | IO_FT1, "dst");
    t_inlet *in = inlet_append(&dst->ob, &dst->ob, S("float"), S("ft1"));
    IoNode *src = io_node("outlettest_sender", IO_ALL, "src");
    t_outlet *out = outlet_construct(&src->ob, nullptr);
    outlet_add(out, &dst->ob);
    outlet_add(out, reinterpret_cast<t_object *>(in));
    object_free(src);
    EXPECT_EQ(in->i_incoming, nullptr);
}

TEST_F(OutletTest, DeleteAsksThePatcherToFreeTheCords) {
    IoNode *x = node("outlettest_cords", IO_ALL, "x");
    t_object *patcher = io_patcher();
    t_object *box = &io_node("outlettest_box", 0, "box")->ob;
    object_obex_store(&x->ob, S("#P"), patcher);
    object_obex_store(&x->ob, S("#B"), box);
    t_outlet *out = outlet_construct(&x->ob, nullptr);
    char expected[160];
    snprintf(expected, sizeof expected, "patcher freelines outlettest_box %p %p", nullptr,
             (void *)out);
    outlet_delete(out);
    EXPECT_EQ(io_log(), std::vector<std::string>{expected});
    EXPECT_EQ(outlet_count(&x->ob), 0);
    object_free(box);
    object_free(patcher);
}

TEST_F(OutletTest, NotifyCallsTheOwnersUserconnect) {
    IoNode *x = node("outlettest_userconnect", IO_ALL | IO_USERCONNECT, "x");
    IoNode *plain = node("outlettest_recv", IO_ALL, "plain");
    outlet_notify(outlet_construct(&x->ob, nullptr));
    outlet_notify(outlet_construct(&plain->ob, nullptr));
    EXPECT_EQ(io_log(), std::vector<std::string>{"x userconnect"});
}

void *grab_bang(IoNode *x) {
    outlet_bang(outlet_nth(&x->ob, 0));
    outlet_bang(outlet_nth(&x->ob, 60));
    return nullptr;
}

// An object's outlets take the lending chain's connections for one call, and get their own
// back afterwards; at most 60 are lent.
TEST_F(OutletTest, GrabcallLendsConnectionsForOneCall) {
    static t_class *grabber = [] {
        t_class *k = class_new("outlettest_grabber", nullptr, nullptr, sizeof(IoNode), nullptr, 0);
        class_addmethod(k, as_method(grab_bang), "bang", 0);
        return k;
    }();
    auto *g = static_cast<IoNode *>(object_alloc(grabber));
    IoNode *own = node("outlettest_recv", IO_ALL, "own");
    IoNode *lent = node("outlettest_recv", IO_ALL, "lent");
    IoNode *lender = node("outlettest_lender", IO_ALL, "lender");
    for (int i = 0; i < 61; ++i) {
        outlet_add(outlet_append(&g->ob, nullptr, nullptr), &own->ob);
        outlet_add(outlet_append(&lender->ob, nullptr, S("bang")), &lent->ob);
    }
    t_outlet *first = outlet_nth(&g->ob, 0);
    t_dll *ownconnections = first->o_connections;

    outlet_grabcall(&g->ob, outlet_nth(&lender->ob, 0), nullptr, S("bang"), 0, nullptr);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"lent bang", "own bang"}));
    EXPECT_EQ(first->o_connections, ownconnections);
    EXPECT_EQ(first->o_type, nullptr);

    // Fewer lending outlets than the object has: only as many are lent.
    io_log().clear();
    outlet_grabcall(&g->ob, outlet_nth(&lender->ob, 60), nullptr, S("bang"), 0, nullptr);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"lent bang", "own bang"}));

    // The lending chain ends at stop.
    io_log().clear();
    outlet_grabcall(&g->ob, outlet_nth(&lender->ob, 0), outlet_nth(&lender->ob, 0), S("bang"), 0,
                    nullptr);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"own bang", "own bang"}));
    object_free(g);
}

TEST_F(OutletTest, GrabsendCallsEachReceiverWithTheLentConnections) {
    static t_class *grabber = [] {
        t_class *k = class_new("outlettest_grabber2", nullptr, nullptr, sizeof(IoNode), nullptr, 0);
        class_addmethod(k, as_method(grab_bang), "bang", 0);
        return k;
    }();
    auto *g = static_cast<IoNode *>(object_alloc(grabber));
    IoNode *lent = node("outlettest_recv", IO_ALL, "lent");
    IoNode *src = sender();
    t_outlet *lend = outlet_construct(&src->ob, nullptr);
    outlet_construct(&g->ob, nullptr);
    outlet_add(lend, &lent->ob);
    t_inlet *in = inlet_append(&g->ob, &g->ob, nullptr, nullptr);
    outlet_add(src->out, reinterpret_cast<t_object *>(in));
    EXPECT_EQ(outlet_grabsend(src->out, lend, S("bang"), 0, nullptr), 1);
    EXPECT_EQ(io_log(), std::vector<std::string>{"lent bang"});
    outlet_rm(src->out, reinterpret_cast<t_object *>(in));
    object_free(g);
}

// A pass-through inlet stands for the receivers of the outlet it targets.
TEST_F(OutletTest, PassThroughInletsConnectToTheInnerReceivers) {
    IoNode *dst = node("outlettest_recv", IO_ALL, "dst");
    IoNode *box = node("outlettest_recv", IO_ALL, "box");
    IoNode *src = sender();
    t_outlet *inner = outlet_construct(&box->ob, nullptr);
    t_inlet *pass = inlet_append(&box->ob, reinterpret_cast<t_object *>(inner), nullptr, nullptr);
    pass->i_flags = INOUT_FLAG_PASSTHROUGH;
    outlet_add(inner, &dst->ob);
    ASSERT_EQ(outlet_add(src->out, reinterpret_cast<t_object *>(pass)), 0);
    EXPECT_EQ(outlet_isconnectedto(&dst->ob, src->out), 1);
    ASSERT_NE(pass->i_incoming, nullptr);
    EXPECT_EQ(pass->i_incoming->d_outlet, src->out);
    outlet_int(src->out, 2);
    EXPECT_EQ(io_log(), std::vector<std::string>{"dst int 2"});

    outlet_rm(src->out, reinterpret_cast<t_object *>(pass));
    EXPECT_EQ(src->out->o_connections, nullptr);
    EXPECT_EQ(pass->i_incoming, nullptr);
    outlet_rm(inner, &dst->ob);
}

TEST_F(OutletTest, APassThroughOutletCannotFeedItsOwnSource) {
    IoNode *box = node("outlettest_recv", IO_ALL, "box");
    t_outlet *out = outlet_construct(&box->ob, nullptr);
    t_inlet *in = inlet_append(&box->ob, &box->ob, nullptr, nullptr);
    out->o_flags = INOUT_FLAG_PASSTHROUGH;
    out->o_source = in;
    ConsoleCapture capture;
    EXPECT_EQ(outlet_add(out, reinterpret_cast<t_object *>(in)), 1);
    EXPECT_TRUE(capture.posted("outlet loop"));
}

} // namespace
