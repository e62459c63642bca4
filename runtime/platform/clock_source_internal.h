// clock_source_internal.h: the monotonic high-resolution counter in milliseconds.
#pragma once

namespace platform_clock {

// Milliseconds of CLOCK_MONOTONIC (fractions included); never goes back.
double monotonic_ms();

} // namespace platform_clock
