// criticalscope.h: a critical region entered for the lifetime of a scope.
#pragma once

#include "vek_critical.h"

class CriticalScope {
  public:
    explicit CriticalScope(t_critical c) : region(c) { critical_enter(region); }
    ~CriticalScope() { critical_exit(region); }
    CriticalScope(const CriticalScope &) = delete;
    CriticalScope &operator=(const CriticalScope &) = delete;

  private:
    t_critical region;
};
