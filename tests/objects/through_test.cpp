// named bus tests: send and receive ends, the bus's life, names taken by other objects, messages
// across schedulers and sent to the bus itself.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/host/nativecall.h"
#include "objects/through.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/sched.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

// A stand-in patcher whose objects run on the scheduler it names.
t_object *holder_of(t_scheduler *s) {
    static t_class *c = class_new("objtest_holder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    object_obex_store(x, gensym("#S"), reinterpret_cast<t_object *>(s));
    return x;
}

// The object made of the text as if its box lay in a patcher served by the scheduler.
t_object *make_on(t_scheduler *s, const std::string &text) {
    t_object *holder = holder_of(s);
    t_object *x = nullptr;
    {
        BindingScope patcher(gensym("#P"), holder);
        x = make(text);
    }
    object_free(holder);
    return x;
}

int g_completions = 0;

void count_completion(void *) {
    ++g_completions;
}

} // namespace

TEST(Buses, EndsShareOneBusThatGoesWithTheLastOfThem) {
    t_symbol *name = gensym("objtest_bus_life");
    t_object *s = make("s objtest_bus_life");
    ASSERT_NE(s, nullptr);
    t_object *bus = name->s_thing;
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(object_classname(bus), gensym("through"));
    t_object *r = make("r objtest_bus_life");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(name->s_thing, bus);
    Recorder rec;
    rec.listen(r);
    send_parsed(s, "int 7");
    send_parsed(s, "float 0.5");
    send_parsed(s, "bang");
    send_parsed(s, "list 1 2");
    send_parsed(s, "foo bar 3");
    EXPECT_EQ(rec.heard(), (Texts{"int 7", "float 0.5", "bang", "list 1 2", "foo bar 3"}));
    object_free(s);
    EXPECT_EQ(name->s_thing, bus);
    object_free(r);
    EXPECT_EQ(name->s_thing, nullptr);
}

TEST(Buses, NameOfAnotherObjectIsRefused) {
    t_object *other = make("s objtest_taken_holder");
    ASSERT_NE(other, nullptr);
    BindingScope taken(gensym("objtest_taken"), other);
    for (const char *text : {"s objtest_taken", "send objtest_taken", "r objtest_taken",
                             "receive objtest_taken", "v objtest_taken", "value objtest_taken"}) {
        ConsoleCapture capture;
        EXPECT_EQ(make(text), nullptr) << text;
        EXPECT_TRUE(capture.posted("objtest_taken: already exists")) << text;
        EXPECT_EQ(gensym("objtest_taken")->s_thing, other) << text;
    }
    object_free(other);
}

