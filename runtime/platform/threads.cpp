// threads: pthreads started detached through one trampoline and known by a number in a
// registry, so that joining, cancelling and priorities never touch a thread that is gone.
#include "runtime/platform/threads_internal.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform_threads {

namespace {

// Starts threads, numbers them, and lets others wait for them, cancel them or set their priority
// by number. start() registers a Record and hands it to trampoline, which runs the body under an
// EndGuard that stores the exit code and wakes join(). A thread reaches its own record through the
// thread-local current. The registry's lock guards the map and the counter, a record's lock its
// changing state; no record's lock is taken while the registry's is held, and new code must keep
// that order.
constexpr int kNiceHighest = -20;
constexpr int kNiceLowest = 19;
constexpr long kNsPerMs = 1000000;
constexpr long kMsPerS = 1000;

struct Record {
    std::mutex lock;
    std::condition_variable end_signal;
    ThreadId id = 0;
    bool started = false; // made by start(): joinable and cancellable
    pthread_t handle{};
    pid_t tid = 0; // the kernel's id, once the thread runs
    int level = 0;
    bool ended = false;
    bool joined = false;
    uint32_t code = 0;
};

using RecordPtr = std::shared_ptr<Record>;

struct Registry {
    std::mutex lock;
    std::unordered_map<ThreadId, RecordPtr> records;
    ThreadId last = 0;
};

// Never destroyed: threads may end after the static objects at exit.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

void registry_add(const RecordPtr &rec) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Counting up before use makes the first number 1, which leaves 0 free to mean no thread.
    rec->id = ++r.last;
    r.records.emplace(rec->id, rec);
}

void registry_remove(ThreadId id) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.records.erase(id);
}

// Returns a shared pointer, so the record stays valid for the caller even if another thread
// removes it from the registry meanwhile.
RecordPtr registry_find(ThreadId id) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.records.find(id);
    return found == r.records.end() ? nullptr : found->second;
}

// The calling thread's record. Threads not started here get one on first use, taken out of the
// registry when they end.
struct Current {
    RecordPtr rec;
    ~Current() {
        // A started thread's record stays behind after its end, so that join() can still find the
        // exit code; join() removes it.
        if (rec && !rec->started) registry_remove(rec->id);
    }
};

thread_local Current current;
// The exit code on its way to EndGuard. It stays 0 when a thread is cancelled before its body
// returns or calls exit().
thread_local uint32_t pending_code = 0;

Record &current_record() {
    if (!current.rec) {
        auto rec = std::make_shared<Record>();
        rec->handle = pthread_self();
        rec->tid = gettid();
        registry_add(rec);
        current.rec = rec;
    }
    return *current.rec;
}

// The level goes to the kernel as a nice value; a raise the process may not make is left out.
void record_apply_level(const Record &rec) {
    // Levels and nice values run in opposite directions: level 15 becomes nice -15, and level -25
    // would be 25 and is clamped to 19.
    int nice = std::clamp(-rec.level, kNiceHighest, kNiceLowest);
    // Linux accepts a thread's id here and changes that thread alone. The result is ignored, so
    // the stored level may differ from the one in force.
    setpriority(PRIO_PROCESS, static_cast<id_t>(rec.tid), nice);
}

// Records the thread's end, whether its body returned, it called exit() or it was cancelled.
class EndGuard {
  public:
    explicit EndGuard(Record &rec) : rec_(rec) {}
    ~EndGuard() {
        int ignored;
        // A cancellation must not interrupt this destructor, or joiners could wait for an end that
        // is never recorded.
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &ignored);
        std::lock_guard<std::mutex> guard(rec_.lock);
        rec_.ended = true;
        rec_.code = pending_code;
        rec_.end_signal.notify_all();
    }
    EndGuard(const EndGuard &) = delete;
    EndGuard &operator=(const EndGuard &) = delete;

  private:
    Record &rec_;
};

struct Launch {
    Body body;
    void *arg;
    RecordPtr rec;
};

void *trampoline(void *p) {
    std::unique_ptr<Launch> launch(static_cast<Launch *>(p));
    Body body = launch->body;
    void *arg = launch->arg;
    // The thread's own reference keeps the record alive while EndGuard uses it, even if join() has
    // already dropped it from the registry.
    current.rec = std::move(launch->rec);
    launch.reset();
    Record &rec = *current.rec;
    {
        // Waits here until start() lets go of the lock, by which time the handle is filled in.
        std::lock_guard<std::mutex> guard(rec.lock);
        rec.tid = gettid();
        // Applies a level that set_priority() stored before the kernel id was known.
        if (rec.level != 0) record_apply_level(rec);
    }
    // Built before the body runs, because exit() and cancellation unwind the stack and reach the
    // code below only through this destructor.
    EndGuard end(rec);
    pending_code = body(arg);
    return nullptr;
}

