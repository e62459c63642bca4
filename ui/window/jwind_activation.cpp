// application activation: the program's windows tell when the application as a whole becomes
// active or inactive, the scheduler is resumed or suspended, and the floating windows float above
// every program only while this one is active. Their level changes through the window manager:
// the toolkit would remake their native windows to change it.
#include "ui/window/jwind_internal.h"

#include "runtime/host/platform_windowlevel.h"
#include "ui/window/jwind.h"

#include "vek_scheduler.h"

namespace {

// One flag for all windows: each window whose activity changes reports the same change.
bool g_appactive = false;

void no_listener(t_object *, t_atom_long) {}

t_jwind_activationlistener g_listener = no_listener;

// Inactive, a floating window stays where it is, above the program's own windows; the active
// program's windows come above it.
t_atom_long jwind_levelfloating(t_object *, void *active, t_object *window) {
    VekTopLevelWindow *w = reinterpret_cast<t_jwind *>(window)->window;
    juce::ComponentPeer *peer = w && w->isFloating ? w->getPeer() : nullptr;
    if (peer) windowlevel_setabove(peer->getNativeHandle(), active != nullptr);
    return 0;
}

} // namespace

void jwind_appactivated(bool active) {
    if (active == g_appactive) return;
    g_appactive = active;
    if (active)
        sched_resume();
    else
        sched_suspend();
    jwind_iterate(nullptr, jwind_levelfloating, active ? &g_appactive : nullptr);
}

t_jwind_activationlistener jwind_setactivationlistener(t_jwind_activationlistener listener) {
    t_jwind_activationlistener old = g_listener;
    g_listener = listener ? listener : no_listener;
    return old;
}

void jwind_tellactivation(t_jwind *x, bool active) {
    g_listener(x->owner, active ? 1 : 0);
}