TEST(Buses, UnnamedReceiveHearsNothingUntilSetAndSetWithoutNameDetaches) {
    t_object *r = make("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(object_class(r)->c_noinlet, 0);
    t_object *s = make("s objtest_bus_set");
    Recorder rec;
    rec.listen(r);
    send_parsed(s, "int 1");
    send_parsed(r, "set objtest_bus_set");
    send_parsed(s, "int 2");
    send_parsed(r, "set objtest_bus_set");
    send_parsed(s, "int 3");
    send_parsed(r, "set");
    send_parsed(s, "int 4");
    EXPECT_EQ(rec.heard(), (Texts{"int 2", "int 3"}));
    object_free(r);
    object_free(s);
    EXPECT_EQ(gensym("objtest_bus_set")->s_thing, nullptr);
}

// Connections change on the main thread: a "set" from another thread waits for the main queue.
TEST(Buses, SetFromAnotherThreadWaitsForTheMainThread) {
    t_object *r = make("r");
    t_object *s = make("s objtest_bus_defer");
    Recorder rec;
    rec.listen(r);
    std::thread other([&] { send_parsed(r, "set objtest_bus_defer"); });
    other.join();
    send_parsed(s, "int 1");
    sched_dequeue();
    send_parsed(s, "int 2");
    EXPECT_EQ(rec.heard(), Texts{"int 2"});
    object_free(r);
    object_free(s);
}

// Evaluating a message box line that begins with the name sends to the bus object itself.
TEST(Buses, MessageToTheBusObjectReachesItsReceivers) {
    t_object *r = make("r objtest_bus_direct");
    ASSERT_NE(r, nullptr);
    Recorder rec;
    rec.listen(r);
    t_object *bus = gensym("objtest_bus_direct")->s_thing;
    send_parsed(bus, "int 5");
    send_parsed(bus, "hello 1");
    send_parsed(bus, "bang");
    EXPECT_EQ(rec.heard(), (Texts{"int 5", "hello 1", "bang"}));
    object_free(r);
}

namespace {

// Two schedulers besides the main one, with the objects a test makes on them, which go first.
class TwoSchedulers : public ::testing::Test {
  protected:
    TwoSchedulers() { scheduler_settime(two, 100.0); }
    ~TwoSchedulers() override {
        for (t_object *x : made_)
            object_free(x);
        object_free(one);
        object_free(two);
    }
    t_object *on(t_scheduler *s, const std::string &text) {
        t_object *x = make_on(s, text);
        if (x) made_.push_back(x);
        return x;
    }
    void drop(t_object *x) {
        std::erase(made_, x);
        object_free(x);
    }
    static t_through *bus(const char *name) {
        return reinterpret_cast<t_through *>(gensym(name)->s_thing);
    }
    // Runs the sending on a thread of its own, as a scheduler's thread would.
    template <typename Send> static void off_main(Send send) {
        std::thread sender(send);
        sender.join();
    }

    t_scheduler *one = scheduler_new();
    t_scheduler *two = scheduler_new();

  private:
    std::vector<t_object *> made_;
};

} // namespace

TEST_F(TwoSchedulers, SendFromTheMainThreadReachesEverySchedulerAtOnce) {
    Recorder rec1, rec2;
    rec1.listen(on(one, "r objtest_bus_main"));
    rec2.listen(on(two, "r objtest_bus_main"));
    send_parsed(on(one, "s objtest_bus_main"), "int 9");
    EXPECT_EQ(rec1.heard(), (Texts{"int 9"}));
    EXPECT_EQ(rec2.heard(), (Texts{"int 9"}));
}

// From a scheduler's own thread, its receivers hear at once; another scheduler's receivers hear
// when that scheduler's clock fires, in sending order, and the completion waits for them.
TEST_F(TwoSchedulers, SendFromAnotherSchedulerQueuesForTheOthersInOrder) {
    Recorder rec1, rec2;
    rec1.listen(on(one, "r objtest_bus_far"));
    rec2.listen(on(two, "r objtest_bus_far"));
    t_object *s = on(one, "s objtest_bus_far");
    g_completions = 0;
    off_main([&] {
        scheduler_set(one);
        send_parsed(s, "int 1");
        send_parsed(s, "foo 2");
        t_atom a;
        atom_setlong(&a, 3);
        through_send(bus("objtest_bus_far"), &a, one, nullptr, 0, gensym("int"), 1,
                     as_method(count_completion), nullptr);
    });
    EXPECT_EQ(rec1.heard(), (Texts{"int 1", "foo 2", "int 3"}));
    EXPECT_TRUE(rec2.heard().empty());
    EXPECT_EQ(g_completions, 0);
    scheduler_run(two, 100.0);
    EXPECT_EQ(rec2.heard(), (Texts{"int 1", "foo 2", "int 3"}));
    EXPECT_EQ(g_completions, 1);
}

// A dispatch that may not queue reaches only who can hear it now, and completes at once.
TEST_F(TwoSchedulers, DispatchThatMayNotQueueSkipsOtherSchedulers) {
    Recorder rec1, rec2;
    rec1.listen(on(one, "r objtest_bus_noqueue"));
    rec2.listen(on(two, "r objtest_bus_noqueue"));
    g_completions = 0;
    off_main([&] {
        through_send(bus("objtest_bus_noqueue"), nullptr, one, nullptr, THROUGH_NOQUEUE,
                     gensym("bang"), 0, as_method(count_completion), nullptr);
    });
    EXPECT_EQ(g_completions, 1);
    scheduler_run(two, 1000.0);
    EXPECT_EQ(rec1.heard(), (Texts{"bang"}));
    EXPECT_TRUE(rec2.heard().empty());
}

// A receive freed while a message waits for its scheduler's clock leaves nothing behind.
TEST_F(TwoSchedulers, QueuedMessagesGoWithTheirPeer) {
    t_object *far = on(two, "r objtest_bus_gone");
    on(one, "s objtest_bus_gone");
    g_completions = 0;
    off_main([&] {
        through_send(bus("objtest_bus_gone"), nullptr, one, nullptr, 0, gensym("bang"), 0,
                     as_method(count_completion), nullptr);
    });
    EXPECT_EQ(g_completions, 0);
    drop(far);
    EXPECT_EQ(g_completions, 1);
    scheduler_run(two, 1000.0);
}

namespace {

// Leaves "<itself> objtest_presetter int <value>" in the buffer that collects a preset.
struct t_presetter {
    t_object ob;
    t_atom_long value;
};

void presetter_preset(t_presetter *x) {
    auto *b = reinterpret_cast<t_binbuf *>(gensym("_preset")->s_thing);
    if (b) binbuf_vinsert(b, "ossl", x, gensym("objtest_presetter"), gensym("int"), x->value);
}

t_object *presetter_new(t_atom_long value) {
    static t_class *c = [] {
        t_class *k =
            class_new("objtest_presetter", nullptr, nullptr, sizeof(t_presetter), nullptr, 0);
        class_addmethod(k, as_method(presetter_preset), "preset", 0);
        return k;
    }();
    auto *x = static_cast<t_presetter *>(object_alloc(c));
    x->value = value;
    return &x->ob;
}

// The messages of a buffer, one text each, objects shown as "obj" and the send as "send-obj".
Texts messages_of(t_binbuf *b, t_object *send) {
    Texts out(1);
    t_atom_long type = 0;
    t_ptr_int value = 0;
    t_atom a;
    while (binbuf_getatom(b, &type, &value, &a) == 0) {
        std::string &line = out.back();
        if (a.a_type == ATOM_SEMI) {
            out.emplace_back();
            continue;
        }
        if (!line.empty()) line += " ";
        if (a.a_type == ATOM_OBJ)
            line += atom_getobj(&a) == send ? "send-obj" : "obj";
        else if (a.a_type == ATOM_SYM)
            line += atom_getsym(&a)->s_name;
        else
            line += std::to_string(atom_getlong(&a));
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

} // namespace

// A preset taken through a send collects what its receivers' objects give, renamed to the send;
// taken on a scheduler's thread, it skips the receivers of other schedulers.
TEST_F(TwoSchedulers, PresetThroughASendNamesTheSend) {
    t_object *near = on(one, "r objtest_bus_preset");
    t_object *far = on(two, "r objtest_bus_preset");
    t_object *s = on(one, "s objtest_bus_preset");
    t_object *p1 = presetter_new(11);
    t_object *p2 = presetter_new(22);
    outlet_add(outlet_nth(near, 0), p1);
    outlet_add(outlet_nth(far, 0), p2);
    t_binbuf *preset = binbuf_new();
    {
        BindingScope collecting(gensym("_preset"), reinterpret_cast<t_object *>(preset));
        send_parsed(s, "preset");
        off_main([&] { send_parsed(s, "preset"); });
        EXPECT_EQ(gensym("_preset")->s_thing, reinterpret_cast<t_object *>(preset));
    }
    EXPECT_EQ(messages_of(preset, s),
              (Texts{"send-obj send int 11", "send-obj send int 22", "send-obj send int 11"}));
    scheduler_run(two, 1000.0);
    object_free(preset);
    outlet_rm(outlet_nth(near, 0), p1);
    outlet_rm(outlet_nth(far, 0), p2);
    object_free(p1);
    object_free(p2);
}

// A grab naming a bus lends its outlets to what hangs below the receives of its own scheduler:
// their answers come out of the grab, not out of their own connections.
TEST_F(TwoSchedulers, GrabNamingABusGetsWhatIsDownstreamOfItsSchedulersReceives) {
    Recorder below;
    const struct {
        t_scheduler *scheduler;
        const char *adder;
        const char *answer;
    } cases[] = {{one, "+ 10", "int 15"}, {two, "+ 20", "int 25"}};
    for (const auto &c : cases) {
        t_object *r = on(c.scheduler, "r objtest_bus_grab");
        t_object *add = on(c.scheduler, c.adder);
        outlet_add(outlet_nth(r, 0), add);
        below.listen(add);
    }
    for (const auto &c : cases) {
        Recorder grabbed;
        t_object *grab = on(c.scheduler, "grab 1 objtest_bus_grab");
        grabbed.listen(grab);
        send_parsed(grab, "int 5");
        EXPECT_EQ(grabbed.heard(), Texts{c.answer}) << c.adder;
        drop(grab);
    }
    EXPECT_TRUE(below.heard().empty());
}
