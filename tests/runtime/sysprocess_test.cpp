// process tests: launching a helper program with an argument vector split by the command-line
// rules, asking whether processes run, their program files, and watchers.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/sysinfo_os_internal.h"
#include "runtime/system/sysprocess_internal.h"
#include "tests/support/temp_folder.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysprocess.h"

namespace {

using Args = std::vector<std::string>;

TEST(SysprocessSplitTest, ArgumentTextsSplitByTheCommandLineRules) {
    struct Case {
        const char *text;
        Args args;
    };
    // Backslashes are special only in front of a quote. Two of them and a quote give one backslash
    // and open a quoted part; three give one backslash and a literal quote; elsewhere they stay as
    // written, as in c:\dir\. Inside quotes a doubled quote stands for one quote. An empty pair of
    // quotes still makes an argument, while blanks alone make none. Shell characters are plain
    // text.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"\"\" b", {"", "b"}},
        {"\\\"q\\\"", {"\"q\""}},
        {"a\\b c:\\dir\\", {"a\\b", "c:\\dir\\"}},
        {"\\\\\"a b\"", {"\\a b"}},
        {"\\\\\\\"a", {"\\\"a"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"$(rm -rf x) `id` ;|&", {"$(rm", "-rf", "x)", "`id`", ";|&"}},
        {"\"$(touch x)\"", {"$(touch x)"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sysprocess_splitargs(c.text), c.args) << c.text;
    EXPECT_EQ(sysprocess_splitargs(nullptr), Args{});
}

// Waits (bounded) until the helper has written its file.
bool wait_for_file(const std::string &path) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Looks once more after the loop, so a file that appears just at the deadline still counts.
    return std::filesystem::exists(path);
}

// Polls for at most ten seconds and returns false if the process is still there, so a helper that
// hangs fails the test and does not block it.
bool wait_until_ended(t_atom_long pid) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sysprocess_isrunning(pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !sysprocess_isrunning(pid);
}

// Keeps a path with blanks together as one argument when the text is split.
std::string in_quotes(const std::string &path) {
    return "\"" + path + "\"";
}

TEST(SysprocessTest, ArgumentsReachTheProgramAsWrittenWithoutAShell) {
    TempFolder folder;
    std::string out = folder.full("args.txt");
    std::string marker = folder.full("made_by_a_shell");
    // The file that would appear if a shell ever read the arguments, since both the $(...) and the
    // backtick text would then run touch on it.
    std::string args = in_quotes(out) + " plain \"with space\" \\\"quoted\\\" \"$(touch " + marker +
                       ")\" `touch " + marker + "` ; '*' ~";
    t_atom_long pid = sysprocess_launch(VEK_ARGWRITER, args.c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_file(out));
    // The quoted $(...) text stays one argument, while the unquoted backtick text is split at its
    // blank into two. The first argument, the output path, is used by the helper and not listed.
    EXPECT_EQ(folder.read("args.txt"), "plain\nwith space\n\"quoted\"\n$(touch " + marker +
                                           ")\n`touch\n" + marker + "`\n;\n'*'\n~\n");
    EXPECT_TRUE(wait_until_ended(pid));
    // Checked only after the helper has ended, when nothing it started directly can still be on
    // its way to creating the file.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A failed launch gives 0, which can never be mistaken for a process, because valid ids are
// positive.
TEST(SysprocessTest, LaunchFailsWithZeroForAMissingOrEmptyProgram) {
    TempFolder folder;
    EXPECT_EQ(sysprocess_launch(folder.full("no_such_program").c_str(), nullptr), 0);
    EXPECT_EQ(sysprocess_launch("", "a"), 0);
    EXPECT_EQ(sysprocess_launch(nullptr, "a"), 0);
}

TEST(SysprocessTest, OwnProcessRunsAndAFreeIdDoesNot) {
    t_atom_long self = sysprocess_getcurrentid();
    EXPECT_GT(self, 0);
    EXPECT_EQ(sysprocess_isrunning(self), 1);
    EXPECT_EQ(sysprocess_isrunning(0), 0);
    // In POSIX calls such as kill, zero and negative numbers name process groups, so they must be
    // answered here as not running.
    EXPECT_EQ(sysprocess_isrunning(-5), 0);
    EXPECT_EQ(sysprocess_isrunning(0x7ffffff0), 0); // above any process id the kernel gives
}

TEST(SysprocessTest, ALaunchedProcessRunsUntilItEnds) {
    TempFolder folder;
    std::string out = folder.full("linger.txt");
    // The extra argument keeps the helper alive for a while; without it the process could be gone
    // before the first isrunning check.
    t_atom_long pid = sysprocess_launch(VEK_ARGWRITER, (in_quotes(out) + " --linger=200").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(sysprocess_isrunning(pid), 1);
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_TRUE(wait_until_ended(pid));
}

TEST(SysprocessTest, PathOfTheOwnIdIsTheProgramsFile) {
    char *path = nullptr;
    ASSERT_EQ(sysprocess_getpath(sysprocess_getcurrentid(), &path), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), platform_sysinfo::executable_path());
    // The path is a block the caller owns and must free with sysmem_freeptr.
    sysmem_freeptr(path);
    EXPECT_EQ(sysprocess_getpath(sysprocess_getcurrentid(), nullptr), -1);
    // Cleared first, so that the last check shows a failed call leaving no pointer behind for the
    // caller to free.
    path = nullptr;
    EXPECT_EQ(sysprocess_getpath(0x7ffffff0, &path), -1);
    EXPECT_EQ(path, nullptr);
}

TEST(SysprocessTest, GetidFindsTheOwnProgramIgnoringCase) {
    std::string own = platform_sysinfo::executable_path();
    t_atom_long found = sysprocess_getid(own.c_str());
    ASSERT_GT(found, 0);
    char *path = nullptr;
    // The id found is checked through its path and not against the own id, because another process
    // may be running the same program.
    ASSERT_EQ(sysprocess_getpath(found, &path), 0);
    EXPECT_EQ(std::string(path), own);
    sysmem_freeptr(path);
    std::string upper = own;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a path byte above 127 can be where char is signed.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_GT(sysprocess_getid(upper.c_str()), 0);
    TempFolder folder;
    EXPECT_EQ(sysprocess_getid(folder.full("nothing_runs_here").c_str()), 0);
    EXPECT_EQ(sysprocess_getid(nullptr), 0);
}

TEST(SysprocessTest, ActivateHasNoWindowToRaise) {
    EXPECT_EQ(sysprocess_activate(sysprocess_getcurrentid()), -1);
    EXPECT_EQ(sysprocess_activate(0x7ffffff0), -1);
}

// Filled by the watcher's callback while the test waits, so both fields are atomic.
struct Callback {
    std::atomic<int> calls{0};
    std::atomic<bool> called{false};
};

void note_end(void *arg) {
    auto *c = static_cast<Callback *>(arg);
    c->calls.fetch_add(1);
    // Set after the count goes up, so a test that sees the flag also sees the call counted.
    c->called.store(true);
}

bool wait_for(const std::atomic<bool> &flag) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

// The process is gone before the watcher exists, so the watcher has to notice this by itself and
// still call back, here within a second.
TEST(SysprocessWatcherTest, AWatcherOnAnEndedProcessCallsBackAtOnce) {
    TempFolder folder;
    std::string out = folder.full("ended.txt");
    t_atom_long pid = sysprocess_launch(VEK_ARGWRITER, in_quotes(out).c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until_ended(pid));
    Callback cb;
    auto begin = std::chrono::steady_clock::now();
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, note_end, &cb);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(wait_for(cb.called));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    // The watcher is freed before the count is read, so the number is final and a second call
    // would have shown.
    object_free(w);
    EXPECT_EQ(cb.calls.load(), 1);
}

TEST(SysprocessWatcherTest, AWatcherCallsBackOnceWhenTheProcessEnds) {
    TempFolder folder;
    std::string out = folder.full("watched.txt");
    t_atom_long pid = sysprocess_launch(VEK_ARGWRITER, (in_quotes(out) + " --linger=150").c_str());
    ASSERT_GT(pid, 0);
    Callback cb;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, note_end, &cb);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_attr_getlong(reinterpret_cast<t_object *>(w), gensym("pid")), pid);
    EXPECT_TRUE(wait_for(cb.called));
    // The helper writes its file before it ends, so a callback that came too early could find the
    // file missing.
    EXPECT_TRUE(std::filesystem::exists(out));
    object_free(w);
    EXPECT_EQ(cb.calls.load(), 1);
}

TEST(SysprocessWatcherTest, FreeingAWatcherOfARunningProcessStopsItWithoutACall) {
    Callback cb;
    // Watches the test's own process, which cannot end during the test. A free that waited for the
    // process to end would never return, hence the limit of one second.
    t_sysprocesswatcher *w = sysprocesswatcher_new(sysprocess_getcurrentid(), note_end, &cb);
    ASSERT_NE(w, nullptr);
    auto begin = std::chrono::steady_clock::now();
    object_free(w);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(cb.calls.load(), 0);
    EXPECT_EQ(sysprocesswatcher_new(1, nullptr, &cb), nullptr);
}

} // namespace
