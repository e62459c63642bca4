// tapcontroller.h: the watchpoint list's window and the watchpoints it lists.
#pragma once

#include "vek_inout.h"
#include "vek_jpatcher.h"

// Schedules the refresh of the watchpoint list when the window shows it.
void tapcontroller_scheduleupdate();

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
