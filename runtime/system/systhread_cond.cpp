// thread conditions: waiters counted per broadcast generation, so that a signal wakes one
// current waiter, a broadcast every current waiter, and neither is kept when none waits.
#include "vek_systhread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

#include "runtime/platform/threads_internal.h"

struct systhread_cond {
    std::mutex lock;
    std::condition_variable wake;
    t_atom_long waiters = 0; // waiting since the last broadcast
    t_atom_long signals = 0; // signals not yet taken by one of them
    uint64_t generation = 0; // advanced by every broadcast that found waiters
};

t_errcode systhread_cond_new(t_systhread_cond *pcond, t_atom_long) {
    if (pcond == nullptr) return VEK_ERR_GENERIC;
    *pcond = new (std::nothrow) systhread_cond;
    return *pcond ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode systhread_cond_free(t_systhread_cond cond) {
    delete cond;
    return VEK_ERR_NONE;
}

t_errcode systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex) {
    if (cond == nullptr) return VEK_ERR_GENERIC;
    std::unique_lock<std::mutex> guard(cond->lock);
    uint64_t generation = cond->generation;
    ++cond->waiters;
    critical_exit(mutex); // after counting, so that a signal sent once it is left finds us
    {
        platform_threads::CancelHold hold;
        cond->wake.wait(guard, [&] { return cond->generation != generation || cond->signals > 0; });
    }
    if (cond->generation == generation) {
        --cond->signals;
        --cond->waiters;
    }
    guard.unlock();
    critical_enter(mutex);
    return VEK_ERR_NONE;
}

t_errcode systhread_cond_signal(t_systhread_cond cond) {
    if (cond == nullptr) return VEK_ERR_GENERIC;
    std::lock_guard<std::mutex> guard(cond->lock);
    if (cond->waiters > cond->signals) {
        ++cond->signals;
        cond->wake.notify_one();
    }
    return VEK_ERR_NONE;
}

t_errcode systhread_cond_broadcast(t_systhread_cond cond) {
    if (cond == nullptr) return VEK_ERR_GENERIC;
    std::lock_guard<std::mutex> guard(cond->lock);
    if (cond->waiters > 0) {
        ++cond->generation;
        cond->waiters = 0;
        cond->signals = 0;
        cond->wake.notify_all();
    }
    return VEK_ERR_NONE;
}
