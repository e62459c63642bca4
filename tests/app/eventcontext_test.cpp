// event context, eventreporter, keyboard and float-call tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vek_eventcontext.h"
#include "app/idle.h"
#include "app/keys.h"
#include "app/keys_internal.h"
#include "app/messfloats.h"
#include "objects/creators.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/key_state.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Pushes a context for the life of the guard, as every pusher does.
class ContextGuard {
  public:
    // The push comes first because its result, the context that was current until then, is what
    // goes into previous. Popping reads that link to restore it, so a context pushed without the
    // link would cut off the ones below.
    ContextGuard(t_atom_long kind, t_atom_long variant, t_object *object) {
        t_eventcontext *c = eventcontext_new(kind, variant, object);
        c->previous = eventcontext_push(c);
    }
    // The guard keeps no pointer to its context and pops whatever is current, so guards must end
    // in reverse order of creation, as nested scopes make them do.
    ~ContextGuard() { eventcontext_pop(); }
};

class EventReporterTest : public ::testing::Test {
  protected:
    // Clears the current context first, so each test starts from none whatever ran before. The
    // recorder then listens on outlet 0, where the report comes out.
    void SetUp() override {
        saved_ = eventcontext_push(nullptr);
        reporter_ = static_cast<t_object *>(object_new(gensym("box"), gensym("eventreporter")));
        ASSERT_NE(reporter_, nullptr);
        outlet_add(outlet_nth(reporter_, 0), recorder_.object());
    }
    // The saved context is pushed back without writing its previous field, so its own chain stays
    // as it was.
    void TearDown() override {
        object_free(reporter_);
        eventcontext_push(saved_);
    }
    // Bangs the reporter and returns the latest recorded message, or an empty string if nothing
    // has been recorded. The recorder is not emptied between calls, which is why the last entry is
    // taken and not the first.
    std::string report() {
        typedmess(reporter_, gensym("bang"), 0, nullptr);
        return recorder_.messages().empty() ? std::string() : recorder_.messages().back();
    }

    t_eventcontext *saved_ = nullptr;
    t_object *reporter_ = nullptr;
    // Declared as a member so that it outlives the reporter: TearDown frees the reporter, and with
    // it the connection, before members are destroyed.
    MessageRecorder recorder_;
};

TEST_F(EventReporterTest, AUiMouseContextReportsItsClassAndVariant) {
    ContextGuard context(EVENTCONTEXT_UI, EVENTCONTEXT_VARIANT_MOUSE, nullptr);
    EXPECT_EQ(report(), "event class_ui variant_mouse 0 <none> <none> <none>");
}

TEST_F(EventReporterTest, ClassesAndVariantsByNumberWithOthersNamedAsOther) {
    struct Case {
        t_atom_long kind, variant;
        // Only the start of the report; the object fields that follow are left to other tests.
        const char *expected;
    };
    const Case cases[] = {
        {EVENTCONTEXT_SCHEDULER, 0, "event class_scheduler variant_none 0"},
        {EVENTCONTEXT_LOADING, EVENTCONTEXT_VARIANT_LOADBANG,
         "event class_loading variant_loadbang 0"},
        {EVENTCONTEXT_STARTUP, 0, "event class_startup variant_none 0"},
        {EVENTCONTEXT_UI, EVENTCONTEXT_VARIANT_ENTERTEXT, "event class_ui variant_entertext 0"},
        {9, 2305, "event class_other variant_other 0"},
    };
    for (const Case &c : cases) {
        // Scoped to one iteration, so each case is popped before the next is pushed and no case
        // sees another as its previous.
        ContextGuard context(c.kind, c.variant, nullptr);
        // rfind with position 0 can match only at the start, so a result of 0 means the report
        // begins with the expected text.
        EXPECT_EQ(report().rfind(c.expected, 0), 0u) << c.expected;
    }
}

TEST_F(EventReporterTest, AnObjectWithoutAPatcherGivesItsClassName) {
    ContextGuard context(EVENTCONTEXT_QUEUE, 0, recorder_.object());
    std::string r = report();
    EXPECT_EQ(r.rfind("event class_queue variant_none 0 apptest_recorder", 0), 0u) << r;
    EXPECT_NE(r.find("<none> <none>"), std::string::npos);
}

TEST_F(EventReporterTest, ALoadbangInAnUnsavedPatcherNamesItUntitled) {
    auto *p =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    {
        // The inner block pops this context before the patcher is freed, so no current context
        // refers to a dead object.
        ContextGuard context(EVENTCONTEXT_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, p);
        EXPECT_EQ(report(),
                  "event class_loading variant_loadbang 0 jpatcher patcher_untitled <none>");
    }
    object_free(p);
}

