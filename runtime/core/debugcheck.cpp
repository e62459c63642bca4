// debug checks: the report of a broken condition and the main-thread test behind
// VEK_ASSERT_MAIN_THREAD.
#include "runtime/core/debugcheck.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/system/systhread_internal.h"

void debugcheck_fail(const char *condition, const char *file, int line) {
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}

bool debugcheck_onmainthread() {
    return !systhread_mainknown() || systhread_ismainthread();
}
