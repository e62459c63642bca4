// preferences_internal.h: the preferences the application core defines on class "vek", their
// defaults and the settings only the preferences keep. The store, its files and the folder are
// storage's (storage/prefs/preferences.h).
#pragma once

#include "vek_types.h"

// Defines the preferences of class "vek" (before the class is registered).
void preferences_defineall(t_class *c);
// Sets the font preferences, "export_dpi" and "twobytesourcemode" to their defaults.
void preferences_applydefaults();
// The sleep interval (whole ms), "setsleep".
void preferences_setsleep(t_atom_long ms);
t_atom_long preferences_getsleep();