TEST_F(EventReporterTest, WithoutAContextItSaysSoAndSendsNone) {
    // Must exist before the report, since the console line is posted while the bang runs.
    ConsoleCapture capture;
    EXPECT_EQ(report(), "event <none> <none> 0 <none> <none> <none>");
    EXPECT_TRUE(capture.posted("no event context"));
}

TEST(EventContextTest, PopRestoresThePreviousAndWithNoneLeavesNone) {
    t_eventcontext *saved = eventcontext_push(nullptr);
    eventcontext_pop(); // nothing current: stays none
    EXPECT_EQ(eventcontext_get(), nullptr);
    t_eventcontext *outer = eventcontext_new(EVENTCONTEXT_UI, 0, nullptr);
    // Nothing is current here, so outer's previous becomes null; inner's becomes outer. The two
    // pops below walk that chain back: inner, outer, none.
    outer->previous = eventcontext_push(outer);
    t_eventcontext *inner = eventcontext_new(EVENTCONTEXT_QUEUE, 0, nullptr);
    inner->previous = eventcontext_push(inner);
    EXPECT_EQ(eventcontext_get(), inner);
    EXPECT_EQ(inner->value, 0);
    eventcontext_pop();
    EXPECT_EQ(eventcontext_get(), outer);
    eventcontext_pop();
    EXPECT_EQ(eventcontext_get(), nullptr);
    eventcontext_push(saved);
}

// The listener bound to "##keylistener##" records its four values.
std::vector<t_atom_long> g_heard;

// Overwrites the whole vector, so only the latest call is kept and an empty vector means no call
// since SetUp.
void key_listener(t_atom_long a, t_atom_long b, t_atom_long m, t_atom_long d) {
    g_heard = {a, b, m, d};
}

// A key object's outlets carry what the routing sends through the shared sources.
class KeyRoutingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key_ = static_cast<t_object *>(key_new());
        ASSERT_NE(key_, nullptr);
        for (int i = 0; i < 4; ++i)
            outlet_add(outlet_nth(key_, i), outs_[i].object());
        // The symbol carries a plain function here, not an object, so its four arguments must
        // match what the routing passes. TearDown clears it so that keys in later tests do not
        // reach this listener.
        gensym("##keylistener##")->s_thing = method_asthing(as_method(key_listener));
        g_heard.clear();
    }
    void TearDown() override {
        gensym("##keylistener##")->s_thing = nullptr;
        object_free(key_);
    }

    MessageRecorder outs_[4];
    t_object *key_ = nullptr; // freed first, with its connections
};

TEST_F(KeyRoutingTest, TheBit512ReachesTheListenerButNoKeyOutlet) {
    // The result is 1 although the outlets stay silent.
    EXPECT_EQ(vek_unicodekeydown(97, 65, 512, 3), 1);
    EXPECT_EQ(g_heard, (std::vector<t_atom_long>{97, 65, 512, 3}));
    for (const MessageRecorder &o : outs_)
        EXPECT_TRUE(o.messages().empty());
}

TEST_F(KeyRoutingTest, TheOutletsGetTheValuesWithTheModifiersInTheOldLayout) {
    EXPECT_EQ(vek_unicodekeydown(97, 65, 1 | 2 | 256 | 8 | 4 | 16, 3), 1);
    EXPECT_EQ(outs_[3].messages(), (std::vector<std::string>{"int 3"}));
    // 7936 is 0x1F00, that is 256 + 512 + 1024 + 2048 + 4096: six modifier bits go in and five
    // come out, so the translation is not one to one.
    EXPECT_EQ(outs_[2].messages(), (std::vector<std::string>{"int 7936"}));
    EXPECT_EQ(outs_[1].messages(), (std::vector<std::string>{"int 65"}));
    EXPECT_EQ(outs_[0].messages(), (std::vector<std::string>{"int 97"}));
    vek_unicodekeydown(0, -1, 0, 0); // no character and no key: only the last two outlets
    // Still the one message from the first key: neither character 0 nor key -1 is sent on.
    EXPECT_EQ(outs_[1].messages().size(), 1u);
    EXPECT_EQ(outs_[0].messages().size(), 1u);
}

