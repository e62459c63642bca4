// thread layer: threads started through one trampoline, the main-thread and timer-thread
// tests, stack limits, denormal flags, mutexes over critical regions and thread-local keys.
#include "vek_systhread.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "runtime/platform/threads_internal.h"
#include "runtime/system/systhread_internal.h"
#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

// What making a mutex returns when it cannot be made.
constexpr t_errcode kMutexNotMade = 1;

// These two are bits 15 and 6 of the x86 MXCSR register, which controls SSE arithmetic.
constexpr uint32_t kMxcsrFlushToZero = 32768;
constexpr uint32_t kMxcsrDenormalsAreZero = 64;
constexpr uintptr_t kStackLimitMargin = 65536;    // bytes kept free above the stack's base
constexpr uintptr_t kStackLimitFallback = 250000; // bytes below the caller when unknown

// What a new thread runs; a memory block that the new thread frees before the entry runs.
struct StartRecord {
    // Filled by systhread_create and owned by the new thread once the start succeeds; if the start
    // fails, the creator frees it.
    t_systhread_entry entry;
    void *arg;
    t_atom_long priority;
};

// Stays 0 until systhread_init runs, and until then no thread passes as the main one.
std::atomic<t_systhread> main_thread{0};
// One value per thread, so setting or clearing it affects the calling thread alone.
thread_local void *timer_mark = nullptr;

// Guards the lazy creation of mutexes; made on first use, never freed.
std::mutex &systhread_globallock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}

uint32_t systhread_trampoline(void *p) {
    // Copied out first because the entry may end the thread through systhread_exit and never
    // return here, which would leak the block.
    StartRecord start = *static_cast<StartRecord *>(p);
    sysmem_freeptr(p);
    if (start.priority != 0) systhread_setpriority(systhread_self(), start.priority);
    systhread_eliminatedenormals();
    // Only the low 32 bits of the entry's result survive: a returned 0x100000002 reaches
    // systhread_join as 2.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start.entry(start.arg)));
}

} // namespace

void systhread_init() {
    static std::once_flag once;
    // The first call decides which thread is the main one; later calls from other threads change
    // nothing.
    std::call_once(once, [] {
        main_thread.store(platform_threads::self());
        systhread_globallock();
    });
}

void systhread_settimermark(void *value) {
    timer_mark = value;
}

void *systhread_gettimermark() {
    return timer_mark;
}

t_errcode systhread_create(t_systhread_entry entry, void *arg, t_ptr_size stacksize,
                           t_atom_long priority, t_atom_long, t_systhread *thread) {
    // Cleared before any check, so every failure leaves the caller with 0, which systhread_join
    // refuses.
    if (thread) *thread = 0;
    if (entry == nullptr) {
        error("systhread_create: no entry function");
        return VEK_ERR_GENERIC;
    }
    auto *start = static_cast<StartRecord *>(sysmem_newptr(sizeof(StartRecord)));
    if (start == nullptr) return VEK_ERR_GENERIC;
    *start = StartRecord{entry, arg, priority};
    platform_threads::ThreadId id = 0;
    int rc = platform_threads::start(systhread_trampoline, start, stacksize, &id);
    if (rc != 0) {
        sysmem_freeptr(start);
        // The platform's own code is passed on, so callers should test for nonzero and not for one
        // particular error.
        return rc;
    }
    // The new thread may already be running here, so its entry cannot rely on *thread being filled
    // in; systhread_self gives it its id.
    if (thread) *thread = id;
    return VEK_ERR_NONE;
}

t_errcode systhread_terminate(t_systhread thread) {
    return platform_threads::cancel(thread) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode systhread_join(t_systhread thread, t_atom_ulong *retval) {
    if (thread == 0) return VEK_ERR_GENERIC;
    uint32_t code = 0;
    // On failure *retval keeps its old value.
    if (!platform_threads::join(thread, &code)) return VEK_ERR_GENERIC;
    if (retval) *retval = code;
    return VEK_ERR_NONE;
}

void systhread_sleep(t_atom_long milliseconds) {
    // Negative times become 0; cast directly to unsigned they would turn into very long sleeps.
    platform_threads::sleep_ms(static_cast<unsigned>(std::max<t_atom_long>(milliseconds, 0)));
}

void systhread_exit(t_atom_long status) {
    platform_threads::exit(static_cast<uint32_t>(status));
}

t_systhread systhread_self(void) {
    return platform_threads::self();
}

t_errcode systhread_setpriority(t_systhread thread, t_atom_long priority) {
    t_atom_long p =
        std::clamp<t_atom_long>(priority, SYSTHREAD_PRIORITY_MIN, SYSTHREAD_PRIORITY_MAX);
    // An in-range 5 becomes level 2 and -5 becomes -2. The platform's result is not passed on, so
    // the return value says nothing about whether the change took effect.
    platform_threads::set_priority(thread, static_cast<int>(p / 2)); // halved toward zero
    return VEK_ERR_NONE;
}

t_atom_long systhread_getpriority(t_systhread thread) {
    int level = 0;
    // Doubling undoes the halving only for even values: level 2, set from 5, reads back as 4. A
    // failed query gives 0, the same as a true level of 0.
    return platform_threads::get_priority(thread, &level) ? 2 * level : 0;
}

short systhread_ismainthread(void) {
    t_systhread main = main_thread.load();
    return main != 0 && main == platform_threads::self();
}

short systhread_istimerthread(void) {
    return timer_mark != nullptr;
}

void *systhread_getstacklimit(void) {
    uintptr_t base = platform_threads::stack_base();
    // The base is the stack's lowest address and the stack grows down towards it, so the limit
    // lies above it: base 0x10000000 gives 0x10010000.
    if (base != 0) return reinterpret_cast<void *>(base + kStackLimitMargin);
    error("Error querying stack base.");
    // The address of a local stands in for the current stack depth.
    char here = 0;
    return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(&here) - kStackLimitFallback);
}

