// native calls, for the host: functions as methods and back (nativecall_internal.h states the
// calling convention they rest on).
#pragma once

#include "vek_types.h"

// A function of any signature as a method, and a method as the function type it really has;
// both pass through a plain function pointer, which converts to any function type.
template <typename F> method as_method(F fn) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn));
}
template <typename F> F method_as(method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}
