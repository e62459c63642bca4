// app_paths.h: stand-ins for what the path system reads of the application core: the program
// file, the name of the standalone collective and the standalone settings. Tests may set them.
#pragma once

#include "vek_types.h"

// The program file the path system starts from: main_get_appfilename (app_system.h) unless a
// test has set another.
const char *apppaths_programfile();
// Writes the program file's name with its suffix replaced by the first suffix registered for
// the collective type "vk@c" (MAX_PATH_CHARS bytes); empty when no such suffix is registered.
void startup_collectivepath(char *name);
// The value of a standalone setting ("searchformissingfiles", "usesearchpath"), or fallback
// when the collective sets none.
t_atom_long standalone_getsetting(const char *name, t_atom_long fallback);

// Test controls: a program file in place of the real one (null restores it), and settings.
void apppaths_setappfilename(const char *filename);
void apppaths_setstandalonesetting(const char *name, t_atom_long value);
void apppaths_clearstandalonesettings();
