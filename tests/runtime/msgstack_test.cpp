// message-stack monitor tests: records pushed only while debugging, the pause at a breakpoint
// and while stepping, continue switching debugging off, quitting while paused, and the atoms a
// record keeps.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/vekapp.h"
#include "runtime/core/class_internal.h"
#include "runtime/messaging/msgstack_internal.h"
#include "runtime/host/servicehooks.h"
#include "tests/doubles/app_debugger.h"
#include "tools/tapcontroller.h"
#include "vek.h"

namespace {

// What a probe saw of the stack when its method ran, and what each pause saw.
struct Seen {
    // The defaults are what look() returns when the stack has no top record: a null receiver,
    // depth 0 and argc -1, which a record holding no atoms could not be mistaken for.
    t_object *receiver = nullptr; // the receiver of the top record
    t_atom_long depth = 0;        // records from the bottom
    t_atom_long argc = -1;
};

// The t_object comes first, so that a pointer to a Probe is also a pointer to its object. The log
// belongs to the fixture, so a probe must be freed before the fixture goes.
struct Probe {
    t_object ob;
    t_outlet *out;
    std::vector<Seen> *log;
};

// Goes through the messages "getstackbase" and "getsize" rather than the struct's fields. The size
// comes back in the returned pointer itself, which is why it is turned into an integer and not
// followed; a stack with no base counts as 0.
t_atom_long node_depth(t_msg_stack *stack) {
    auto *base = static_cast<t_msg_stack_node *>(object_method(stack, gensym("getstackbase")));
    return base ? static_cast<t_atom_long>(
                      reinterpret_cast<t_ptr_int>(object_method(base, gensym("getsize"))))
                : 0;
}

Seen look() {
    Seen s;
    t_msg_stack *stack = msg_stack_getcurrent();
    t_msg_stack_node *top = msg_stack_top(stack);
    if (!top) return s;
    s.receiver = top->n_receiver;
    s.argc = top->n_argc;
    s.depth = node_depth(stack);
    return s;
}

// The look comes before the send, because the send runs the next probe inside this call. The log
// is therefore in the order of the chain: a at index 0, b at index 1.
void *probe_int(Probe *x, t_atom_long n) {
    x->log->push_back(look());
    outlet_int(x->out, n);
    return x;
}

// Sends nothing on, so a list given to src's outlet ends at a and leaves one entry in the log,
// where an int leaves two.
void *probe_list(Probe *x, t_symbol *, t_atom_long, t_atom *) {
    x->log->push_back(look());
    return x;
}

// The class is registered on the first call and shared by the tests after that; call_once keeps a
// second registration under the same name from happening.
t_class *probe_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("msgstacktest_probe", nullptr, nullptr, sizeof(Probe), nullptr, 0);
        class_addmethod(c, as_method(probe_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(probe_list), "list", ATOM_LISTARGS, 0);
    });
    return c;
}

// What the functions queued into the pauses saw.
std::vector<Seen> &pauses() {
    // Static because the queued functions are plain functions with no way to reach the fixture. It
    // outlives each test, so SetUp has to empty it.
    static std::vector<Seen> p;
    return p;
}

void *on_pause_continue(t_object *, t_symbol *, short, t_atom *) {
    pauses().push_back(look());
    msg_stack_continue();
    return nullptr;
}

// The continue is queued before the loop is left, so that it is already waiting when the next
// connection pauses; nothing else in the test would end that second pause.
void *on_pause_step(t_object *x, t_symbol *, short, t_atom *) {
    pauses().push_back(look());
    defer_low(x, as_method(on_pause_continue), nullptr, 0, nullptr);
    msg_stack_exitdebugloop();
    return nullptr;
}

// Sets the quitting flag as well as asking for the quit. The flag is global, and the test that
// queues this function must clear it again.
void *on_pause_quit(t_object *, t_symbol *, short, t_atom *) {
    pauses().push_back(look());
    app_setquitting(true);
    vekapplication_quit();
    return nullptr;
}

