// parallel task tests: shares on the pool and on the caller, worker counts, the busy pool,
// private pools, messages and attributes, and the timing report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/system/sysparallel_internal.h"
#include "tests/support/console_capture.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysparallel.h"
#include "vek_systhread.h"

namespace {

// Where each share ran, filled by record_share.
struct ShareLog {
    // Guards the three vectors, which shares on several threads fill. The bool vector packs its
    // elements into common words, so even writes to different indexes would collide without the
    // lock.
    std::mutex lock;
    std::vector<std::thread::id> threads = std::vector<std::thread::id>(SYSPARALLEL_MAX_WORKERS);
    std::vector<int> runs = std::vector<int>(SYSPARALLEL_MAX_WORKERS);
    std::vector<bool> onpool = std::vector<bool>(SYSPARALLEL_MAX_WORKERS);
};

// Expects w_data to point to a ShareLog. The worker's id is the index, which the vectors' size of
// SYSPARALLEL_MAX_WORKERS leaves room for.
void record_share(t_sysparallel_worker *w) {
    auto *log = static_cast<ShareLog *>(w->w_data);
    std::lock_guard<std::mutex> guard(log->lock);
    log->threads[w->w_id] = std::this_thread::get_id();
    log->runs[w->w_id]++;
    log->onpool[w->w_id] = sysparallel_onpoolthread();
}

// Expects w_data to point to an atomic int, since shares add to it from several threads at once.
void count_share(t_sysparallel_worker *w) {
    static_cast<std::atomic<int> *>(w->w_data)->fetch_add(1);
}

// Gives up after five seconds and returns the flag's last value, so a share that never signals
// cannot hang the test run.
bool wait_for(const std::atomic<bool> &flag) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return flag.load();
}

class SysparallelTest : public ::testing::Test {
  protected:
    // The processor count is set for the whole process. Passing 0 drops the test's number, which
    // would otherwise change the worker counts of later tests.
    void TearDown() override { sysparallel_setprocessorcount(0); }
};

// A task freed at the end of the scope.
struct Task {
    // Owned by this object, which is why copying is deleted: two copies would free the same task
    // twice. Data named in the constructor is declared before the Task in a test, so it outlives
    // the task.
    t_sysparallel_task *x;
    Task(void *data, t_sysparallel_fn fn, t_atom_long count)
        : x(sysparallel_task_new(data, fn, count)) {}
    ~Task() { sysparallel_task_free(x); }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
};

TEST_F(SysparallelTest, CountZeroGivesOneWorkerPerProcessorAndTheLastShareRunsOnTheCaller) {
    sysparallel_setprocessorcount(4);
    ShareLog log;
    Task task(&log, record_share, 0);
    ASSERT_NE(task.x, nullptr);
    EXPECT_EQ(task.x->t_maxworkercount, 4);
    EXPECT_EQ(task.x->t_workercount, 4);
    // The log can be read without waiting, because execute returns only after the shares have
    // finished.
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(log.runs[i], 1) << i;
    // With four workers, ids 0 to 2 go to pool threads and id 3, the last, runs on the thread that
    // called execute.
    EXPECT_EQ(log.threads[3], std::this_thread::get_id());
    EXPECT_FALSE(log.onpool[3]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(log.threads[i], std::this_thread::get_id()) << i;
        EXPECT_TRUE(log.onpool[i]) << i;
    }
}

TEST_F(SysparallelTest, TheSystemProcessorCountIsPositive) {
    EXPECT_GE(sysparallel_processorcount(), 1);
    sysparallel_setprocessorcount(3);
    EXPECT_EQ(sysparallel_processorcount(), 3);
}

TEST_F(SysparallelTest, WorkerCountIsTheAbsoluteValueAtMostTheWorkersMade) {
    sysparallel_setprocessorcount(4);
    struct Case {
        t_atom_long made, asked, shares;
    };
    // A request of 0 means the processor count, here 4, and the result is capped by the workers
    // made: 2 made gives 2, 8 made gives 4. The sign is dropped, so -2 gives 2 and -100 with 64
    // made gives 64. Asking for too many is no error; the call still returns 0.
    const Case cases[] = {{4, -2, 2}, {4, 100, 4},    {2, 0, 2},  {8, 0, 4},
                          {4, 1, 1},  {64, -100, 64}, {200, 0, 4}};
    for (const Case &c : cases) {
        std::atomic<int> runs{0};
        Task task(&runs, count_share, c.made);
        ASSERT_NE(task.x, nullptr);
        EXPECT_EQ(sysparallel_task_workercount(task.x, c.asked), 0);
        EXPECT_EQ(task.x->t_workercount, c.shares) << c.made << " " << c.asked;
        EXPECT_EQ(sysparallel_task_execute(task.x), 0);
        EXPECT_EQ(runs.load(), c.shares) << c.made << " " << c.asked;
    }
}

