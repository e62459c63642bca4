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

// Whether the X server's keyboard focus is in one of the program's windows; counts the floating
// windows on the screen.
bool jwind_programfocused(int &floating) {
    bool focused = false;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component *c = desktop.getComponent(i);
        juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
        if (!peer) continue;
        auto *w = dynamic_cast<VekTopLevelWindow *>(c);
        if (w && w->isFloating && w->isVisible()) ++floating;
        focused = focused || peer->isFocused();
    }
    return focused;
}

// Whether the window manager has made another program's window the active one. A window that
// leaves the above level goes just under the active window when that one is of its new level: were
// the level dropped while the window manager still named one of the program's own windows (the
// focus on its way out), the floating windows would end under the program's document windows.
// Without a record of the active window there is nothing to wait for.
bool jwind_otheractive() {
    bool known = false;
    void *active = windowlevel_activewindow(known);
    if (!known) return true;
    if (!active) return false;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component *c = desktop.getComponent(i);
        juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
        if (peer && peer->getNativeHandle() == active) return false;
    }
    return true;
}

// The floating windows' level follows the keyboard focus, read four times a second while one is
// shown: the toolkit's activation flag misses a focus that comes and goes before it reads it, and
// then tells no change at all.
class JwindFloatingWatch : public juce::Timer {
  public:
    void timerCallback() override {
        int floating = 0;
        const bool focused = jwind_programfocused(floating);
        if (floating == 0) {
            stopTimer();
            level = -1;
            return;
        }
        if (level == static_cast<int>(focused)) return;
        if (!focused && !jwind_otheractive()) return; // asked again at the next reading
        level = static_cast<int>(focused);
        jwind_iterate(nullptr, jwind_levelfloating, focused ? &g_appactive : nullptr);
    }
    int level = -1; // the level last given: 1 above, 0 ordinary, -1 none yet

    static constexpr int kIntervalMs = 250;
};

// Lives as long as the process: a timer must not outlive the toolkit's message thread.
JwindFloatingWatch &jwind_floatingwatch() {
    static auto *watch = new JwindFloatingWatch;
    return *watch;
}

} // namespace

void jwind_watchfloating() {
    JwindFloatingWatch &watch = jwind_floatingwatch();
    if (!watch.isTimerRunning()) watch.startTimer(JwindFloatingWatch::kIntervalMs);
}

void jwind_appactivated(bool active) {
    jwind_watchfloating();
    if (active == g_appactive) return;
    g_appactive = active;
    if (active)
        sched_resume();
    else
        sched_suspend();
    // The watch, running now, drops the level once another program's window is active.
    if (active || jwind_otheractive())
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