// Debugging is a global setting, so it is switched on before each test and off after it, even
// where the test or a continue has switched it off already. The fixture owns the probes and frees
// them once debugging is off.
class MsgStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pauses().clear();
        msg_stack_setdebugging(true);
    }
    void TearDown() override {
        msg_stack_setdebugging(false);
        for (Probe *x : made_)
            object_free(x);
    }
    // src -> a -> b, each probe sending on what it receives.
    void chain() {
        src_ = probe();
        a_ = probe();
        b_ = probe();
        outlet_add(src_->out, &a_->ob);
        outlet_add(a_->out, &b_->ob);
    }
    // Makes an unconnected probe that reports to this fixture's log, and keeps it in made_ so that
    // TearDown frees it even when an assertion ends the test early.
    Probe *probe() {
        auto *x = static_cast<Probe *>(object_alloc(probe_class()));
        x->out = outlet_construct(&x->ob, nullptr);
        x->log = &log_;
        made_.push_back(x);
        return x;
    }
    // The flag sits on the connection, not on the sender, so the pause falls between the two
    // probes. Call chain() first, and pass src_ or a_: b_ has an outlet but is connected to
    // nothing.
    void breakpoint(Probe *sender) { sender->out->o_connections->d_flags |= DLL_FLAG_BREAKPOINT; }

    // Holds entries for a and b only, since the tests send straight from src's outlet without
    // running src's own method.
    std::vector<Seen> log_;
    Probe *src_ = nullptr;
    Probe *a_ = nullptr;
    Probe *b_ = nullptr;

  private:
    std::vector<Probe *> made_;
};

TEST_F(MsgStackTest, WithDebuggingOffNothingIsPushed) {
    chain();
    // Switched off after SetUp switched it on. Both probes still run and log, so the null
    // receivers show missing records and not missing messages.
    msg_stack_setdebugging(false);
    outlet_int(src_->out, 1);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].receiver, nullptr);
    EXPECT_EQ(log_[1].receiver, nullptr);
}

// While debugging, each receiver runs with its own record on top, one above its sender's; the
// stack is empty again afterwards.
TEST_F(MsgStackTest, EachConnectionIsRecordedWhileDebugging) {
    chain();
    outlet_int(src_->out, 1);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].receiver, &a_->ob);
    EXPECT_EQ(log_[0].depth, 1);
    EXPECT_EQ(log_[1].receiver, &b_->ob);
    // a's method is still running when it sends to b, so a's record stays underneath: depth 1 for
    // a, then 2 for b.
    EXPECT_EQ(log_[1].depth, 2);
    EXPECT_EQ(msg_stack_top(msg_stack_getcurrent()), nullptr);
    // The two queries answer different things: with debugging on and no pause under way, the first
    // gives 0 and the second true.
    EXPECT_EQ(msg_stack_isdebugging(), 0);
    EXPECT_TRUE(msg_stack_debugging());
}

// Counts the debugger window's "showdebugger" and the watchpoint list's refreshes while it lives.
class DebuggerCalls {
  public:
    // The old hooks are saved in the initializers, before the body replaces them. The hooks are
    // plain function pointers, so their lambdas can capture nothing and count in statics, which
    // are zeroed here to drop an earlier object's counts.
    DebuggerCalls()
        : show_(debugger_hooks().app_showdebugger), update_(tapcontroller_hooks().scheduleupdate) {
        shows() = updates() = 0;
        debugger_hooks().app_showdebugger = [](t_atom_long, t_atom_long) { ++shows(); };
        tapcontroller_hooks().scheduleupdate = [] { ++updates(); };
    }
    ~DebuggerCalls() {
        debugger_hooks().app_showdebugger = show_;
        tapcontroller_hooks().scheduleupdate = update_;
    }
    // A copy would put the saved hooks back a second time, possibly over hooks set since.
    DebuggerCalls(const DebuggerCalls &) = delete;
    DebuggerCalls &operator=(const DebuggerCalls &) = delete;
    static int &shows() {
        static int n = 0;
        return n;
    }
    static int &updates() {
        static int n = 0;
        return n;
    }

  private:
    void (*show_)(t_atom_long, t_atom_long);
    void (*update_)();
};

TEST_F(MsgStackTest, ABreakpointPausesBeforeTheReceiverRuns) {
    chain();
    breakpoint(src_);
    DebuggerCalls calls;
    // Queued before the send, because outlet_int does not return until the pause inside it has
    // ended. The function waits in the low-priority queue and runs during the pause.
    defer_low(&src_->ob, as_method(on_pause_continue), nullptr, 0, nullptr);
    outlet_int(src_->out, 1);
    ASSERT_EQ(pauses().size(), 1u);
    EXPECT_EQ(pauses()[0].receiver, &a_->ob);
    EXPECT_EQ(pauses()[0].depth, 1);
    EXPECT_EQ(DebuggerCalls::shows(), 1);
    // The receivers ran after the pause; the continued run switched debugging off at the end.
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_FALSE(msg_stack_debugging());
    EXPECT_FALSE(msg_stack_paused());
    EXPECT_EQ(*app_overdrive(), 0); // the continued run put the saved overdrive setting back
    EXPECT_EQ(DebuggerCalls::updates(), 1);
}

