// old-style class tests: definitions and their method tables, refused definitions, quit tasks
// and the plug-in helpers of the older interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app_init.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/runtime_init.h"
#include "standins/patcher.h"
#include "standins/patcher_box.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"
#include "vek_oldstyle.h"

namespace {

// Drives the old-style class interface and checks what comes back through object fields, return
// values and captured console text. A class is built by opening a context, declaring the class,
// adding its methods and closing the context; the define helper keeps that order and hands back
// the finished class. Registered classes outlive a test, so tests either take a new name for each
// run or keep the class in statics. The quit-task tests log to a shared vector inside child
// processes, and the remaining tests cover inlets, event counters, boxes, retired calls and
// creation by name.
struct t_oldtest {
    t_object ob;
    // Written by the constructor and by the message methods, so a test can tell which object was
    // reached and with what value.
    t_atom_long last;
};

// oldtest_new allocates from this class whichever class it was registered for, so it must be
// defined before that constructor runs.
t_oldclass g_oldtest_class = nullptr;

void *oldtest_new(t_atom_long n) {
    auto *x = static_cast<t_oldtest *>(newobject(g_oldtest_class));
    if (x) x->last = n;
    return x;
}

void *oldtest_in(t_oldtest *x, t_atom_long n) {
    x->last = n;
    return nullptr;
}

// Defines a class the way a plug-in's main does, inside a building context named name.
t_class *define(const char *name, t_oldclass *ident, void (*body)()) {
    t_messlist record{};
    record.m_sym = gensym(name);
    // setup needs this open context: without it, setup posts an error and leaves ident null, as
    // SetupWithoutAContextIsABug checks.
    setup_begin(&record, 0, nullptr, nullptr);
    // ATOM_LONG_OPT makes the constructor's number optional, and the 0 ends the type list.
    setup(ident, as_method(oldtest_new), nullptr, sizeof(t_oldtest), nullptr, ATOM_LONG_OPT, 0);
    body();
    setup_end(nullptr, 0);
    // The first entry of an old-style table carries the class pointer in its m_sym, not a
    // selector, hence the cast. A refused definition leaves *ident null, and that must be tested
    // before indexing.
    return *ident ? reinterpret_cast<t_class *>((*ident)[0].m_sym) : nullptr;
}

TEST(OldStyleTest, InletMethodsAnswerTheirSelectors) {
    // Registered classes stay for the process: each run defines a name of its own.
    static int run = 0;
    const std::string name = "oldtest_inx" + std::to_string(run++);
    ConsoleCapture capture;
    t_class *c = define(name.c_str(), &g_oldtest_class, [] {
        addinx(as_method(oldtest_in), 3);
        addinx(as_method(oldtest_in), 0);
    });
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_tag(c), 0u);
    // The old handle and the class share one method table: the pointer stored in the ident is the
    // class's own c_messlist.
    EXPECT_EQ(c->c_messlist, g_oldtest_class);
    EXPECT_TRUE(capture.posted("inlet method out of range"));
    t_messlist *in3 = class_lookup(c, gensym("in3"));
    ASSERT_NE(in3, nullptr);
    EXPECT_EQ(in3->m_type[0], ATOM_LONG);
    EXPECT_EQ(in3->m_type[1], 0);
    // The body asked only for inlets 3 and 0, yet in1 must exist: the call with 0 posts its
    // complaint and does not stop the definition.
    EXPECT_NE(class_lookup(c, gensym("in1")), nullptr);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym(name.c_str())), c);

    t_atom arg;
    atom_setlong(&arg, 4);
    auto *x =
        static_cast<t_oldtest *>(object_new_typed(gensym("box"), gensym(name.c_str()), 1, &arg));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->last, 4);
    atom_setlong(&arg, 9);
    typedmess(&x->ob, gensym("in3"), 1, &arg);
    EXPECT_EQ(x->last, 9);
    object_free(x);
}

// Returns the receiver, so the caller learns which object answered; a null result from
// object_method then means that nobody did.
void *oldtest_ping(t_oldtest *x, t_ptr_int n) {
    x->last = static_cast<t_atom_long>(n);
    return x;
}

