// inlets and outlets, for the host: telling them apart from other objects, and the lock held
// while an outlet's connections change.
#pragma once

#include "vek_inout.h"

// True when x is a live object of that class.
bool inlet_isinlet(const t_object *x);
bool outlet_isoutlet(const t_object *x);

// Held while the outlet's connection list, its records or its shortcut change: the run lock of
// the owner's scheduler, then the global critical region.
class ConnectionsLock {
  public:
    explicit ConnectionsLock(const t_outlet *x);
    ~ConnectionsLock();
    ConnectionsLock(const ConnectionsLock &) = delete;
    ConnectionsLock &operator=(const ConnectionsLock &) = delete;

  private:
    struct critical *runlock_;
};