// The top record's attributes while paused, read as the debugger window reads them.
struct NodeAttrs {
    // Copies of the atoms, because the test checks them after outlet_list has returned, when the
    // record is no longer on the stack.
    std::vector<t_atom> classsym, messagesym, arguments, patchersym, breakpoint, sender;
    std::vector<t_atom> firstargument; // "arguments" into a caller's one-atom room
    t_symbol *label = nullptr;
};

NodeAttrs &node_attrs() {
    static NodeAttrs a;
    return a;
}

// A zero count and a null pointer ask the getter to allocate the atoms, which then belong to the
// caller: they are copied out and freed here. A failed read gives an empty vector, so the tests
// check the size before they touch an element.
std::vector<t_atom> attr_value(t_object *o, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<t_atom> out;
    if (object_attr_getvalueof(o, gensym(name), &ac, &av) == VEK_ERR_NONE && av) {
        out.assign(av, av + ac);
        sysmem_freeptr(av);
    }
    return out;
}

void *on_pause_readattrs(t_object *, t_symbol *, short, t_atom *) {
    auto *top = reinterpret_cast<t_object *>(msg_stack_top(msg_stack_getcurrent()));
    NodeAttrs &a = node_attrs();
    a.classsym = attr_value(top, "classsym");
    a.messagesym = attr_value(top, "messagesym");
    a.arguments = attr_value(top, "arguments");
    a.patchersym = attr_value(top, "patchersym");
    a.breakpoint = attr_value(top, "breakpoint");
    a.sender = attr_value(top, "senderclasssym");
    // Here the count and pointer go in already set, so the getter fills the caller's room instead
    // of allocating, and there is nothing to free. With the list 7, 2.5, x, one atom comes back:
    // 7.
    t_atom one;
    t_atom *room = &one;
    t_atom_long ac = 1;
    object_attr_getvalueof(top, gensym("arguments"), &ac, &room);
    a.firstargument.assign(room, room + ac);
    // The label is an attribute of the attribute, so it is asked of the record's class and not of
    // the record.
    t_atom_long lc = 0;
    t_atom *lv = nullptr;
    if (class_attr_attr_getvalueof(object_class(top), gensym("classsym"), gensym("label"), &lc,
                                   &lv) == VEK_ERR_NONE &&
        lv) {
        a.label = atom_getsym(lv);
        sysmem_freeptr(lv);
    }
    msg_stack_continue();
    return nullptr;
}

TEST_F(MsgStackTest, ARecordAnswersItsAttributes) {
    chain();
    breakpoint(src_);
    // Clears the static first, so that values left by an earlier run cannot pass for this one's if
    // the queued function never runs.
    node_attrs() = NodeAttrs{};
    defer_low(&src_->ob, as_method(on_pause_readattrs), nullptr, 0, nullptr);
    t_atom list[3];
    atom_setlong(list, 7);
    atom_setfloat(list + 1, 2.5);
    atom_setsym(list + 2, gensym("x"));
    outlet_list(src_->out, gensym("list"), 3, list);
    const NodeAttrs &a = node_attrs();
    ASSERT_EQ(a.classsym.size(), 1u);
    EXPECT_EQ(atom_getsym(a.classsym.data()), gensym("msgstacktest_probe"));
    ASSERT_EQ(a.messagesym.size(), 1u);
    EXPECT_EQ(atom_getsym(a.messagesym.data()), gensym("list"));
    ASSERT_EQ(a.arguments.size(), 3u);
    EXPECT_EQ(atom_getlong(a.arguments.data()), 7);
    EXPECT_EQ(atom_getfloat(a.arguments.data() + 1), 2.5);
    EXPECT_EQ(atom_getsym(a.arguments.data() + 2), gensym("x"));
    ASSERT_EQ(a.firstargument.size(), 1u);
    EXPECT_EQ(atom_getlong(a.firstargument.data()), 7);
    // Probes live in no patcher; no watchpoint was found on the cord.
    ASSERT_EQ(a.patchersym.size(), 1u);
    EXPECT_EQ(atom_getsym(a.patchersym.data()), gensym("<none>"));
    ASSERT_EQ(a.breakpoint.size(), 1u);
    EXPECT_EQ(atom_gettype(a.breakpoint.data()), ATOM_SYM);
    EXPECT_EQ(atom_getsym(a.breakpoint.data()), gensym(""));
    ASSERT_EQ(a.sender.size(), 1u);
    // The same name as classsym, since sender and receiver are both probes.
    EXPECT_EQ(atom_getsym(a.sender.data()), gensym("msgstacktest_probe"));
    EXPECT_EQ(a.label, gensym("Target Class"));
}

