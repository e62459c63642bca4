// remote test support: a test class the server's peers drive, a server on a free port with a
// private runtime folder, raw clients on threads, and the main-thread pump that carries out the
// server's requests while they wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "app/vekserver_internal.h"
#include "tests/support/env_scope.h"
#include "tests/support/temp_folder.h"

namespace remotetest {

// Registers "remotetest" (attribute "value"; result methods "add", "blob", "plain", "whoami",
// "content") and "remotetestblob" (its text travels by "serializeblob"/"deserializeblob"; the
// text "bad" refuses with 7) in "nobox", once.
void register_classes();
// The text of a "remotetestblob".
std::string blob_text(t_object *blob);

// Carries out the server's requests on this (the main) thread until done() holds; false when it
// still does not after 120 s, which only a hang takes (hundreds of clients of a sanitizer build
// on a loaded machine take well over 10 s).
template <typename Done> bool pump(Done done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        vekserver_waitforrequest(2);
        vekserver_serviceconnections(0);
    }
    return true;
}

// Connects to the port, writes the bytes, reads the answer (its line and the content block it
// announces) or up to the end when the server closes, then closes; "" when no connection could
// be made.
std::string raw_exchange(int port, const std::string &bytes);

// Runs the queue until no element waits.
void drain_queue();

// A fresh server for each test: the runtime folder is a folder of the test's own.
class RemoteServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the server on a free TCP port, or on the local socket of the name.
    void start_tcp();
    void start_local(const char *name);
    std::string address() const;
    // One raw request and its answer, the requests carried out on this thread meanwhile.
    std::string exchange(const std::string &bytes);

    TempFolder folder_;
    EnvScope runtime_{"XDG_RUNTIME_DIR", folder_.root()};
    t_object *server_ = nullptr;
    int port_ = 0;
};

} // namespace remotetest