TEST(KeyQueryTest, IsKeyDown57ReadsTheCapsLockToggle) {
    app_setcapslock(true);
    EXPECT_EQ(IsKeyDown(57), 1);
    // The exact value requires that no other modifier is held, so caps lock alone accounts for
    // 1024.
    EXPECT_EQ(CurrentOptionKeysDown(), 1024);
    EXPECT_EQ(IsKeyDown(60), 0);
    app_setcapslock(false);
    EXPECT_EQ(IsKeyDown(57), 0);
    app_setctrlperiodkey(true);
    EXPECT_EQ(CtrlPeriodKeyDown(), 1);
    EXPECT_EQ(CmdKeyDown(), 0x8000);
    EXPECT_EQ(CtrlKeyDown(), 0); // the old control key is the right mouse button
    // Both switches outlive the test, so each is turned off again after use.
    app_setctrlperiodkey(false);
}

// Methods of every shape the float calls are asked for, recording what arrived.
std::string g_args;

// std::to_string prints six decimals, so 0.5 is recorded as 0.500000 and integers can be told from
// floats in the text.
void *m_llf(void *, t_ptr_int a, t_ptr_int b, double c) {
    g_args = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    return nullptr;
}

void *m_sfl(void *, t_symbol *a, double b, t_ptr_int c) {
    g_args = std::string(a->s_name) + " " + std::to_string(b) + " " + std::to_string(c);
    return nullptr;
}

void *m_fff(void *, double a, double b, double c) {
    g_args = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    return nullptr;
}

// Returns its receiver, so the caller can check that both the object and the return value pass
// through.
void *m_f(void *x, double a) {
    g_args = std::to_string(a);
    return x;
}

// Takes no leading object, unlike the methods above; this is the shape mess_callwithfloats_result
// calls. The returned address serves only as a recognisable result.
void *c_fl(double a, t_ptr_int b) {
    g_args = std::to_string(a) + " " + std::to_string(b);
    return &g_args;
}

TEST(MessFloatsTest, EachCombinationArrivesInAtomOrder) {
    t_atom av[3];
    atom_setlong(av, 7);
    atom_setlong(av + 1, -2);
    atom_setfloat(av + 2, 0.5);
    // The key packs four bits per atom, the first atom lowest: 1 for an integer, 2 for a float, 3
    // for a symbol. Integer, integer, float gives 1 + 1*16 + 2*256 = 529.
    EXPECT_EQ(mess_floatkey(3, av), 529);
    mess_callwithfloats(gensym("m"), 3, av, as_method(m_llf), nullptr);
    EXPECT_EQ(g_args, "7 -2 0.500000");
    atom_setsym(av, gensym("s"));
    atom_setfloat(av + 1, 1.5);
    atom_setlong(av + 2, 9);
    // Symbol, float, integer: 3 + 2*16 + 1*256 = 291.
    EXPECT_EQ(mess_floatkey(3, av), 291);
    mess_callwithfloats(gensym("m"), 3, av, as_method(m_sfl), nullptr);
    EXPECT_EQ(g_args, "s 1.500000 9");
    for (t_atom &a : av)
        atom_setfloat(&a, 0.25);
    // Three floats: 2 + 2*16 + 2*256 = 546.
    EXPECT_EQ(mess_floatkey(3, av), 546);
    mess_callwithfloats(gensym("m"), 3, av, as_method(m_fff), nullptr);
    EXPECT_EQ(g_args, "0.250000 0.250000 0.250000");
    int x = 0;
    EXPECT_EQ(mess_callwithfloats(gensym("m"), 1, av, as_method(m_f), &x), &x);
    EXPECT_EQ(g_args, "0.250000");
    // Only the second atom changes; the first is still the float 0.25, which makes the pair float,
    // integer.
    atom_setlong(av + 1, 4);
    EXPECT_EQ(mess_callwithfloats_result(gensym("c"), 2, av, as_method(c_fl)), &g_args);
    EXPECT_EQ(g_args, "0.250000 4");
}

TEST(MessFloatsTest, OtherCombinationsAreRefusedWithTheirKey) {
    t_atom av[4];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    atom_setfloat(av + 2, 1);
    atom_setfloat(av + 3, 1);
    // A marker that shows no method ran, since m_fff would overwrite it.
    g_args = "untouched";
    ConsoleCapture capture;
    mess_callwithfloats(gensym("four"), 4, av, as_method(m_fff), nullptr);
    mess_callwithfloats(gensym("nofloat"), 2, av, as_method(m_fff), nullptr);
    EXPECT_EQ(g_args, "untouched");
    // The posted number is the same packed key: 1 + 1*16 + 2*256 + 2*4096 = 8721 for four atoms,
    // and 1 + 1*16 = 17 for the two integers.
    EXPECT_TRUE(capture.posted("four: 8721: unknown argument combination"));
    EXPECT_TRUE(capture.posted("nofloat: 17: unknown argument combination"));
}

} // namespace