void systhread_eliminatedenormals(void) {
    // The bits are added to the current control word, so rounding mode and exception masks stay as
    // they were. It acts on the calling thread, which is why the trampoline calls it for each
    // thread it starts.
    platform_threads::set_fpcontrol(platform_threads::get_fpcontrol() | kMxcsrFlushToZero |
                                    kMxcsrDenormalsAreZero);
}

t_errcode systhread_mutex_new(t_systhread_mutex *pmutex, t_atom_long) {
    if (pmutex == nullptr) return kMutexNotMade;
    critical_new(pmutex);
    // critical_new reports nothing itself; a null mutex afterwards is the sign of failure.
    return *pmutex ? VEK_ERR_NONE : kMutexNotMade;
}

t_errcode systhread_mutex_free(t_systhread_mutex mutex) {
    critical_free(mutex);
    return VEK_ERR_NONE;
}

t_errcode systhread_mutex_lock(t_systhread_mutex mutex) {
    critical_enter(mutex);
    return VEK_ERR_NONE;
}

t_errcode systhread_mutex_unlock(t_systhread_mutex mutex) {
    critical_exit(mutex);
    return VEK_ERR_NONE;
}

t_errcode systhread_mutex_trylock(t_systhread_mutex mutex) {
    // Unlike the lock and unlock calls, this result matters: VEK_ERR_NONE means the mutex is now
    // held and must be unlocked.
    return critical_tryenter(mutex);
}

// Locks a mutex that is made on first use; the caller's variable must start as null.
t_errcode systhread_mutex_newlock(t_systhread_mutex *pmutex, t_atom_long attr) {
    if (pmutex == nullptr) return kMutexNotMade;
    std::atomic_ref<t_systhread_mutex> slot(*pmutex);
    if (slot.load() == nullptr) {
        std::lock_guard<std::mutex> guard(systhread_globallock());
        // Tested again under the global lock: of two threads that both saw null, the second finds
        // the first one's mutex here and makes no other.
        if (slot.load() == nullptr) {
            t_systhread_mutex made = nullptr;
            t_errcode rc = systhread_mutex_new(&made, attr);
            if (rc != VEK_ERR_NONE) return rc;
            // Published only once complete, since other threads read the slot without the global
            // lock.
            slot.store(made);
        }
    }
    // The global lock is already released here, so waiting for this mutex does not hold up the
    // creation of others.
    return systhread_mutex_lock(slot.load());
}

// A key is a memory block holding the index of a thread-local slot.
struct systhread_key {
    uint32_t index;
};

t_errcode systhread_key_create(t_systhread_key *pkey, void (*destructor)(void *)) {
    if (pkey == nullptr) return VEK_ERR_GENERIC;
    *pkey = nullptr;
    if (destructor != nullptr) {
        error("systhread_key_create: destructor must be NULL!");
        return VEK_ERR_GENERIC;
    }
    auto *key = static_cast<systhread_key *>(sysmem_newptr(sizeof(systhread_key)));
    if (key == nullptr) return VEK_ERR_GENERIC;
    // The slot index is written straight into the block, so the block has to exist first and is
    // freed again if no slot is left.
    if (!platform_threads::tls_alloc(&key->index)) {
        sysmem_freeptr(key);
        return VEK_ERR_GENERIC;
    }
    *pkey = key;
    return VEK_ERR_NONE;
}

t_errcode systhread_key_delete(t_systhread_key key) {
    if (key == nullptr) return VEK_ERR_GENERIC;
    bool freed = platform_threads::tls_free(key->index);
    // The block goes even when freeing the slot fails, so the key must not be used after this call
    // whatever it returns.
    sysmem_freeptr(key);
    return freed ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

void *systhread_getspecific(t_systhread_key key) {
    // Null can mean a null key as well as a slot with no value in this thread.
    return key ? platform_threads::tls_get(key->index) : nullptr;
}

t_errcode systhread_setspecific(t_systhread_key key, const void *value) {
    if (key == nullptr) return VEK_ERR_GENERIC;
    return platform_threads::tls_set(key->index, value) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}
