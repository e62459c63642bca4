// debug checks: the report of a broken condition.
#include "runtime/core/debugcheck_internal.h"

#include <cstdio>
#include <cstdlib>

void debugcheck_fail(const char *condition, const char *file, int line) {
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}
