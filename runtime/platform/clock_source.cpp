// clock source: the monotonic high-resolution counter in milliseconds.
#include "runtime/platform/clock_source_internal.h"

#include <time.h>

namespace platform_clock {

namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kMsPerNanosecond = 1e-6;

} // namespace

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * kMsPerSecond +
           static_cast<double>(now.tv_nsec) * kMsPerNanosecond;
}

} // namespace platform_clock
