// critical_internal.h: a scope guard over a critical region for the runtime's own code.
#pragma once

#include "vek_critical.h"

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
