// thread read-write locks: counts changed atomically, readers that never take the writer
// mutex, writers serialized by it; a reader that finds a writer gives way to it.
#include "vek_systhread.h"

#include <atomic>
#include <new>
#include <thread>

#include "vek_systimer.h"

struct systhread_rwlock {
    std::atomic<double> spintime{0}; // ms; 0 waits without limit
    std::atomic<t_atom_long> readers{0};
    std::atomic<t_atom_long> writers{0};
    t_systhread_mutex writer = nullptr;
};

namespace {

// Spins until done() holds; false when the lock's spin time passed since start first.
template <class Done> bool rwlock_spin(const systhread_rwlock *x, double start, Done done) {
    while (!done()) {
        double limit = x->spintime.load();
        if (limit > 0 && systimer_now() - start > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

// Lowers a count that is above 0; false when it is 0 (an unlock without a lock).
bool rwlock_release(std::atomic<t_atom_long> &count) {
    t_atom_long now = count.load();
    while (now > 0)
        if (count.compare_exchange_weak(now, now - 1)) return true;
    return false;
}

} // namespace

t_errcode systhread_rwlock_new(t_systhread_rwlock *plock, t_atom_long attr) {
    if (plock == nullptr) return VEK_ERR_GENERIC;
    *plock = nullptr;
    if (attr != 0 && attr != 1) return VEK_ERR_GENERIC;
    auto *x = new (std::nothrow) systhread_rwlock;
    if (x == nullptr) return VEK_ERR_GENERIC;
    t_errcode rc = systhread_mutex_new(&x->writer, 0);
    if (rc != VEK_ERR_NONE) {
        delete x;
        return rc;
    }
    *plock = x;
    return VEK_ERR_NONE;
}

t_errcode systhread_rwlock_free(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    t_errcode rc = systhread_mutex_free(lock->writer);
    delete lock;
    return rc;
}

t_errcode systhread_rwlock_rdlock(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    double start = systimer_now();
    for (;;) {
        ++lock->readers; // raised before the writer count is read
        if (lock->writers.load() == 0) return VEK_ERR_NONE;
        --lock->readers; // withdrawn while the writer holds or waits, so it cannot wait on us
        if (!rwlock_spin(lock, start, [&] { return lock->writers.load() == 0; }))
            return VEK_ERR_GENERIC;
    }
}

t_errcode systhread_rwlock_tryrdlock(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    ++lock->readers;
    if (lock->writers.load() == 0) return VEK_ERR_NONE;
    --lock->readers;
    return VEK_ERR_GENERIC;
}

t_errcode systhread_rwlock_rdunlock(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    return rwlock_release(lock->readers) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode systhread_rwlock_wrlock(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    double start = systimer_now();
    systhread_mutex_lock(lock->writer);
    ++lock->writers; // raised before the reader count is read
    if (rwlock_spin(lock, start, [&] { return lock->readers.load() == 0; })) return VEK_ERR_NONE;
    --lock->writers;
    systhread_mutex_unlock(lock->writer);
    return VEK_ERR_GENERIC;
}

t_errcode systhread_rwlock_trywrlock(t_systhread_rwlock lock) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    if (systhread_mutex_trylock(lock->writer) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    ++lock->writers;
    if (lock->readers.load() == 0) return VEK_ERR_NONE;
    --lock->writers;
    systhread_mutex_unlock(lock->writer);
    return VEK_ERR_GENERIC;
}

t_errcode systhread_rwlock_wrunlock(t_systhread_rwlock lock) {
    if (lock == nullptr || !rwlock_release(lock->writers)) return VEK_ERR_GENERIC;
    systhread_mutex_unlock(lock->writer);
    return VEK_ERR_NONE;
}

t_errcode systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms) {
    if (lock == nullptr) return VEK_ERR_GENERIC;
    lock->spintime.store(spintime_ms);
    return VEK_ERR_NONE;
}

t_errcode systhread_rwlock_getspintime(t_systhread_rwlock lock, double *spintime_ms) {
    if (lock == nullptr || spintime_ms == nullptr) return VEK_ERR_GENERIC;
    *spintime_ms = lock->spintime.load();
    return VEK_ERR_NONE;
}
