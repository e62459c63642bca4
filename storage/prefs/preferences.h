// preferences.h: the preference store (attributes of the object the application names), its
// file "vekpreferences.vekpref", the per-user preferences folder, the preferences-style files of
// other settings and the text preference files. The accessors, definitions and text preference
// writers of the plug-in interface (vek_preferences.h) are implemented here too.
#pragma once

#include <string>

#include "vek_dictionary.h"
#include "vek_path.h"
#include "vek_preferences.h"
#include "vek_types.h"

// What the preferences ask of the application, which owns the object they are attributes of.
// The application fills the table at start, before its start-up steps run; until then each entry
// is null and the store answers as it does without an application object (no class, no values,
// untranslated labels, no defaults applied).
struct PreferencesHooks {
    // The object whose attributes are the preferences (the application object), or null.
    t_object *(*target)();
    // The class preferences are defined on (the application object's), or null.
    t_class *(*targetclass)();
    // The symbol of a label's translation, or of the label itself.
    t_symbol *(*translate)(const char *text);
    // Sets the preferences the application defines to their defaults; called when the
    // preferences file did not read.
    void (*applydefaults)();
};
PreferencesHooks &preferences_hooks();

// Reads "vekpreferences.vekpref" of the preferences folder into the target; a file that does not
// read is moved aside (or, when it cannot be, kept and never saved over) and the defaults apply.
// The dictionary read stays for preferences_getatomforkey until preferences_save.
void preferences_startup();
// Writes the target's saved preferences to the file (unless the file read at start-up is kept)
// and lets go of the dictionary read at start-up.
void preferences_save();
// Reads a preferences-style file of the folder into the target's attributes: 0, or -1 with
// nothing read (no file, bad JSON, no entry under key). *dict (owner) and *sub (owned by it)
// receive the dictionaries on success.
t_errcode preferences_readfile(short path, const char *name, t_object *target, t_symbol *key,
                               t_dictionary **dict, t_dictionary **sub);
// Writes the object's attributes (mode bit 0: all, else those marked "save"; bit 1: only those
// that differ from the class prototype) under key into the file of the folder; 0 or an error.
t_errcode preferences_writefile(t_atom_long mode, t_symbol *key, t_object *x, const char *name,
                                short path);
// The preferences folder, made when missing: 0 and its id, or an error when it cannot be made or
// (writing set) written in. A folder that cannot be made or written is posted once, not at every
// call.
t_errcode preferences_openfolder(t_pathid *folder, bool writing);
// Finds the per-user preferences folder (the subfolder named when not empty), making the
// folders when they are missing and create is nonzero, and sets *path; 0, or -1 when the folder
// cannot be found or made.
short preferences_getpath(const char *subfolder, short create, t_pathid *path);
// The full name of the preferences folder (created when missing), or empty.
std::string preferences_folder();
// The full name the preferences folder has or would have once made.
std::string preferences_foldername();
// The folder that holds "Orrelow" in place of the user's configuration folder (null: the
// configuration folder again).
void preferences_setbasefolder(const char *folder);
// The preferences folder itself in place of the one found by name (null or empty: by name again).
void preferences_setfolder(const char *folder);
// The full name of a file of the folder, whether or not it exists yet; empty when the folder has
// no name.
std::string pref_fullname(short path, const char *name);

// True while the text-preferences reader holds the atom tokeniser's mode fixed, so that the
// patcher loader leaves file-text mode as it is.
bool textpreferences_modefixed();
// Holds the tokeniser mode fixed (or releases it), as the reader does while it runs.
void textpreferences_setmodefixed(bool fixed);
