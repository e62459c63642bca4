// clock source: the monotonic high-resolution counter in milliseconds.
#include "runtime/platform/clock_source_internal.h"

#include <time.h>

namespace platform_clock {

namespace {

constexpr double MS_PER_SECOND = 1000.0;
constexpr double MS_PER_NANOSECOND = 1e-6;

} // namespace

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * MS_PER_SECOND +
           static_cast<double>(now.tv_nsec) * MS_PER_NANOSECOND;
}

} // namespace platform_clock
