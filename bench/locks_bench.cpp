// lock benchmarks: the spin lock against the priority-inheriting mutex and std::mutex, taken and
// released around a pool-sized section, and a pool block made and freed against malloc and free
// (the pool takes its lock twice a pair); by one thread and by four threads at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "runtime/core/spinlock_internal.h"
#include "runtime/platform/syslock_internal.h"
#include "runtime/time/critical_internal.h"
#include "vek_critical.h"
#include "vek_sysmem.h"

namespace {

// The system lock with priority inheritance.
struct Inheriting : platform_threads::SysLock {
    Inheriting() : SysLock(kInherit) {}
};

// A few instructions of work under the lock, as in the pool's free-list pop.
template <typename Lock> void lock_section(benchmark::State &state) {
    static Lock *lock = new Lock;
    static long shared = 0;
    for (auto _ : state) {
        std::lock_guard<Lock> guard(*lock);
        benchmark::DoNotOptimize(++shared);
    }
}

void BM_LockSpin(benchmark::State &state) {
    lock_section<SpinLock>(state);
}
BENCHMARK(BM_LockSpin)->Threads(1)->Threads(4)->UseRealTime();

void BM_LockInherit(benchmark::State &state) {
    lock_section<Inheriting>(state);
}
BENCHMARK(BM_LockInherit)->Threads(1)->Threads(4)->UseRealTime();

void BM_LockStdMutex(benchmark::State &state) {
    lock_section<std::mutex>(state);
}
BENCHMARK(BM_LockStdMutex)->Threads(1)->Threads(4)->UseRealTime();

// Critical regions entered and left: a list's own (plain), and the inheriting kind that the
// scheduler, the queue and plug-in mutexes use.
template <void (*make)(t_critical *)> void enter_and_leave(benchmark::State &state) {
    static t_critical region = [] {
        t_critical r = nullptr;
        make(&r);
        return r;
    }();
    for (auto _ : state) {
        critical_enter(region);
        critical_exit(region);
    }
}

void BM_CriticalRegion(benchmark::State &state) {
    enter_and_leave<critical_new>(state);
}
BENCHMARK(BM_CriticalRegion)->Threads(1)->Threads(4)->UseRealTime();

void BM_CriticalRegionInheriting(benchmark::State &state) {
    enter_and_leave<critical_new_inheriting>(state);
}
BENCHMARK(BM_CriticalRegionInheriting)->Threads(1)->Threads(4)->UseRealTime();

// A block of the common small size, as objects and atoms are made.
constexpr t_ptr_size kBlockSize = 24;

void BM_PoolBlock(benchmark::State &state) {
    for (auto _ : state) {
        void *p = sysmem_newptr(kBlockSize);
        benchmark::DoNotOptimize(p);
        sysmem_freeptr(p);
    }
}
BENCHMARK(BM_PoolBlock)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocBlock(benchmark::State &state) {
    for (auto _ : state) {
        void *p = malloc(kBlockSize);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_MallocBlock)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
