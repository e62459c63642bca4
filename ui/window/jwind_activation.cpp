// application activation: the program's windows tell when the application as a whole becomes
// active or inactive, and the scheduler is resumed or suspended. Floating windows keep the level
// they were made with: changing it here would remake their native windows at every switch.
#include "ui/window/jwind_internal.h"

#include "vek_scheduler.h"

namespace {

// One flag for all windows: each window whose activity changes reports the same change.
bool g_appactive = false;

} // namespace

void jwind_appactivated(bool active) {
    if (active == g_appactive) return;
    g_appactive = active;
    if (active)
        sched_resume();
    else
        sched_suspend();
}
