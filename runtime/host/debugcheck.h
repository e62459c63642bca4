// debug checks: conditions that only a fault in our own code can break, and the thread rule of the
// main-thread-only entry points.
#pragma once

#include "vek_systhread.h"

// Prints the failed condition with its place and aborts.
[[noreturn]] void debugcheck_fail(const char *condition, const char *file, int line);

#ifdef NDEBUG
#define VEK_ASSERT(condition) ((void)0)
#define VEK_ASSERT_MAIN_THREAD() ((void)0)
#else
#define VEK_ASSERT(condition)                                                                      \
    ((condition) ? (void)0 : debugcheck_fail(#condition, __FILE__, __LINE__))
#define VEK_ASSERT_MAIN_THREAD() VEK_ASSERT(systhread_ismainthread())
#endif
