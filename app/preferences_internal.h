// preferences_internal.h: the preferences inside the application core: their definition on
// class "vek", the defaults, the file reader and writer shared with the object defaults, and the
// settings only the preferences keep.
#pragma once

#include <string>

#include "vek_dictionary.h"
#include "vek_types.h"

// Defines the preferences of class "vek" (before the class is registered).
void preferences_defineall(t_class *c);
// Sets the font preferences, "export_dpi" and "twobytesourcemode" to their defaults.
void preferences_applydefaults();
// Reads a preferences-style file of the folder into the target's attributes: 0, or -1 with
// nothing read (no file, bad JSON, no entry under key). *dict (owner) and *sub (owned by it)
// receive the dictionaries on success.
t_errcode preferences_readfile(short path, const char *name, t_object *target, t_symbol *key,
                               t_dictionary **dict, t_dictionary **sub);
// Writes the object's attributes (mode bit 0: all, else those marked "save"; bit 1: only those
// that differ from the class prototype) under key into the file of the folder; 0 or an error.
t_errcode preferences_writefile(t_atom_long mode, t_symbol *key, t_object *x, const char *name,
                                short path);
// The sleep interval (whole ms), "setsleep".
void preferences_setsleep(t_atom_long ms);
t_atom_long preferences_getsleep();
// The full name of the preferences folder (created when missing), or empty.
std::string preferences_folder();
// The full name the preferences folder has or would have once made.
std::string preferences_foldername();
// The folder that holds "Orrelow" in place of the user's configuration folder (null: the
// configuration folder again).
void preferences_setbasefolder(const char *folder);
// The full name of a file of the folder, whether or not it exists yet; empty when the folder has
// no name.
std::string pref_fullname(short path, const char *name);
// The preferences folder itself in place of the one found by name (null or empty: by name again).
void preferences_setfolder(const char *folder);
