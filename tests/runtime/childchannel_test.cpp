// child channel tests: a program started with two channels has exactly those files open besides
// the standard ones, reads and writes at the numbers promised and sees the extra environment;
// sending to a child that has gone or never reads fails without ending or blocking the caller;
// ending a child waits only as long as allowed and always reaps it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/platform_process.h"

namespace {

using platform_process::ConnectedChild;

constexpr int kPatienceMs = 60000; // a bound for a loaded machine, never a delay

// A shell running the script as a child with channels.
ConnectedChild childchannel_start(const std::string &script,
                                  const std::vector<std::string> &env = {}) {
    ConnectedChild child;
    EXPECT_EQ(platform_process::spawn_connected("/bin/sh", {"sh", "-c", script}, env, &child), 0);
    return child;
}

// Reads from the child until its channel closes; what it wrote.
std::string childchannel_readall(int fd) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPatienceMs) < 0 && errno != EINTR) break;
        if (!platform_process::channel_take(fd, &got)) return got;
    }
    ADD_FAILURE() << "the child's channel never closed";
    return got;
}

// Waits until the process sleeps (state S in its status line); false when it never does.
bool childchannel_sleeping(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the program's name, which stands in parentheses.
        const size_t name_end = line.rfind(')');
        if (name_end != std::string::npos && line.compare(name_end, 3, ") S") == 0) return true;
        std::this_thread::yield();
    }
    return false;
}

void childchannel_close(const ConnectedChild &child) {
    platform_process::channel_close(child.to_child);
    platform_process::channel_close(child.from_child);
}

TEST(ChildChannelTest, TheChildHasOnlyItsChannelsAndTheStandardFilesOpen) {
    // The program itself, with no shell between that might open files of its own. The spawn
    // returns once the program runs, but its loader and its start still open and close files
    // (libraries, locale data): the files are counted once it sleeps.
    ConnectedChild child;
    ASSERT_EQ(platform_process::spawn_connected("/bin/sleep", {"sleep", "1000"}, {}, &child), 0);
    ASSERT_TRUE(childchannel_sleeping(child.pid)) << "the child never went to sleep";
    std::set<std::string> open;
    for (const auto &f :
         std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid) + "/fd"))
        open.insert(f.path().filename().string());
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_FALSE(platform_process::end_child(child.pid, 0));
    childchannel_close(child);
}

TEST(ChildChannelTest, WhatIsSentComesBackThroughTheChildWithTheExtraEnvironment) {
    const ConnectedChild child = childchannel_start(
        "printf '%s:' \"$CHANNEL_NAME\" >&4; head -c 5 <&3 >&4", {"CHANNEL_NAME=echo"});
    ASSERT_TRUE(platform_process::channel_send(child.to_child, "hello"));
    EXPECT_EQ(childchannel_readall(child.from_child), "echo:hello");
    EXPECT_TRUE(platform_process::end_child(child.pid, kPatienceMs));
    childchannel_close(child);
}

TEST(ChildChannelTest, SendingToAChildThatHasGoneFailsAndTheCallerGoesOn) {
    signal(SIGPIPE, SIG_DFL); // a raised pipe signal would end this test program
    const ConnectedChild child = childchannel_start("exec 3<&-; exit 0");
    EXPECT_EQ(childchannel_readall(child.from_child), "");
    EXPECT_TRUE(platform_process::end_child(child.pid, kPatienceMs));
    // The first send may still be buffered; the channel reports the closed end at the latest on
    // the next one.
    bool sent = true;
    for (int i = 0; i < 2 && sent; ++i)
        sent = platform_process::channel_send(child.to_child, std::string(1 << 16, 'x'));
    EXPECT_FALSE(sent);
    childchannel_close(child);
}

TEST(ChildChannelTest, SendingToAChildThatNeverReadsGivesUpInsteadOfWaitingForEver) {
    const ConnectedChild child = childchannel_start("exec sleep 1000");
    const std::string more_than_the_channel_holds(8 << 20, 'x');
    EXPECT_FALSE(platform_process::channel_send(child.to_child, more_than_the_channel_holds));
    EXPECT_FALSE(platform_process::end_child(child.pid, 0));
    childchannel_close(child);
}

TEST(ChildChannelTest, EndingAChildThatDoesNotQuitKillsItAfterTheGraceAndReapsIt) {
    const ConnectedChild child = childchannel_start("exec sleep 1000");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform_process::end_child(child.pid, 50)) << "it did not end by itself";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    errno = 0;
    EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), -1) << "already reaped";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(platform_process::end_child(child.pid, 0)) << "a second end does nothing";
    childchannel_close(child);
}

TEST(ChildChannelTest, AChildThatQuitsWhenItsInputClosesEndsByItself) {
    const ConnectedChild child = childchannel_start("cat <&3 >/dev/null");
    platform_process::channel_close(child.to_child);
    EXPECT_TRUE(platform_process::end_child(child.pid, kPatienceMs));
    EXPECT_FALSE(platform_process::is_running(child.pid));
    platform_process::channel_close(child.from_child);
}

} // namespace
