// wakeup: the bells of the two timers, rung as work arrives, so that at rest the timers sleep
// until the next due clock instead of ticking every millisecond.
#include "runtime/time/wakeup_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/host/overdrive.h"

namespace {

constexpr const char *kAlwaysTickVariable = "VEK_TIMERS_ALWAYS_TICK";

bool wakeup_overdrive() {
    return std::atomic_ref<char>(*app_overdrive()).load() != 0;
}

} // namespace

// Never destroyed: the timers' threads may rest on them while the process exits.
platform_timer::Bell &wakeup_idlebell() {
    static auto *bell = new platform_timer::Bell;
    return *bell;
}

platform_timer::Bell &wakeup_schedbell() {
    static auto *bell = new platform_timer::Bell;
    return *bell;
}

void wakeup_idle() {
    wakeup_idlebell().ring();
}

void wakeup_mainclocks() {
    if (wakeup_overdrive())
        wakeup_schedbell().ring();
    else
        wakeup_idlebell().ring();
}

void wakeup_all() {
    wakeup_idlebell().ring();
    wakeup_schedbell().ring();
}

bool wakeup_alwaystick() {
    static const bool always = [] {
        const char *value = std::getenv(kAlwaysTickVariable);
        return value && std::strcmp(value, "1") == 0;
    }();
    return always;
}
