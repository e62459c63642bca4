// jwind.h: the program windows as the layers above see them: the window list, the shared counter
// of untitled names, and the dialog and quit request the windows ask of the application.
#pragma once

#include "vek_sysmenu.h"
#include "vek_types.h"

namespace juce {
class MenuBarModel;
}

// The window object of the toolkit's active top-level window (the deepest nested among active
// ones), or null when that window is not a program window.
t_object *jwind_getactive();
// The number of the toolkit's top-level windows, program windows or not.
t_atom_long jwind_getcount();
// The window object of the top-level window at the index, or null when the index is out of range
// or the window there is not a program window.
t_object *jwind_getat(t_atom_long index);
// The front-most and back-most program windows, or null.
t_object *jwind_getfirst();
t_object *jwind_getlast();
// Calls fn(owner, arg, window object) for each program window with an owner, from the last
// top-level window to the first; stops at the first nonzero answer and answers it, else 0.
using t_jwind_iteratefn = t_atom_long (*)(t_object *owner, void *arg, t_object *jwind);
t_atom_long jwind_iterate(void *ignored, t_jwind_iteratefn fn, void *arg);
// Functions for jwind_iterate: one sends "processactive" to each owner; the other makes each
// window come to the front on a click unless arg is non-null (all windows active) and sends the
// owner "invalidatetoolbar".
t_atom_long jwind_sendprocessactive(t_object *owner, void *arg, t_object *jwind);
t_atom_long jwind_setfrontonclick(t_object *owner, void *allactive, t_object *jwind);
// Bound to the symbol "jwind_setdisablequitonlastwindowclosed": with 0, the quit request runs
// when no program window is visible; with another flag nothing happens.
void jwind_quitonlastclosed(t_atom_long disabled);
// The next name of an untitled document, "Untitled1" first; one counter for windows, text
// windows and new patchers.
t_symbol *jwind_nextuntitled();

// The save question of a closing window: 1 save, 2 do not save, 3 cancel. Until set, the
// toolkit's own three-button box asks.
void jwind_setadvise(short (*advise)(const char *text));
// The application's quit request, run when the last window closes; until set, nothing.
void jwind_setquitrequest(void (*request)());

// Told with the window's owner and 1 or 0 each time a program window becomes active or inactive
// (the "active" objects follow it); until set, nothing. Answers the listener it replaces.
using t_jwind_activationlistener = void (*)(t_object *owner, t_atom_long active);
t_jwind_activationlistener jwind_setactivationlistener(t_jwind_activationlistener listener);

// The hooks of the windows' menu bars; each setter answers the hook it replaces.
// An id chosen in a window's menu bar goes to the application's command with the window object;
// until set, nothing happens.
using t_jwind_menucommand = void (*)(t_atom_long cmdid, t_object *jwind);
t_jwind_menucommand jwind_setmenucommand(t_jwind_menucommand command);
// Runs before a menu of a window's menu bar opens, with that menu (the application's menu
// update); until set, nothing.
using t_jwind_menuupdate = void (*)(t_sysmenu *menu);
t_jwind_menuupdate jwind_setmenuupdate(t_jwind_menuupdate update);
// While this answers a model, windows show it in place of their copy of the application's menu
// bar (the custom menu bar); until set, none.
using t_jwind_custommenubar = juce::MenuBarModel *(*)();
t_jwind_custommenubar jwind_setcustommenubar(t_jwind_custommenubar model);
// Moves menus of the window's menu bar into or out of its overflow menu until the bar fits on one
// line at that width; nothing for a window without menu bar. The window is the one whose
// "getsyswind" answers the handle.
void jwind_fitmenubar(void *syswind, t_atom_long width, t_atom_long height);
