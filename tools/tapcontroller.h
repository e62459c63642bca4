// tapcontroller.h: the watchpoint list's window and the watchpoints it lists.
#pragma once

#include "vek_inout.h"
#include "vek_jpatcher.h"

struct t_wiretap;

// Schedules the refresh of the watchpoint list when the window shows it.
void tapcontroller_scheduleupdate();
// Shows the watchpoints window, making it when there is none (through the hook).
void tapcontroller_show();

// What the watchpoints window, which sits above the tools, does for them: filled by the window's
// start-up; until then nothing is shown or refreshed.
struct TapControllerHooks {
    void (*scheduleupdate)();           // every row is drawn again
    void (*addrow)(t_wiretap *tap);     // a row for a new watchpoint, when the list is shown
    void (*removerow)(t_wiretap *tap);  // the watchpoint is being freed
    void (*gotmessage)(t_wiretap *tap); // a message passed (on the sending thread)
    void (*show)();
};
TapControllerHooks &tapcontroller_hooks();

// Resets every watchpoint (its message count and history) when a continued debugging run ends.
void wiretap_resetall();

// What watchpoints ask of the patcher, which sits above the tools: filled by the patcher's class
// set-up; until then a change of flags tells no one.
struct WiretapHooks {
    // Tells the patcher's views "linenotify" with what and the cord (later, off the main thread).
    void (*linenotify)(t_object *line, t_symbol *what, t_jpatcher *patcher);
};
WiretapHooks &wiretap_hooks();

// A new watchpoint (class "wiretap") on the connection from the outlet to the inlet, asking for
// the id (its "id" attribute holds the one it got) and flags; the cord owns it. Null when none
// could be made.
t_object *wiretap_new(t_outlet *outlet, t_object *src, t_object *dst, t_object *inlet,
                      t_jpatcher *patcher, t_object *line, t_atom_long id, t_atom_long flags);
