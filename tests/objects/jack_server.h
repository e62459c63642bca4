// JACK test server: a private jackd with the dummy back end (48 kHz, blocks of 256 frames) that
// audio device tests play and record through, made the default server of every JACK client this
// process opens, and a client of the test's own that lists and connects ports.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/env_scope.h"
#include "tests/support/temp_folder.h"

class JackServer {
  public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kBlockFrames = 256;

    // Starts the server, once no other test process runs one, and waits, bounded, until a client
    // can join it.
    JackServer();
    // Closes the test's client and stops the server.
    ~JackServer();
    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;

    bool running() const { return client_ != nullptr; }
    // The server's process; -1 when none runs.
    pid_t pid() const { return pid_; }
    // Why the server is not running, with the end of its log.
    const std::string &failure() const { return failure_; }
    // The end of the server's log, and whether its process still runs: what a failing test
    // reports of the server.
    std::string report() const;

    // Full port names ("client:port") matching the regular expression, in the server's order.
    std::vector<std::string> ports(const std::string &pattern) const;
    bool connect(const std::string &from, const std::string &to) const;
    bool disconnect(const std::string &from, const std::string &to) const;
    bool connected(const std::string &from, const std::string &to) const;
    // Opens another client with input ports of these names; null when the server refused it.
    jack_client_t *addClient(const std::string &name, const std::vector<std::string> &inputs);
    // Closes the clients addClient opened.
    void closeClients();

  private:
    void reclaim(const std::string &stale);
    static void stop(pid_t server);
    bool spawn();
    bool waitReady();
    bool pollReady();
    std::string logTail() const;
    void fail(const std::string &why);

    int lock_; // held for the server's life
    TempFolder folder_;
    std::string name_;
    std::unique_ptr<EnvScope> server_;
    std::unique_ptr<EnvScope> nostart_;
    pid_t pid_ = -1;
    jack_client_t *client_ = nullptr;
    std::vector<jack_client_t *> extra_;
    std::string failure_;
};
