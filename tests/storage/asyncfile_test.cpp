// asynchronous file tests: reads, writes and lengths on the file thread in queue order, opening
// with each permission, the full ring, memory records, and the quit task's stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime_init.h"
#include "tests/storage/pathfile_test_support.h"
#include "vek_asyncfile.h"
#include "vek_fileformat.h"
#include "vek_oldstyle.h"
#include "vek_pathfile.h"
#include "vek_systhread.h"

namespace {

// Polls with up to 5000 sleeps of at least 1 ms, so a callback that never comes fails the test
// after some seconds instead of hanging it.
bool eventually(const std::atomic<bool> &flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

// The count comes from strlen, so data must be zero-terminated, and "" makes a request for no
// bytes. The record points at the caller's data without copying it, so the data must outlive the
// request; the callers pass string literals.
t_asyncfile_params request(t_asyncfile *x, const char *data, t_ptr_int position,
                           t_atom_long flags = 0) {
    t_asyncfile_params p{};
    p.p_asyncfile = x;
    p.p_buffer = const_cast<char *>(data);
    p.p_count = static_cast<t_ptr_int>(std::strlen(data));
    p.p_position = position;
    p.p_flags = flags;
    return p;
}

// ASYNCFILE_WAIT keeps the call from returning before the bytes are in, which is what lets the
// buffer be a local string. A refused request and a failed one both give "<failed>"; a short read
// gives a string cut to p_actual.
std::string read_back(t_asyncfile *x, t_ptr_int position, t_ptr_int count) {
    std::string out(static_cast<size_t>(count), '\0');
    t_asyncfile_params p{};
    p.p_asyncfile = x;
    p.p_buffer = out.data();
    p.p_count = count;
    p.p_position = position;
    p.p_flags = ASYNCFILE_WAIT;
    if (asyncfile_read(&p) != 0 || p.p_result != 0) return "<failed>";
    out.resize(static_cast<size_t>(p.p_actual));
    return out;
}

class AsyncfileTest : public ::testing::Test {
  protected:
    PathFolder folder;

    // The error goes out separately from the record because a failed open can still return one,
    // which the caller then has to close. The 7 is the value that comes back as a_refcon.
    t_asyncfile *open(const char *name, t_atom_long permission, t_errcode *err = nullptr) {
        t_asyncfile *x = nullptr;
        t_errcode r =
            asyncfile_create(name, folder.id(), permission, VEK_FOURCC('T', 'E', 'X', 'T'), &x, 7);
        if (err) *err = r;
        return x;
    }
};

TEST_F(AsyncfileTest, WritePermissionMakesAMissingFileAndWritesRunInQueueOrder) {
    // Starts at a value that is neither success nor the usual -1, so the 0 expected below must
    // come from the call.
    t_errcode err = -5;
    t_asyncfile *x = open("new.txt", PATH_WRITE_PERM, &err);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(folder.exists("new.txt"));
    EXPECT_EQ(x->a_refcon, 7);
    EXPECT_EQ(x->a_permission, PATH_WRITE_PERM);
    // The two writes overlap, so the final text tells their order: AAAAAA and then BB at 2 gives
    // AABBAA, while the reverse order would leave AAAAAA.
    t_asyncfile_params first = request(x, "AAAAAA", 0);
    t_asyncfile_params second = request(x, "BB", 2);
    ASSERT_EQ(asyncfile_write(&first), 0);
    ASSERT_EQ(asyncfile_write(&second), 0);
    t_ptr_int length = -1;
    // The length request queues behind both writes, so its return means that they are done. Only
    // then may p_actual be read, and the two records on the stack are no longer in use.
    EXPECT_EQ(asyncfile_geteof(x, &length), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(first.p_actual, 6);
    EXPECT_EQ(second.p_count, 2);
    asyncfile_close(x);
    EXPECT_EQ(folder.read("new.txt"), "AABBAA");
}

TEST_F(AsyncfileTest, ReadsComeBackThroughTheCallbackOnTheFileThread) {
    folder.write("data.txt", "0123456789");
    t_asyncfile *x = open("data.txt", PATH_READ_PERM);
    ASSERT_NE(x->a_file, nullptr);
    struct Heard {
        std::atomic<bool> called{false};
        std::atomic<bool> onmain{true};
    };
    // Static, because the callback is a plain function pointer and its lambda can capture nothing.
    // The flag is reset below, since a static keeps its value if the test is repeated in one
    // process.
    static Heard heard;
    heard.called = false;
    char buffer[4] = {};
    t_asyncfile_params p{};
    p.p_asyncfile = x;
    p.p_buffer = buffer;
    p.p_count = 4;
    p.p_position = 3;
    // The thread answer is stored before called is set; the test waits for called, so it cannot
    // read onmain too early.
    p.p_callback = asyncfile_callback_new([](t_asyncfile_params *) {
        heard.onmain = systhread_ismainthread() != 0;
        heard.called = true;
    });
    ASSERT_EQ(asyncfile_read(&p), 0);
    ASSERT_TRUE(eventually(heard.called));
    EXPECT_FALSE(heard.onmain.load());
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(p.p_result, 0);
    // Ten bytes are asked for at position 8 of a 10-byte file: the read succeeds with the two that
    // are there.
    EXPECT_EQ(read_back(x, 8, 10), "89");
    asyncfile_close(x);
}

TEST_F(AsyncfileTest, AFailedOpenStillHandsOutTheRecordAndEveryRequestFails) {
    t_errcode err = 0;
    t_asyncfile *x = open("missing.txt", PATH_READ_PERM, &err);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(err, 0);
    EXPECT_EQ(x->a_file, nullptr);
    EXPECT_FALSE(folder.exists("missing.txt"));
    t_ptr_int length = 99;
    // Length calls report the failure as their own return value. The write below is accepted with
    // 0 and carries its failure in p_result, so a caller has to check both.
    EXPECT_EQ(asyncfile_geteof(x, &length), -1);
    EXPECT_EQ(asyncfile_seteof(x, 4), -1);
    t_asyncfile_params p = request(x, "xx", 0, ASYNCFILE_WAIT);
    EXPECT_EQ(asyncfile_write(&p), 0);
    EXPECT_EQ(p.p_result, -1);
    asyncfile_close(x);
}

TEST_F(AsyncfileTest, AWaitingRequestFromACallbackIsDoneAtOnceOnTheFileThread) {
    folder.write("len.txt", "12345");
    t_asyncfile *x = open("len.txt", PATH_READ_PERM);
    static std::atomic<t_ptr_int> length{-1};
    static std::atomic<bool> done{false};
    length = -1;
    done = false;
    t_asyncfile_params p = request(x, "", 0);
    // This callback runs on the file thread. If the length request inside it were queued and
    // waited for, the thread would be waiting for itself and done would never be set.
    p.p_callback = [](t_asyncfile_params *q) {
        t_ptr_int n = 0;
        if (asyncfile_geteof(q->p_asyncfile, &n) == 0) length = n;
        done = true;
    };
    ASSERT_EQ(asyncfile_read(&p), 0);
    ASSERT_TRUE(eventually(done));
    EXPECT_EQ(length.load(), 5);
    asyncfile_close(x);
}

TEST_F(AsyncfileTest, SetEofCutsAndLengthsFollow) {
    folder.write("cut.txt", "abcdefgh");
    t_asyncfile *x = open("cut.txt", PATH_RW_PERM);
    EXPECT_EQ(asyncfile_seteof(x, 3), 0);
    t_ptr_int length = 0;
    EXPECT_EQ(asyncfile_geteof(x, &length), 0);
    EXPECT_EQ(length, 3);
    // A negative length is refused and leaves the file as the earlier cut made it.
    EXPECT_EQ(asyncfile_seteof(x, -1), -1);
    asyncfile_close(x);
    EXPECT_EQ(folder.read("cut.txt"), "abc");
}

TEST_F(AsyncfileTest, AMemoryRecordClampsThePositionToItsLength) {
    char memory[] = "memory!";
    // The record is filled by hand around a memory file, not made by asyncfile_create, so the test
    // closes a_file directly and leaves the record to the stack.
    t_asyncfile record{};
    ASSERT_EQ(sysfile_openptrsize(memory, 7, 0, &record.a_file), 0);
    EXPECT_EQ(read_back(&record, 2, 3), "mor");
    // Position 100 is clamped to 7, the end, where nothing is left to read; below, -5 is clamped
    // to 0.
    EXPECT_EQ(read_back(&record, 100, 3), "");
    EXPECT_EQ(read_back(&record, -5, 2), "me");
    sysfile_close(record.a_file);
}

TEST_F(AsyncfileTest, TheRequestAfterAFullRingIsRefusedWhileTheThreadIsBlocked) {
    static std::atomic<bool> blocked{false}, release{false};
    blocked = false;
    release = false;
    t_asyncfile none{};
    // All the records are built before the first is queued and the vector does not grow
    // afterwards, so the queued pointers stay valid. Their asyncfile has no open file, so each
    // request that runs ends with p_result -1.
    std::vector<t_asyncfile_params> requests(ASYNCFILE_QUEUE_SIZE + 1, request(&none, "", 0));
    requests[0].p_callback = [](t_asyncfile_params *) {
        blocked = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_EQ(asyncfile_read(&requests[0]), 0);
    ASSERT_TRUE(eventually(blocked));
    // The blocked request 0 still counts against the ring: with it, ASYNCFILE_QUEUE_SIZE requests
    // are accepted, and the next one is refused.
    for (size_t i = 1; i < ASYNCFILE_QUEUE_SIZE; ++i)
        ASSERT_EQ(asyncfile_read(&requests[i]), 0) << i;
    EXPECT_EQ(asyncfile_read(&requests[ASYNCFILE_QUEUE_SIZE]), -1);
    EXPECT_EQ(asyncfile_read(nullptr), -1);
    release = true;
    // This request waits and is queued last, so once it returns all the earlier ones have run.
    // That makes it valid to read their results and to let the vector go.
    t_asyncfile_params last = request(&none, "", 0, ASYNCFILE_WAIT);
    int tries = 0; // room comes back as the thread goes on: a full ring is retried
    while (asyncfile_read(&last) != 0 && ++tries < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(tries, 5000);
    EXPECT_EQ(last.p_result, -1);
    EXPECT_EQ(requests[ASYNCFILE_QUEUE_SIZE - 1].p_result, -1);
}

TEST(AsyncfileParamsTest, NewAndDefaultZeroAndCallbacksPassThrough) {
    t_asyncfile_params *p = asyncfile_params_new();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_operation, 0);
    EXPECT_EQ(p->p_buffer, nullptr);
    p->p_count = 12;
    p->p_user1 = 3;
    EXPECT_EQ(asyncfile_params_default(p), p);
    EXPECT_EQ(p->p_count, 0);
    EXPECT_EQ(p->p_user1, 0);
    EXPECT_EQ(asyncfile_params_default(nullptr), nullptr);
    t_asyncfile_callback fn = [](t_asyncfile_params *) {};
    EXPECT_EQ(asyncfile_callback_new(fn), fn);
    asyncfile_params_free(p);
}

// The quit task ends the file thread for the rest of the process: it runs in a child process.
void quittask_child() {
    // Each check has its own exit code, so a failing child tells by its status which step went
    // wrong; the parent expects 0.
    PathFolder folder;
    folder.write("q.txt", "queued");
    t_asyncfile *x = nullptr;
    asyncfile_create("q.txt", folder.id(), PATH_RW_PERM, 0, &x, 0);
    static std::atomic<bool> done{false};
    t_asyncfile_params before = request(x, "QUEUED", 0);
    before.p_callback = [](t_asyncfile_params *) { done = true; };
    if (asyncfile_write(&before) != 0) exit(2);
    quittask_runall();
    // Checked at once, without polling: quittask_runall must not return before the queued write
    // and its callback are finished.
    if (!done.load()) exit(3); // what was queued before the quit ran
    t_asyncfile_params after = request(x, "later", 0, ASYNCFILE_WAIT);
    if (asyncfile_read(&after) != -1) exit(4);
    t_ptr_int length = 0;
    if (asyncfile_geteof(x, &length) != -1) exit(5);
    asyncfile_close(x); // closed here, the thread being gone
    if (folder.read("q.txt") != "QUEUED") exit(6);
    exit(0);
}

TEST(AsyncfileQuitTest, TheQuitTaskStopsAndJoinsTheThreadAndLaterRequestsAreRefused) {
    // The threadsafe style starts the test program anew for the child. A plain fork would copy
    // just the calling thread, and the child would lack a file thread that was already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quittask_child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
