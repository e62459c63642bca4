// platform_handover.h: the single-instance hand-over of a program's command line to the running
// instance, over a UNIX domain socket in a folder closed to others. Only connections of the same
// user (SO_PEERCRED) are taken, and a message is at most kHandoverMax bytes: the words, each
// ended by a zero byte.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform_handover {

constexpr size_t kHandoverMax = 65536;

// Hands the words to the instance listening at the socket; true when it took them.
bool send(const std::string &socket, const std::vector<std::string> &words);

// Listens at the socket (replacing a stale one) on a thread of its own, calling receive with the
// words of each hand-over; stop (or destruction) ends the thread and removes the socket.
class Listener {
  public:
    using Receive = std::function<void(std::vector<std::string>)>;
    Listener() = default;
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    // True when it listens.
    bool start(const std::string &socket, Receive receive);
    void stop();

  private:
    struct State;
    State *state_ = nullptr;
};

} // namespace platform_handover
