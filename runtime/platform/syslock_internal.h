// syslock_internal.h: the system's mutex, recursive or not, and with priority inheritance when
// asked: a thread holding an inheriting lock runs at the priority of the highest thread waiting for
// it, so that a real-time thread (the scheduler's timer, audio) never waits behind a low-priority
// holder that cannot get the processor. Inheritance costs every taking of the lock a little and
// a contended one a system call, so only locks that such threads meet ask for it. Use with
// std::lock_guard.
#pragma once

namespace platform_threads {

class SysLock {
  public:
    enum Options : unsigned { kPlain = 0, kRecursive = 1, kInherit = 2 };

    explicit SysLock(unsigned options = kPlain);
    ~SysLock();
    SysLock(const SysLock &) = delete;
    SysLock &operator=(const SysLock &) = delete;

    void lock();
    void unlock();
    bool try_lock();

  private:
    alignas(8) unsigned char storage_[40]; // the system's mutex record, kept opaque here
};

} // namespace platform_threads