TEST(OldStyleTest, AnObjectBoxPassesMessagesItLacksToItsObject) {
    // Registered classes stay for the process: a repeated run uses the ones the first made.
    static t_oldclass boxclass = nullptr;
    static t_oldclass heldclass = nullptr;
    // The static initializer runs both definitions once per process, and the second only if the
    // first gave a class.
    static const bool defined =
        define("newobj", &boxclass, [] {}) && define("oldtest_held", &heldclass, [] {
            addmess(as_method(oldtest_ping), "ping", ATOM_LONG, 0);
        });
    ASSERT_TRUE(defined);
    // Calls newobject directly because oldtest_new would allocate from g_oldtest_class instead. No
    // constructor sets last here, so the 0 expected of box->last below is what newobject leaves.
    auto *box = static_cast<t_oldtest *>(newobject(boxclass));
    auto *held = static_cast<t_oldtest *>(newobject(heldclass));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(object_method(box, gensym("ping"), static_cast<t_ptr_int>(8)), nullptr);
    jnewobj_standin_sethold(&box->ob, &held->ob);
    // The box has no ping of its own, so the held object must answer: it is returned and its last
    // becomes 8, while the box's stays 0.
    EXPECT_EQ(object_method(box, gensym("ping"), static_cast<t_ptr_int>(8)), held);
    EXPECT_EQ(held->last, 8);
    EXPECT_EQ(box->last, 0);
    jnewobj_standin_sethold(&box->ob, &box->ob); // a box holding itself ends the search
    EXPECT_EQ(object_method(box, gensym("ping"), static_cast<t_ptr_int>(9)), nullptr);
    // Undoes the self-hold before the frees, so neither object is freed while the box still points
    // at one.
    jnewobj_standin_sethold(&box->ob, nullptr);
    object_free(held);
    object_free(box);
}

TEST(OldStyleTest, OldUserInterfaceObjectsAreRefused) {
    ConsoleCapture capture;
    t_oldclass ident = nullptr;
    t_messlist record{};
    record.m_sym = gensym("oldtest_ui");
    setup_begin(&record, 0, nullptr, nullptr);
    // The fifth argument, null in define, is what marks this as a user interface class and gets it
    // refused.
    setup(&ident, as_method(oldtest_new), nullptr, sizeof(t_oldtest), as_method(oldtest_new), 0);
    // A plug-in goes on adding methods after a refusal, so addbang and setup_end must cope with a
    // class that was not made.
    addbang(as_method(oldtest_in));
    setup_end(nullptr, 0);
    EXPECT_EQ(ident, nullptr);
    EXPECT_TRUE(capture.posted("oldtest_ui: old user interface objects not supported"));
    EXPECT_EQ(class_findregistered(gensym("box"), gensym("oldtest_ui"), false), nullptr);
}

TEST(OldStyleTest, SetupWithoutAContextIsABug) {
    ConsoleCapture capture;
    t_oldclass ident = nullptr;
    setup(&ident, as_method(oldtest_new), nullptr, sizeof(t_oldtest), nullptr, 0);
    EXPECT_TRUE(capture.posted("extern class install: no newmess defined"));
    EXPECT_EQ(ident, nullptr);
}

std::vector<int> g_ran;

// Logs the bare argument, while quit_other adds 100, so one number in g_ran shows both the
// function and its argument.
void *quit_record(void *arg) {
    g_ran.push_back(static_cast<int>(reinterpret_cast<t_ptr_int>(arg)));
    return nullptr;
}

void *quit_other(void *arg) {
    g_ran.push_back(100 + static_cast<int>(reinterpret_cast<t_ptr_int>(arg)));
    return nullptr;
}

// Carries a small number in the pointer itself; there is no memory behind it, so the tasks must
// only cast it back.
void *as_arg(t_ptr_int n) {
    return reinterpret_cast<void *>(n);
}

