// thread watch: what the kernel tells of this process's threads (/proc/self/task), so that a test
// waits until another thread is blocked or gone instead of sleeping for a time it hopes is enough.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// The calling thread's kernel id, which names it under /proc/self/task.
inline pid_t thread_watch_id() {
    return gettid();
}

// The times the thread has given up the processor to wait (a sleep, a blocking call); yields
// are not counted. -1 when the thread is gone.
inline long thread_watch_waits(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// True while the thread is blocked: sleeping, or waiting on a lock or for input.
inline bool thread_watch_blocked(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')'); // the name in parentheses may hold spaces
    return name_end != std::string::npos && name_end + 2 < line.size() &&
           (line[name_end + 2] == 'S' || line[name_end + 2] == 'D');
}

// The number of the process's threads of this name (as pthread_setname_np gave it).
inline int thread_watch_count(const std::string &name) {
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}
