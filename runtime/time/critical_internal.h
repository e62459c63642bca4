// critical_internal.h: regions for real-time threads and a scope guard over a critical region,
// for the runtime's own code.
#pragma once

#include "vek_critical.h"

// A new region with priority inheritance, for regions that real-time threads (the scheduler's
// timer thread, audio) enter; freed with critical_free like any region.
void critical_new_inheriting(t_critical *x);

// Enters the region on construction and leaves it on destruction.
class CriticalRegion {
  public:
    explicit CriticalRegion(t_critical region) : region_(region) { critical_enter(region_); }
    ~CriticalRegion() { critical_exit(region_); }
    CriticalRegion(const CriticalRegion &) = delete;
    CriticalRegion &operator=(const CriticalRegion &) = delete;

  private:
    t_critical region_;
};