// Running the quit tasks ends whatever installed one (the worker pool, for one), so each run
// happens in a child process.
void quit_order_child() {
    // Flushes the tasks installed earlier in this process, so that only the ones added below reach
    // g_ran.
    quittask_runall();
    g_ran.clear();
    quittask_install(as_method(quit_record), as_arg(1));
    quittask_install(as_method(quit_record), as_arg(2));
    quittask_install(as_method(quit_record), as_arg(3));
    quittask_runall();
    // The exit codes tell the failures apart: 2 is a wrong order, 3 a task that ran again on the
    // second pass.
    if (g_ran != std::vector<int>{3, 2, 1}) exit(2);
    g_ran.clear();
    quittask_runall();
    exit(g_ran.empty() ? 0 : 3);
}

void quit_remove_child() {
    quittask_runall();
    g_ran.clear();
    quittask_install(as_method(quit_record), as_arg(1));
    quittask_install(as_method(quit_other), as_arg(2));
    quittask_install(as_method(quit_record), as_arg(3));
    quittask_install(as_method(quit_other), as_arg(4));
    quittask_remove(as_method(quit_record)); // the newest: 3
    quittask_remove2(as_method(quit_other), as_arg(2));
    quittask_remove2(as_method(quit_other), as_arg(9)); // none
    // Installed were 1, 102, 3 and 104 as they would be logged. Removing by function alone took 3,
    // removing by function and argument took 102, and argument 9 matched nothing. Newest first,
    // that leaves 104, then 1.
    quittask_runall();
    exit(g_ran == std::vector<int>{104, 1} ? 0 : 2);
}

TEST(OldStyleTest, QuitTasksRunLastInstalledFirst) {
    // The threadsafe style starts the test program anew for the child rather than only forking,
    // which matters when other threads, such as a worker pool, are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quit_order_child(), ::testing::ExitedWithCode(0), "");
}

TEST(OldStyleTest, QuitTaskRemovalTakesTheFirstMatchOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quit_remove_child(), ::testing::ExitedWithCode(0), "");
}

