// preferences_internal.h: the preferences the application core defines on class "vek", their
// defaults and the settings only the preferences keep. The store, its files and the folder are
// storage's (storage/prefs/preferences.h).
#pragma once

#include "vek_jmenu.h"
#include "vek_types.h"

// Defines the preferences of class "vek" (before the class is registered).
void preferences_defineall(t_class *c);
// The window messages of class "vek": "preferences", "filepreferences", "showprefsfolder", the
// inspector's customisation answers and "command_enable".
void preferences_definewindow(t_class *c);
// The patchers of the system folder "preference-editors" (but those named "Audio Status") as
// items of the command in the menu; the folder is looked up once.
void prefeditors_enumerate(t_jmenu *menu, t_jcommand *cmd);
// Opens the preference editor listed under the menu item, unless a copy is open already.
void prefeditors_fromcmd(t_atom_long cmd);
// "listeditors" (the enumeration) and "editor" (the item chosen) of class "vek".
void prefeditors_addmessages(t_class *c);
// The preferences window's controller once "preferences" made it, else null.
t_object *preferences_window();
// Sets the font preferences, "export_dpi" and "twobytesourcemode" to their defaults.
void preferences_applydefaults();
// The sleep interval (whole ms), "setsleep".
void preferences_setsleep(t_atom_long ms);
t_atom_long preferences_getsleep();
