// patch cord animator ("jpatchlineanimator" in "nobox"): the preference "patchline_curved"
// holds whether cords are curved; changing it outside start-up animates every patcher's cords
// from one form to the other.
#include <mutex>

#include "runtime/host/nativecall.h"
#include "vek_eventcontext.h"
#include "patcher/servicehooks.h"
#include "patcher/jpatchline_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Shift is looked up once, as an animation starts, so pressing or releasing it later does not
// change the speed of the one under way.
constexpr double kShiftMs = 2500; // with Shift held: slowly, to watch
constexpr double kToCurvedMs = 1000;
constexpr double kToStraightMs = 500;
constexpr double kFrameMs = 33;

struct t_jpatchlineanimator {
    t_object ob;
    t_clock *clock;
    t_qelem *qelem;
    double start;    // ms; 0 when not running
    double duration; // ms
    // A value of 1 means idle and anything lower reads as a running animation;
    // jpatchlineanimator_progress tests this field, not start.
    double progress; // 0..1
};

t_class *g_class = nullptr;
t_jpatchlineanimator *g_animator = nullptr;
bool g_curved = true;

void *redraw_all(t_jpatchlineanimator *) {
    for (t_jpatcher *p : jpatcher_all())
        jpatcher_patchernotify(p, gensym("redraw"));
    return nullptr;
}

void *tick(t_jpatchlineanimator *x) {
    // Progress comes from the time passed, not from a count of ticks, so late ticks cost frames
    // but do not lengthen the animation. 330 ms into a 1000 ms run gives 0.33.
    double elapsed = clock_fgettime() - x->start;
    if (elapsed < x->duration) {
        x->progress = elapsed / x->duration;
        clock_fdelay(x->clock, kFrameMs);
    } else {
        // The clock is not set again here, which ends the run. The qelem is still set below, so
        // the cords are redrawn once more in their final form.
        x->progress = 1;
        x->start = 0;
    }
    qelem_set(x->qelem);
    return nullptr;
}

void *animator_new() {
    auto *x = static_cast<t_jpatchlineanimator *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->clock = clock_new(x, as_method(tick));
    x->qelem = qelem_new(x, as_method(redraw_all));
    // Starting at 1 keeps a new animator from being taken for one in mid-run.
    x->progress = 1;
    return x;
}

void *animator_free(t_jpatchlineanimator *x) {
    if (x->clock) object_free(x->clock);
    if (x->qelem) qelem_free(x->qelem);
    return nullptr;
}

bool starting_up() {
    t_eventcontext *c = eventcontext_get();
    // Without an event context the answer is false, so the change is animated.
    return c && c->kind == EVENTCONTEXT_STARTUP;
}

// Starts over from 0 even when a run is under way. The direction is not stored:
// jpatchlineanimator_progress reads it from g_curved, so the caller sets that flag first. The
// direct call of tick asks for the first redraw and sets the clock.
void animate(t_jpatchlineanimator *x, bool tocurved) {
    x->start = clock_fgettime();
    x->progress = 0;
    x->duration = shiftkey_hooks().shiftkeydown() ? kShiftMs
                  : tocurved                      ? kToCurvedMs
                                                  : kToStraightMs;
    tick(x);
}

void *get_curved(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == VEK_ERR_NONE) atom_setlong(*av, g_curved ? 1 : 0);
    return nullptr;
}

void *set_curved(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return nullptr;
    // The animator is made by the first change. When that fails the preference still takes effect,
    // only without animation.
    if (!g_animator) g_animator = static_cast<t_jpatchlineanimator *>(animator_new());
    g_curved = atom_getlong(av) != 0;
    if (g_animator && g_animator->clock && g_animator->qelem && !starting_up())
        animate(g_animator, g_curved);
    return nullptr;
}

void register_class() {
    t_class *c = class_new("jpatchlineanimator", as_method(animator_new), as_method(animator_free),
                           static_cast<t_atom_long>(sizeof(t_jpatchlineanimator)), nullptr, 0);
    if (!c) return;
    class_register(gensym("nobox"), c);
    g_class = c;
}

} // namespace

void jpatchlineanimator_initclass() {
    static std::once_flag once;
    std::call_once(once, register_class);
    static bool defined = false; // once the application's class exists to hold it
    // The definition is tried again on each call until it succeeds, whereas the class is
    // registered once.
    if (!defined)
        defined = preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff",
                                     "Patching", 0, as_method(get_curved), as_method(set_curved),
                                     0) != nullptr;
}

bool jpatchline_curved() {
    return g_curved;
}

bool jpatchlineanimator_progress(double *progress, bool *tocurved) {
    // On false neither output is written, so callers initialise their variables. Either pointer
    // may be null.
    if (!g_animator || g_animator->progress >= 1) return false;
    if (progress) *progress = g_animator->progress;
    if (tocurved) *tocurved = g_curved;
    return true;
}