TEST(OldStyleTest, NumberedInletsOutOfRangeAreRefused) {
    ConsoleCapture capture;
    static t_oldclass ident = nullptr;
    static t_class *const c = define("oldtest_intin", &ident, [] {});
    ASSERT_NE(c, nullptr);
    auto *x = static_cast<t_object *>(newobject(ident));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(intin(x, 10), nullptr);
    EXPECT_TRUE(capture.posted("\xA5 external object error:"));
    EXPECT_TRUE(capture.posted("inlet 10 out of range"));
    // The refused inlet adds nothing: the count is still the 1 of an object without extra inlets.
    // The two accepted calls below bring it to 3.
    EXPECT_EQ(inlet_count(x), 1);
    EXPECT_NE(intin(x, 2), nullptr);
    EXPECT_NE(floatin(x, 1), nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    object_free(x);
}

TEST(OldStyleTest, EventCountersDependOnTheThread) {
    t_atom_long other = 0;
    std::thread([&] {
        evnum_incr();
        other = evnum_get();
    }).join();
    // Counts taken off the main thread start at 100000 or above and the main thread's stay below,
    // so the two ranges cannot be confused. The join above guarantees that other has been written.
    EXPECT_GE(other, 100000);
    // Compares with a fresh reading instead of a fixed number, since earlier tests may have moved
    // the counter.
    t_atom_long before = evnum_get();
    evnum_incr();
    EXPECT_EQ(evnum_get(), before + 1);
    EXPECT_LT(evnum_get(), 100000);
}

struct BoxCall {
    short x, y, width, a, e;
};
BoxCall g_boxcall;

// Stands in for the box's creation function and keeps five of its arguments; the three unnamed
// shorts between a and e are dropped.
void *patchbox_record(void *, short x, short y, short width, short a, short, short, short,
                      short e) {
    g_boxcall = BoxCall{x, y, width, a, e};
    return nullptr;
}

TEST(OldStyleTest, PatchboxTakesPositionAndSizesFromTheAtoms) {
    struct Case {
        std::vector<t_atom_long> longs;
        BoxCall expected;
    };
    // Two atoms give the position, and the width falls back to the 60 passed to patchbox. A single
    // atom is not taken as x: the position becomes 50, 50. With eight atoms the values go in
    // order, so 3 replaces the default width and 8 arrives as e.
    const Case cases[] = {
        {{100, 200}, {100, 200, 60, 0, 0}},
        {{100}, {50, 50, 60, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 8}},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> av(c.longs.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setlong(&av[i], c.longs[i]);
        patchbox(nullptr, patchbox_record, static_cast<short>(av.size()), av.data(), 60);
        EXPECT_EQ(g_boxcall.x, c.expected.x);
        EXPECT_EQ(g_boxcall.y, c.expected.y);
        EXPECT_EQ(g_boxcall.width, c.expected.width);
        EXPECT_EQ(g_boxcall.a, c.expected.a);
        EXPECT_EQ(g_boxcall.e, c.expected.e);
    }
}

TEST(OldStyleTest, RetiredCallsSayso) {
    ConsoleCapture capture;
    EXPECT_EQ(rescopy(VEK_FOURCC('S', 'T', 'R', '#'), 1), nullptr);
    // Must be checked before the calls below post their lines: a STR# request returns null without
    // any message, unlike PICT.
    EXPECT_TRUE(capture.lines().empty());
    rescopy(VEK_FOURCC('P', 'I', 'C', 'T'), 128);
    resnamecopy(VEK_FOURCC('P', 'I', 'C', 'T'), "logo");
    ed_vis();
    off_copyrect();
    EXPECT_TRUE(capture.posted("rescopy is no longer supported (called with PICT 128)"));
    EXPECT_TRUE(capture.posted("resnamecopy is no longer supported (called with PICT logo)"));
    EXPECT_TRUE(capture.posted("ed_vis: no longer supported"));
    EXPECT_TRUE(capture.posted("off_copyrect: not supported"));
    EXPECT_EQ(vekversion(), 0x0605);
}

} // namespace

TEST(OldStyleTest, BoxNameIsTheBoxsScriptingName) {
    auto *box = reinterpret_cast<t_object *>(string_new(""));
    ASSERT_NE(box, nullptr);
    t_symbol *name = gensym("unchanged");
    // A missing box or a missing result pointer gives -1, and the caller's symbol stays as it was.
    EXPECT_EQ(patcher_boxname(nullptr, nullptr, &name), -1);
    EXPECT_EQ(patcher_boxname(nullptr, box, nullptr), -1);
    EXPECT_EQ(name, gensym("unchanged"));
    EXPECT_EQ(patcher_boxname(nullptr, box, &name), 0);
    // Success with no name overwrites the old symbol with null, so callers must check the symbol
    // as well as the result.
    EXPECT_EQ(name, nullptr); // no "varname" attribute
    // The attribute is added to this one object, not to its class, so other objects of the class
    // do not gain a varname.
    t_object *attr = attribute_new("varname", gensym("symbol"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(box, attr), 0);
    object_attr_setsym(box, gensym("varname"), gensym("knob"));
    EXPECT_EQ(patcher_boxname(nullptr, box, &name), 0);
    EXPECT_EQ(name, gensym("knob"));
    object_free(box);
}

namespace {

struct t_madebycreator {
    t_object ob;
    t_atom_long n;
};

// Must be set before newinstance is called, because madebycreator_new allocates from it.
t_class *g_madebycreator = nullptr;

void *madebycreator_new(t_atom_long n) {
    auto *x = static_cast<t_madebycreator *>(object_alloc(g_madebycreator));
    if (x) x->n = n;
    return x;
}

TEST(OldstyleTest, NewinstanceMakesTheObjectThroughTheCreator) {
    objectcreator_init();
    std::string name = unique_name("oldtest_made");
    g_madebycreator = class_new(name.c_str(), as_method(madebycreator_new), nullptr,
                                sizeof(t_madebycreator), nullptr, ATOM_LONG, 0);
    // newinstance takes only a name, so the class has to be registered under "box" to be found.
    class_register(gensym("box"), g_madebycreator);
    t_atom a;
    atom_setlong(&a, 7);
    auto *x = static_cast<t_madebycreator *>(newinstance(gensym(name.c_str()), 1, &a));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->n, 7);
    object_free(x);
    EXPECT_EQ(newinstance(nullptr, 0, nullptr), nullptr);
}

} // namespace
