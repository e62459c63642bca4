// hand-over tests: the socket's folder is closed to others, a hand-over reaches the listener
// word by word, and a message past the limit is refused without harming the listener.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/folders_internal.h"
#include "runtime/platform/handover_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/env_scope.h"

namespace {

class HandoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(base_.root().c_str(), 0755); // opened up: the folder is narrowed again
    }

    // Waits (bounded) for the next hand-over; false when none came.
    bool wait_received(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, std::chrono::seconds(5),
                                 [&] { return received_.size() >= count; });
    }

    void take(std::vector<std::string> words) {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(std::move(words));
        arrived_.notify_all();
    }

    TempFolder base_;
    EnvScope runtime_{"XDG_RUNTIME_DIR", base_.root()};
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::string>> received_;
};

int mode_of(const std::string &name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Connects to the socket and writes the bytes as one message; the listener's one-byte answer,
// or -1 when there is none.
int send_raw(const std::string &socket, const std::string &bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    int result = ::recv(fd, &answer, 1, 0) == 1 ? answer : -1;
    ::close(fd);
    return result;
}

TEST_F(HandoverTest, TheFolderIsClosedToOthersAndTheWordsArriveWhole) {
    std::string folder = platform_folders::private_folder("vek");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(mode_of(base_.root()), 0700);
    EXPECT_EQ(mode_of(folder), 0700);
    std::string socket = folder + "/handover";
    platform_handover::Listener listener;
    ASSERT_TRUE(listener.start(socket, [this](std::vector<std::string> w) { take(w); }));
    EXPECT_TRUE(platform_handover::send(socket, {"vek", "/a b/patch.vekpat", ""}));
    ASSERT_TRUE(wait_received(1));
    EXPECT_EQ(received_[0], (std::vector<std::string>{"vek", "/a b/patch.vekpat", ""}));
}

TEST_F(HandoverTest, AMessagePastTheLimitIsRefusedAndTheListenerGoesOn) {
    std::string socket = platform_folders::private_folder("vek") + "/handover";
    platform_handover::Listener listener;
    ASSERT_TRUE(listener.start(socket, [this](std::vector<std::string> w) { take(w); }));
    std::string big(platform_handover::kHandoverMax + 1, 'x');
    EXPECT_FALSE(platform_handover::send(socket, {big}));
    EXPECT_NE(send_raw(socket, big + '\0'), 'k'); // closed without the answer
    EXPECT_TRUE(platform_handover::send(socket, {"after"}));
    ASSERT_TRUE(wait_received(1));
    EXPECT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], (std::vector<std::string>{"after"}));
}

} // namespace