TEST_F(SysparallelTest, CountOneRunsOnTheCallerAlone) {
    ShareLog log;
    Task task(&log, record_share, 1);
    ASSERT_NE(task.x, nullptr);
    EXPECT_EQ(task.x->t_maxworkercount, 1);
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_EQ(log.runs[0], 1);
    EXPECT_EQ(log.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(log.onpool[0]);
}

// The share that runs is the one with the highest id, here 2, because that is the caller's share.
// Ids 0 and 1 are left out and not moved to the caller.
TEST_F(SysparallelTest, CallerOnlyOptionRunsOnlyTheLastShare) {
    ShareLog log;
    Task task(&log, record_share, 3);
    task.x->t_options = SYSPARALLEL_OPTION_CALLERONLY;
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_EQ(log.runs[0] + log.runs[1], 0);
    EXPECT_EQ(log.runs[2], 1);
    EXPECT_EQ(log.threads[2], std::this_thread::get_id());
}

// The outer task's pool share holds the pool until its caller's share has tried an inner task.
struct BusyProbe {
    std::atomic<bool> tried{false};
    std::atomic<int> innerruns{0};
    t_errcode inner = 0;
    t_sysparallel_task *innertask = nullptr;
};

// Share 0 sits on a pool thread until the flag is set, and share 1 runs on the caller. This
// guarantees that the pool is still occupied when the caller's share tries the inner task.
void busy_share(t_sysparallel_worker *w) {
    auto *probe = static_cast<BusyProbe *>(w->w_data);
    if (w->w_id == 0) {
        wait_for(probe->tried);
        return;
    }
    probe->inner = sysparallel_task_execute(probe->innertask);
    // Set after the result is stored, and needed even when the inner task is refused: share 0
    // waits for it, and the outer execution waits for share 0.
    probe->tried.store(true);
}

TEST_F(SysparallelTest, ABusyPoolRefusesAnotherExecutionWithoutRunningAShare) {
    BusyProbe probe;
    Task inner(&probe.innerruns, count_share, 2);
    probe.innertask = inner.x;
    Task outer(&probe, busy_share, 2);
    ASSERT_EQ(sysparallel_task_execute(outer.x), 0);
    EXPECT_EQ(probe.inner, -1);
    EXPECT_EQ(probe.innerruns.load(), 0);
    // The same inner task runs normally once the outer one has finished, so a refusal leaves no
    // lasting mark on the task or the pool.
    EXPECT_EQ(sysparallel_task_execute(inner.x), 0);
    EXPECT_EQ(probe.innerruns.load(), 2);
}

// A worker needs both a function and a task: leaving out either one gives null. Executing a null
// task returns -1.
TEST_F(SysparallelTest, NewRefusesANullFunctionAndWorkersNeedATask) {
    EXPECT_EQ(sysparallel_task_new(nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(sysparallel_worker_new(nullptr, count_share, nullptr), nullptr);
    Task task(nullptr, count_share, 2);
    EXPECT_EQ(sysparallel_worker_new(nullptr, nullptr, task.x), nullptr);
    EXPECT_EQ(sysparallel_task_execute(nullptr), -1);
}

TEST_F(SysparallelTest, WorkersAreNumberedObjectsOfTheirClass) {
    Task task(nullptr, count_share, 3);
    for (t_atom_long i = 0; i < 3; ++i) {
        t_sysparallel_worker *w = task.x->t_workers[i];
        EXPECT_EQ(w->w_id, i);
        EXPECT_EQ(w->w_task, task.x);
        EXPECT_STREQ(object_classname(w)->s_name, "sysparallel_worker");
        EXPECT_EQ(object_attr_getlong(&w->w_ob, gensym("id")), i);
    }
    // The slot after the last worker is null, so a loop over the workers can stop there.
    EXPECT_EQ(task.x->t_workers[3], nullptr);
    EXPECT_STREQ(object_classname(task.x)->s_name, "sysparallel_task");
}

TEST_F(SysparallelTest, DataAndWorkerprocReachEveryWorker) {
    std::atomic<int> runs{0};
    ShareLog log;
    Task task(&log, record_share, 3);
    // Both setters must reach the existing workers, not just the task. A worker that kept
    // record_share or the old log would leave the total below 3.
    sysparallel_task_data(task.x, &runs);
    sysparallel_task_workerproc(task.x, count_share);
    for (t_atom_long i = 0; i < 3; ++i) {
        EXPECT_EQ(task.x->t_workers[i]->w_data, &runs);
        EXPECT_EQ(task.x->t_workers[i]->w_fn, count_share);
    }
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_EQ(runs.load(), 3);
}

TEST_F(SysparallelTest, MessagesAndAttributesDriveTheTask) {
    std::atomic<int> runs{0};
    Task task(&runs, count_share, 2);
    // The message has run both shares by the time it returns, as a direct call would; its own
    // result is null.
    EXPECT_EQ(object_method(task.x, gensym("execute")), nullptr);
    EXPECT_EQ(runs.load(), 2);
    object_method(task.x, gensym("cancel"));
    EXPECT_EQ(task.x->t_cancel, 1);
    EXPECT_EQ(object_attr_setlong(&task.x->t_ob, gensym("iteration"), 7), 0);
    EXPECT_EQ(task.x->t_iteration, 7);
    EXPECT_EQ(object_attr_setlong(&task.x->t_ob, gensym("priority"), 32), 0);
    EXPECT_EQ(task.x->t_priority, 32);
    EXPECT_EQ(object_attr_setlong(&task.x->t_ob, gensym("benchmark"), 1), 0);
    EXPECT_EQ(object_attr_getlong(&task.x->t_ob, gensym("benchmark")), 1);
    EXPECT_EQ(sysparallel_task_cancel(task.x), 0);
}

TEST_F(SysparallelTest, PrivatePoolsRunTheSharesAndEndWithTheirTask) {
    // 128 needs the cast because it does not fit a signed char, and braces do not allow a constant
    // to be narrowed.
    for (char priority : {char{4}, char{8}, char{32}, static_cast<char>(128)}) {
        ShareLog log;
        {
            // The inner scope frees the task, and with it the private pool, before the log is
            // read. Two executions show that the pool serves again: each share must have run
            // twice.
            Task task(&log, record_share, 3);
            task.x->t_priority = priority;
            ASSERT_EQ(sysparallel_task_execute(task.x), 0);
            ASSERT_EQ(sysparallel_task_execute(task.x), 0);
            EXPECT_NE(task.x->t_pool, nullptr);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(log.runs[i], 2) << int(priority) << " " << i;
        EXPECT_TRUE(log.onpool[0]);
    }
}

TEST_F(SysparallelTest, OtherPrioritiesUseTheSharedPool) {
    Task task(nullptr, count_share, 2);
    std::atomic<int> runs{0};
    sysparallel_task_data(task.x, &runs);
    // The value 5 combines two bits and matches none of the private-pool priorities as a whole, so
    // the task stays on the shared pool and t_pool remains null.
    task.x->t_priority = 4 | 1;
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_EQ(task.x->t_pool, nullptr);
    EXPECT_EQ(runs.load(), 2);
}

// Two threads, each with a task of its own, compete for the shared pool, so some calls may be
// refused. A successful call adds exactly 4 runs and a refused one adds none: 250 successes would
// mean 1000 runs. A partly run execution would break the equality.
TEST_F(SysparallelTest, RepeatedExecutionsFromSeveralThreadsRunEveryShareOrRefuse) {
    std::atomic<int> runs{0};
    std::atomic<int> done{0};
    auto body = [&] {
        Task task(&runs, count_share, 4);
        for (int i = 0; i < 200; ++i)
            if (sysparallel_task_execute(task.x) == 0) done.fetch_add(1);
    };
    std::thread a(body), b(body);
    a.join();
    b.join();
    EXPECT_EQ(runs.load(), done.load() * 4);
    EXPECT_GT(done.load(), 0);
}

TEST_F(SysparallelTest, TheTimingReportListsEveryWorker) {
    sysparallel_setprocessorcount(4);
    Task task(nullptr, count_share, 2);
    std::atomic<int> runs{0};
    sysparallel_task_data(task.x, &runs);
    task.x->t_benchmark = 1;
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_GT(task.x->t_endtime, 0);
    EXPECT_GE(task.x->t_endtime, task.x->t_begintime);
    ConsoleCapture capture;
    sysparallel_task_benchprint(task.x);
    std::vector<std::string> t = capture.texts();
    // Five fixed lines and one for each of the two workers. The times vary, so the checks below
    // use rfind from position 0, which tests only how a line begins.
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0], "SYSPARALLEL BENCH");
    EXPECT_EQ(t[1], "PROCESSOR COUNT: 4");
    EXPECT_EQ(t[2], "WORKER COUNT: 2");
    EXPECT_EQ(t[3].rfind("TOTAL TASK TIME:  ", 0), 0u);
    EXPECT_EQ(t[4].rfind("WORKER[0] TIME:  ", 0), 0u);
    EXPECT_EQ(t[5].rfind("WORKER[1] TIME:  ", 0), 0u);
    EXPECT_EQ(t[6].rfind("AVERAGE WORKER TIME: ", 0), 0u);
}

// With the benchmark flag left off, the time fields keep the zeros they were created with, even
// though the shares have run.
TEST_F(SysparallelTest, WithoutBenchmarkNoTimesAreTaken) {
    Task task(nullptr, count_share, 2);
    std::atomic<int> runs{0};
    sysparallel_task_data(task.x, &runs);
    ASSERT_EQ(sysparallel_task_execute(task.x), 0);
    EXPECT_EQ(task.x->t_begintime, 0);
    EXPECT_EQ(task.x->t_workers[0]->w_endtime, 0);
}

} // namespace
