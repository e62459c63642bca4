// free_watch.h: tells a test whether objects it watches were freed. A freed object's memory may
// hold a new object at once (a release build's allocator reuses it), so asking the address with
// object_valid can answer "still there" for an object that went: the watch hears each watched
// object's "free" notice instead.
#pragma once

#include <vector>

#include "vek_types.h"

class FreeWatch {
  public:
    FreeWatch();
    ~FreeWatch();
    FreeWatch(const FreeWatch &) = delete;
    FreeWatch &operator=(const FreeWatch &) = delete;

    // Attaches the watch to x (registering x when it is not registered yet).
    void watch(t_object *x);
    // Whether the watch heard x's end since x was watched.
    bool freed(const t_object *x) const;

  private:
    t_object *client_;
    std::vector<const t_object *> heard_;
};