// "getstacktop" names the cord's receiver while paused.
void *on_pause_gettop(t_object *, t_symbol *, short, t_atom *) {
    auto *top = static_cast<t_msg_stack_node *>(
        object_method(msg_stack_getcurrent(), gensym("getstacktop")));
    Seen s;
    // Only the receiver is filled in; depth and argc keep their defaults and are not checked by
    // the test.
    s.receiver = top ? static_cast<t_object *>(object_method(top, gensym("getdst"))) : nullptr;
    pauses().push_back(s);
    msg_stack_continue();
    return nullptr;
}

TEST_F(MsgStackTest, GetstacktopNamesTheCordsReceiver) {
    chain();
    // The breakpoint is on the second cord, so a has already run and b is the receiver named.
    breakpoint(a_);
    defer_low(&src_->ob, as_method(on_pause_gettop), nullptr, 0, nullptr);
    outlet_int(src_->out, 1);
    ASSERT_EQ(pauses().size(), 1u);
    EXPECT_EQ(pauses()[0].receiver, &b_->ob);
    EXPECT_EQ(log_.size(), 2u);
}

// A step ends one pause only: the next connection pauses again, until continue.
TEST_F(MsgStackTest, SteppingPausesAtEachConnection) {
    chain();
    // Only the cord from src to a carries a breakpoint; the second pause, on the cord from a to b,
    // comes from the step alone.
    breakpoint(src_);
    defer_low(&src_->ob, as_method(on_pause_step), nullptr, 0, nullptr);
    outlet_int(src_->out, 1);
    ASSERT_EQ(pauses().size(), 2u);
    EXPECT_EQ(pauses()[0].receiver, &a_->ob);
    EXPECT_EQ(pauses()[1].receiver, &b_->ob);
    EXPECT_EQ(pauses()[1].depth, 2);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_FALSE(msg_stack_debugging());
}

TEST_F(MsgStackTest, QuittingWhilePausedEmptiesTheStack) {
    chain();
    breakpoint(a_);
    defer_low(&src_->ob, as_method(on_pause_quit), nullptr, 0, nullptr);
    outlet_int(src_->out, 1);
    // Cleared before the first assertion, which could leave the test early and let later tests run
    // as if the application were quitting.
    app_setquitting(false);
    ASSERT_EQ(pauses().size(), 1u);
    // a ran before the pause; b never did, and no record is left.
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(msg_stack_top(msg_stack_getcurrent()), nullptr);
    EXPECT_FALSE(msg_stack_aborting());
    EXPECT_FALSE(msg_stack_paused());
    EXPECT_FALSE(msg_stack_inloop());
}

TEST_F(MsgStackTest, ARecordKeepsAtMost256Atoms) {
    chain();
    std::vector<t_atom> atoms(300);
    for (size_t i = 0; i < atoms.size(); ++i)
        atom_setlong(&atoms[i], static_cast<t_atom_long>(i));
    // 300 atoms go in and the record's count stops at 256.
    outlet_list(src_->out, gensym("list"), 300, atoms.data());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].argc, kMsgStackAtomsMax);
    // Pins the number itself, as the line above would hold for whatever value the constant had.
    EXPECT_EQ(kMsgStackAtomsMax, 256);
}

TEST_F(MsgStackTest, TheStartUpBindsTheCurrentStack) {
    // The symbol is bound to the function's address and not to an object, so its s_thing must be
    // cast back and called, never sent a message.
    EXPECT_EQ(gensym("__MSG_STACK_CURRENT__")->s_thing,
              reinterpret_cast<t_object *>(msg_stack_getcurrent));
    t_msg_stack *stack = msg_stack_getcurrent();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack, msg_stack_getcurrent());
    EXPECT_EQ(object_method(stack, gensym("addclient")), nullptr);
    // Expects a stack with no clients at the start. The removal below brings the count back to 0,
    // as the stack is shared with the other tests.
    EXPECT_EQ(stack->s_clients, 1);
    object_method(stack, gensym("removeclient"));
    EXPECT_EQ(stack->s_clients, 0);
}

} // namespace
