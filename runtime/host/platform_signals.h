// platform_signals.h: the quit signals (interrupt, terminate, hang-up) turned into a call on a
// thread of the watcher's own. The handler only writes a byte to a pipe, and the thread sleeps in
// poll until one comes, so nothing wakes the program while no signal arrives.
#pragma once

#include <functional>

namespace platform_signals {

// One watcher at a time in a process.
class Watch {
  public:
    using Notify = std::function<void(int signal)>;
    Watch() = default;
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;
    // Catches SIGINT, SIGTERM and SIGHUP and calls notify with each on the watcher's thread
    // (signals that come close together may share one call); true when it watches.
    bool start(Notify notify);
    // Ends the thread and gives the signals back the handlers they had before start.
    void stop();

  private:
    struct State;
    State *state_ = nullptr;
};

} // namespace platform_signals