int start_detached(Launch *launch, size_t stacksize, pthread_t *handle) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody calls pthread_join: join() waits on the record instead, and the system frees the
    // thread by itself. Sizes below the system's minimum are raised to it, and 0 keeps the
    // default.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = stacksize ? pthread_attr_setstacksize(
                             &attr, std::max(stacksize, static_cast<size_t>(PTHREAD_STACK_MIN)))
                       : 0;
    if (rc == 0) rc = pthread_create(handle, &attr, trampoline, launch);
    pthread_attr_destroy(&attr);
    return rc;
}

RecordPtr record_open(ThreadId id) {
    // Asking for the current record first registers a caller that was not started here, so it can
    // use its own number at once.
    return id == current_record().id ? current.rec : registry_find(id);
}

} // namespace

int start(Body body, void *arg, size_t stacksize, ThreadId *id) {
    *id = 0;
    auto rec = std::make_shared<Record>();
    rec->started = true;
    auto *launch = new (std::nothrow) Launch{body, arg, rec};
    if (launch == nullptr) return ENOMEM;
    // Registered before the thread exists, so the body can already ask for its number.
    registry_add(rec);
    std::lock_guard<std::mutex> guard(rec->lock); // the thread cannot end before its handle is set
    int rc = start_detached(launch, stacksize, &rec->handle);
    if (rc != 0) {
        // No thread ran, so the launch is still owned here; on success trampoline frees it.
        delete launch;
        registry_remove(rec->id);
        return rc;
    }
    *id = rec->id;
    return 0;
}

ThreadId self() {
    return current_record().id;
}

bool join(ThreadId id, uint32_t *code) {
    RecordPtr rec = registry_find(id);
    if (!rec || !rec->started || rec == current.rec) return false;
    {
        std::unique_lock<std::mutex> guard(rec->lock);
        if (rec->joined) return false;
        // Marked before waiting, so a second joiner is turned away at once instead of waiting too.
        rec->joined = true;
        // If this wait were cancelled, the record would stay marked as joined and nobody could
        // collect the code.
        CancelHold hold;
        rec->end_signal.wait(guard, [&] { return rec->ended; });
        if (code) *code = rec->code;
    }
    registry_remove(id);
    return true;
}

bool cancel(ThreadId id) {
    RecordPtr rec = registry_find(id);
    if (!rec || !rec->started) return false;
    std::lock_guard<std::mutex> guard(rec->lock); // the thread cannot finish ending meanwhile
    // While the lock is held and ended is false, the target cannot get past EndGuard, so its
    // handle is still valid.
    if (rec->ended) return false;
    return pthread_cancel(rec->handle) == 0;
}

void exit(uint32_t code) {
    // Must be set before pthread_exit, whose unwinding runs the EndGuard that reads it.
    pending_code = code;
    pthread_exit(nullptr);
}

void sleep_ms(unsigned ms) {
    // 2500 ms becomes 2 s and 500000000 ns. After a signal, nanosleep leaves the remaining time in
    // left and the loop sleeps on with that.
    timespec left{static_cast<time_t>(ms / kMsPerS), static_cast<long>(ms % kMsPerS) * kNsPerMs};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

CancelHold::CancelHold() {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_);
}

CancelHold::~CancelHold() {
    int ignored;
    // Restores the earlier state instead of enabling cancellation, so holds can be nested.
    pthread_setcancelstate(previous_, &ignored);
}

bool set_priority(ThreadId id, int level) {
    RecordPtr rec = record_open(id);
    if (!rec) return false;
    std::lock_guard<std::mutex> guard(rec->lock);
    if (rec->ended) return false;
    rec->level = level;
    // With no kernel id yet the level is just stored, and trampoline applies it.
    if (rec->tid != 0) record_apply_level(*rec);
    return true;
}

bool get_priority(ThreadId id, int *level) {
    RecordPtr rec = record_open(id);
    if (!rec) return false;
    std::lock_guard<std::mutex> guard(rec->lock);
    *level = rec->level;
    return true;
}

uintptr_t stack_base() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void *base = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? reinterpret_cast<uintptr_t>(base) : 0;
}

void set_fpcontrol(uint32_t bits) {
    // Replaces the whole register, so to change one flag, begin with the value from
    // get_fpcontrol().
    _mm_setcsr(bits);
}

uint32_t get_fpcontrol() {
    return _mm_getcsr();
}

bool tls_alloc(uint32_t *index) {
    pthread_key_t key;
    // No destructor is given, so whatever a slot points to is not freed when a thread ends.
    if (pthread_key_create(&key, nullptr) != 0) return false;
    *index = key;
    return true;
}

bool tls_free(uint32_t index) {
    return pthread_key_delete(index) == 0;
}

void *tls_get(uint32_t index) {
    return pthread_getspecific(index);
}

bool tls_set(uint32_t index, const void *value) {
    return pthread_setspecific(index, value) == 0;
}

} // namespace platform_threads
