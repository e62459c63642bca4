// platform_process.h: other programs as the operating system sees them: the processor count,
// starting a program from an argument vector, asking whether a process runs, its program file,
// the running processes, waiting for a process to end, and children joined to the caller by
// channels.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace platform_process {

// The number of processors online (at least 1).
int processor_count();
// The calling program's process id.
int self_id();
// Starts the program at path with the argument vector (argv[0] first), the caller's
// environment and folder, and no open files beyond the three standard ones. 0 and the new
// process's id in *pid, else the system's error code.
int spawn(const std::string &path, const std::vector<std::string> &argv, int *pid);
// True while the process exists and has not ended (an ended child waiting to be reaped counts as
// ended). Children started by spawn that have ended are reaped here.
bool is_running(int pid);
// The full name of the process's program file, or an empty text when it cannot be read.
std::string exe_path(int pid);
// The ids of the running processes, in the system's order.
std::vector<int> list_ids();
// A program started with two one-way channels besides the standard files: the child reads at
// file number kChildReads what the caller sends on to_child, and writes at kChildWrites what the
// caller reads on from_child. The caller's ends are closed on exec and never block.
struct ConnectedChild {
    int pid = 0;
    int to_child = -1;
    int from_child = -1;
};
constexpr int kChildReads = 3;
constexpr int kChildWrites = 4;
// Starts the program like spawn, with the channels above and the caller's environment plus the
// NAME=value entries of extra_env. 0 and the child in *child, else the system's error code
// (nothing is left open then).
int spawn_connected(const std::string &path, const std::vector<std::string> &argv,
                    const std::vector<std::string> &extra_env, ConnectedChild *child);
// Appends what the channel holds now to *into without waiting; false once the other end has
// closed or the channel failed.
bool channel_take(int fd, std::string *into);
// Sends all the bytes, waiting at most kChannelSendPatienceMs while the channel is full (the
// other end does not read); false when the other end has gone (no signal is raised for it) or
// the channel stayed full.
bool channel_send(int fd, const std::string &bytes);
constexpr int kChannelSendPatienceMs = 1000;
// Closes a caller's end of a channel; -1 is ignored.
void channel_close(int fd);
// Ends a child started by spawn or spawn_connected: waits up to grace_ms for it to end by
// itself, then kills it, and reaps it either way. True when it ended by itself.
bool end_child(int pid, int grace_ms);

// Calls before in the parent just before any fork of this process, after in the parent and
// in_child in the new process just after it (each may be null).
void at_fork(void (*before)(), void (*after)(), void (*in_child)());

// Waits for one process to end, stoppable from another thread.
class ExitWatch {
  public:
    explicit ExitWatch(int pid);
    ~ExitWatch();
    ExitWatch(const ExitWatch &) = delete;
    ExitWatch &operator=(const ExitWatch &) = delete;

    // Blocks until the process has ended (true, also when it never existed) or stop was called
    // (false).
    bool wait();
    // Makes the present or the next wait return false; any thread.
    void stop();

  private:
    int pid_;
    int pidfd_;  // -1 when the process was gone at once or the system has no process handles
    int stopfd_; // -1 when it cannot be made: stopped_ is then looked at on a period
    std::atomic<bool> stopped_{false};
};

} // namespace platform_process
