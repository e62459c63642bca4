// application activation: the program's windows tell when the application as a whole becomes
// active or inactive, and the scheduler is resumed or suspended. Floating windows keep the level
// they were made with: changing it here would remake their native windows at every switch.
#include "ui/window/jwind_internal.h"

#include "ui/window/jwind.h"

#include "vek_scheduler.h"

namespace {

// One flag for all windows: each window whose activity changes reports the same change.
bool g_appactive = false;

void no_listener(t_object *, t_atom_long) {}

t_jwind_activationlistener g_listener = no_listener;

} // namespace

void jwind_appactivated(bool active) {
    if (active == g_appactive) return;
    g_appactive = active;
    if (active)
        sched_resume();
    else
        sched_suspend();
}

t_jwind_activationlistener jwind_setactivationlistener(t_jwind_activationlistener listener) {
    t_jwind_activationlistener old = g_listener;
    g_listener = listener ? listener : no_listener;
    return old;
}

void jwind_tellactivation(t_jwind *x, bool active) {
    g_listener(x->owner, active ? 1 : 0);
}
