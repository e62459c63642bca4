// syslock: a pthread mutex made with the type and protocol asked for. Taking and releasing one
// without contention stays in user space (one compare-and-swap), with inheritance too.
#include "runtime/platform/syslock_internal.h"

#include <pthread.h>

namespace platform_threads {

namespace {

pthread_mutex_t *mutex_of(unsigned char *storage) {
    return static_cast<pthread_mutex_t *>(static_cast<void *>(storage)); // aligned, checked below
}

} // namespace

static_assert(sizeof(pthread_mutex_t) <= 40 && alignof(pthread_mutex_t) <= 8,
              "the mutex record fits SysLock's storage");

// A lock without inheritance starts as the library's constant record of its type: the same record
// pthread_mutex_init makes from default attributes of that type, without making and reading them
// (lists make a recursive lock each, by the thousand).
SysLock::SysLock(unsigned options) {
    if (!(options & kInherit)) {
        *mutex_of(storage_) = options & kRecursive
                                  ? pthread_mutex_t(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP)
                                  : pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER);
        return;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (options & kInherit) pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (options & kRecursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex_of(storage_), &attr);
    pthread_mutexattr_destroy(&attr);
}

SysLock::~SysLock() {
    pthread_mutex_destroy(mutex_of(storage_));
}

void SysLock::lock() {
    pthread_mutex_lock(mutex_of(storage_));
}

void SysLock::unlock() {
    pthread_mutex_unlock(mutex_of(storage_));
}

bool SysLock::try_lock() {
    return pthread_mutex_trylock(mutex_of(storage_)) == 0;
}

} // namespace platform_threads
