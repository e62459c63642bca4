// background task tests: four tasks at once, order, cancel and join of waiting, running and
// finished tasks, method calls with copied atoms, purging by object, idle workers that sleep, and
// shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/runtime_init.h"
#include "runtime/system/backgroundtask_internal.h"
#include "tests/support/thread_watch.h"
#include "vek_atom.h"
#include "vek_backgroundtask.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr auto WAIT_LIMIT = std::chrono::seconds(5);   // bounded waits; reached only on failure
constexpr auto SETTLE = std::chrono::milliseconds(30); // long enough for an idle worker to look

template <typename F> bool eventually(F condition) {
    auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Tasks that hold their worker until the gate opens.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> running{0};
    std::atomic<int> mostatonce{0};
    std::atomic<int> finished{0};
    std::atomic<int> completed{0};
    std::vector<int> order; // task arguments in the order they started, guarded by orderlock
    std::atomic_flag orderlock = ATOMIC_FLAG_INIT;
};

void gate_task(t_object *object, t_ptr_int argument, t_backgroundtask *) {
    auto *g = reinterpret_cast<Gate *>(object);
    while (g->orderlock.test_and_set()) {
    }
    g->order.push_back(static_cast<int>(argument));
    g->orderlock.clear();
    int now = ++g->running;
    int most = g->mostatonce.load();
    while (now > most && !g->mostatonce.compare_exchange_weak(most, now)) {
    }
    while (!g->open.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --g->running;
    ++g->finished;
}

void gate_done(t_object *object, t_ptr_int, t_backgroundtask *task) {
    auto *g = reinterpret_cast<Gate *>(object);
    EXPECT_EQ(task->b_state, BACKGROUNDTASK_FINISHED);
    ++g->completed;
}

t_backgroundtask *start(Gate &g, int argument) {
    t_backgroundtask *t = nullptr;
    EXPECT_EQ(backgroundtask_execute(&g, argument, gate_task, gate_done, &t, 0), 0);
    return t;
}

// Holds all four workers; the gate's tasks have arguments 1 to 4.
void occupy(Gate &g) {
    for (int i = 1; i <= 4; ++i)
        start(g, i);
    ASSERT_TRUE(eventually([&g] { return g.running.load() == 4; }));
}

// Opens the gate once the thread (about to wait for the gate's task) blocks, so that its wait
// begins while the task still runs.
std::thread open_when_blocked(Gate &g, pid_t waiter) {
    return std::thread([&g, waiter] {
        eventually([waiter] { return thread_watch_blocked(waiter); });
        g.open.store(true);
    });
}

class BackgroundTaskTest : public ::testing::Test {
  protected:
    // Every task of the test has ended before the next one begins.
    void TearDown() override {
        for (auto &g : gates)
            g->open.store(true);
        for (auto &g : gates)
            backgroundtask_join_object(reinterpret_cast<t_object *>(g.get()));
    }
    Gate &gate() { return *gates.emplace_back(std::make_unique<Gate>()); }
    std::vector<std::unique_ptr<Gate>> gates;
};

TEST_F(BackgroundTaskTest, OfFiveTasksFourRunTogetherAndTheFifthWhenOneFinishes) {
    Gate &g = gate();
    occupy(g);
    t_backgroundtask *fifth = start(g, 5);
    std::this_thread::sleep_for(SETTLE);
    EXPECT_EQ(g.running.load(), 4);
    EXPECT_EQ(fifth->b_state, BACKGROUNDTASK_WAITING);
    g.open.store(true);
    ASSERT_TRUE(eventually([&g] { return g.completed.load() == 5; }));
    EXPECT_EQ(g.mostatonce.load(), 4);
    EXPECT_EQ(g.order.back(), 5);
}

TEST_F(BackgroundTaskTest, CancellingAWaitingTaskReturnsZeroAndItNeverRuns) {
    Gate &busy = gate();
    occupy(busy);
    Gate &waiting = gate();
    waiting.open.store(true); // a task left in the queue would run to its end
    t_backgroundtask *t = start(waiting, 9);
    EXPECT_EQ(backgroundtask_cancel(t), 0);
    busy.open.store(true);
    ASSERT_TRUE(eventually([&busy] { return busy.completed.load() == 4; }));
    backgroundtask_join_object(reinterpret_cast<t_object *>(&waiting));
    EXPECT_EQ(waiting.finished.load(), 0);
    EXPECT_EQ(waiting.completed.load(), 0);
}

TEST_F(BackgroundTaskTest, CancellingARunningTaskReturnsOneAfterItFinished) {
    Gate &g = gate();
    t_backgroundtask *t = start(g, 1);
    ASSERT_TRUE(eventually([&g] { return g.running.load() == 1; }));
    std::thread opener = open_when_blocked(g, thread_watch_id());
    EXPECT_EQ(backgroundtask_cancel(t), 1);
    EXPECT_EQ(g.finished.load(), 1);
    EXPECT_EQ(g.completed.load(), 1);
    opener.join();
}

TEST_F(BackgroundTaskTest, JoinWaitsForARunningTaskAndReturnsMinusOneForAFinishedOne) {
    Gate &g = gate();
    t_backgroundtask *t = start(g, 1);
    ASSERT_TRUE(eventually([&g] { return g.running.load() == 1; }));
    std::thread opener = open_when_blocked(g, thread_watch_id());
    EXPECT_EQ(backgroundtask_join(t), 0);
    EXPECT_EQ(g.completed.load(), 1);
    opener.join();
    EXPECT_EQ(backgroundtask_join(t), -1);
    EXPECT_EQ(backgroundtask_cancel(t), 1);
}

// Three workers stay held; the fourth takes the queued tasks one after another.
TEST_F(BackgroundTaskTest, TasksStartInTheOrderTheyWereQueued) {
    Gate &held = gate();
    for (int i = 1; i <= 3; ++i)
        start(held, i);
    Gate &freed = gate();
    start(freed, 4);
    ASSERT_TRUE(eventually([&] { return held.running.load() == 3 && freed.running.load(); }));
    Gate &queued = gate();
    queued.open.store(true);
    for (int i = 1; i <= 8; ++i)
        start(queued, i);
    freed.open.store(true);
    ASSERT_TRUE(eventually([&queued] { return queued.completed.load() == 8; }));
    EXPECT_EQ(queued.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(BackgroundTaskTest, PurgingAnObjectCancelsItsWaitingTasksAndWaitsForItsRunningOne) {
    Gate &busy = gate();
    occupy(busy);
    Gate &other = gate();
    other.open.store(true);
    Gate &mine = gate();
    mine.open.store(true); // a task left in the queue would run to its end
    start(mine, 1);
    start(mine, 2);
    start(other, 3);
    backgroundtask_purge_object(reinterpret_cast<t_object *>(&mine));
    busy.open.store(true);
    ASSERT_TRUE(eventually([&other] { return other.completed.load() == 1; }));
    backgroundtask_join_object(reinterpret_cast<t_object *>(&mine));
    EXPECT_EQ(mine.finished.load(), 0);
}

// A target whose methods record what they received.
struct Target {
    t_object ob;
    std::atomic<int> calls;
    std::atomic<int> done;
    std::atomic<bool> sawcopy;
};

void target_work(Target *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    x->sawcopy.store(argc == 2 && atom_getlong(argv) == 1 && atom_getlong(argv + 1) == 2);
    ++x->calls;
}

void target_done(Target *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc == 1 && atom_getsym(argv) == gensym("ok")) ++x->done;
}

t_class *target_class() {
    static t_class *c = [] {
        t_class *k = class_new("backgroundtasktest_target", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(Target)), nullptr, 0);
        class_addmethod(k, as_method(target_work), "work", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(target_done), "done", ATOM_LISTARGS, 0);
        return k;
    }();
    return c;
}

TEST_F(BackgroundTaskTest, AMethodTaskCallsTheTargetWithCopiesThenTheCompletionTarget) {
    auto *work = static_cast<Target *>(object_alloc(target_class()));
    auto *cb = static_cast<Target *>(object_alloc(target_class()));
    t_atom av[2], cbav[1];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    atom_setsym(cbav, gensym("ok"));
    Gate &busy = gate();
    occupy(busy);
    t_backgroundtask *t = nullptr;
    ASSERT_EQ(backgroundtask_execute_method(&work->ob, gensym("work"), 2, av, &cb->ob,
                                            gensym("done"), 1, cbav, &t, 0),
              0);
    atom_setlong(av, 99);
    atom_setsym(cbav, gensym("changed"));
    busy.open.store(true);
    EXPECT_EQ(backgroundtask_join(t), 0);
    EXPECT_EQ(work->calls.load(), 1);
    EXPECT_TRUE(work->sawcopy.load());
    EXPECT_EQ(cb->done.load(), 1);
    object_free(work);
    object_free(cb);
}

TEST_F(BackgroundTaskTest, CancellingAWaitingMethodTaskFreesItsCopies) {
    auto *work = static_cast<Target *>(object_alloc(target_class()));
    t_atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    Gate &busy = gate();
    occupy(busy);
    ASSERT_EQ(backgroundtask_execute_method(&work->ob, gensym("work"), 2, av, nullptr, nullptr, 0,
                                            nullptr, nullptr, 0),
              0);
    backgroundtask_purge_object(&work->ob);
    busy.open.store(true);
    ASSERT_TRUE(eventually([&busy] { return busy.completed.load() == 4; }));
    EXPECT_EQ(work->calls.load(), 0);
    object_free(work);
}

void self_wait(t_object *object, t_ptr_int, t_backgroundtask *task) {
    auto *results = reinterpret_cast<std::atomic<int> *>(object);
    results[0].store(static_cast<int>(backgroundtask_join(task)));
    results[1].store(static_cast<int>(backgroundtask_cancel(task)));
}

TEST_F(BackgroundTaskTest, ATaskWaitingForItselfDoesNotHang) {
    std::atomic<int> results[2] = {{7}, {7}};
    t_backgroundtask *t = nullptr;
    ASSERT_EQ(backgroundtask_execute(results, 0, self_wait, nullptr, &t, 0), 0);
    backgroundtask_join(t);
    EXPECT_EQ(results[0].load(), 0);
    EXPECT_EQ(results[1].load(), 1);
}

// The workers' threads, told by four tasks held together: the pool's four workers.
struct Workers {
    Gate gate;
    std::atomic<pid_t> ids[4] = {};
};

void tell_worker(t_object *object, t_ptr_int argument, t_backgroundtask *task) {
    auto *w = reinterpret_cast<Workers *>(object);
    w->ids[argument - 1].store(thread_watch_id());
    gate_task(reinterpret_cast<t_object *>(&w->gate), argument, task);
}

long worker_waits(const Workers &w) {
    long waits = 0;
    for (const auto &id : w.ids)
        waits += thread_watch_waits(id.load());
    return waits;
}

// An idle pool sleeps until a task comes: its workers do not wake to look for one.
TEST_F(BackgroundTaskTest, IdleWorkersSleepUntilATaskIsQueued) {
    Workers w;
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(backgroundtask_execute(&w, i, tell_worker, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(eventually([&w] { return w.gate.running.load() == 4; }));
    w.gate.open.store(true);
    backgroundtask_join_object(reinterpret_cast<t_object *>(&w));
    ASSERT_TRUE(eventually([&w] {
        return std::all_of(std::begin(w.ids), std::end(w.ids),
                           [](const auto &id) { return thread_watch_blocked(id.load()); });
    }));
    const long before = worker_waits(w);
    std::this_thread::sleep_for(SETTLE);
    EXPECT_LT(worker_waits(w) - before, 4); // workers looking every few ms wake several times each
    Gate &next = gate();
    next.open.store(true);
    start(next, 1);
    ASSERT_TRUE(eventually([&next] { return next.completed.load() == 1; }));
}

struct Marks {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

void sleep_then_mark(t_object *object, t_ptr_int, t_backgroundtask *) {
    auto *m = reinterpret_cast<Marks *>(object);
    m->started.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m->finished.store(true);
}

// Shutdown ends the pool for the rest of the process: it runs in a child process.
void shutdown_child() {
    Marks marks;
    if (backgroundtask_execute(&marks, 0, sleep_then_mark, nullptr, nullptr, 0) != 0) exit(2);
    if (!eventually([&marks] { return marks.started.load(); })) exit(3);
    backgroundtask_shutdown();
    if (!marks.finished.load()) exit(4); // the running task was finished, not killed
    auto *t = reinterpret_cast<t_backgroundtask *>(1);
    if (backgroundtask_execute(&marks, 0, sleep_then_mark, nullptr, &t, 0) != -1) exit(5);
    if (t != nullptr) exit(6);
    exit(0);
}

// The pool installs its quit task when it starts: the shutdown's run of the quit tasks ends it.
void quittask_child() {
    Marks marks;
    if (backgroundtask_execute(&marks, 0, sleep_then_mark, nullptr, nullptr, 0) != 0) exit(2);
    if (!eventually([&marks] { return marks.started.load(); })) exit(3);
    quittask_runall();
    if (!marks.finished.load()) exit(4);
    if (backgroundtask_execute(&marks, 0, sleep_then_mark, nullptr, nullptr, 0) != -1) exit(5);
    exit(0);
}

TEST(BackgroundTaskShutdownTest, TheQuitTasksEndThePool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quittask_child(), ::testing::ExitedWithCode(0), "");
}

TEST(BackgroundTaskShutdownTest, ShutdownFinishesRunningTasksAndRefusesNewOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutdown_child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
