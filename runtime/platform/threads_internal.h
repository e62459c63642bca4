// threads_internal.h: operating-system threads behind one trampoline: numbers, join, cancel,
// priorities, sleeping, stack bounds, thread-local slots and the SSE denormal flags.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_threads {

// A thread's number: given once, never reused; 0 is none.
using ThreadId = uintptr_t;
// What a started thread runs; its result is the exit code.
using Body = uint32_t (*)(void *arg);

// Starts body(arg) on a new thread with the stack size (0: default). 0 and the id in *id, else
// the system's error code.
int start(Body body, void *arg, size_t stacksize, ThreadId *id);
// The calling thread's number (given on first use for threads not started here).
ThreadId self();
// Waits for a started thread's end and takes its exit code; false for an unknown thread, the
// calling thread or one already joined.
bool join(ThreadId id, uint32_t *code);
// Asks a running thread to end at its next cancellation point; false when unknown or ended.
bool cancel(ThreadId id);
// Ends the calling thread with the exit code.
[[noreturn]] void exit(uint32_t code);
// Sleeps for the milliseconds (a cancellation point).
void sleep_ms(unsigned ms);

// Holds cancellation off for its lifetime, around waits that must not be unwound.
class CancelHold {
  public:
    CancelHold();
    ~CancelHold();
    CancelHold(const CancelHold &) = delete;
    CancelHold &operator=(const CancelHold &) = delete;

  private:
    int previous_;
};

// The system priority level of a thread (-15 .. 15); false when the thread is unknown. The
// level is kept for the thread and applied to the scheduler as far as the process may.
bool set_priority(ThreadId id, int level);
bool get_priority(ThreadId id, int *level);

// The lowest address of the calling thread's stack, or 0 when it cannot be queried.
uintptr_t stack_base();

// Sets / reads the calling thread's SSE control register (MXCSR).
void set_fpcontrol(uint32_t bits);
uint32_t get_fpcontrol();

// Dynamic thread-local slots.
bool tls_alloc(uint32_t *index);
bool tls_free(uint32_t index);
void *tls_get(uint32_t index);
bool tls_set(uint32_t index, const void *value);

} // namespace platform_threads
