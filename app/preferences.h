// preferences.h: the preferences folder, the preference values and program facts that lower
// subsystems read.
#pragma once

#include "vek_path.h"
#include "vek_preferences.h" // preferences_getchar
#include "vek_types.h"

// The preference "default_fontname" (a font name).
t_symbol *preferences_getdefaultfontname();
// The preference "default_fontsize" (points).
double preferences_getdefaultfontsize();
// The program's 16-bit version word: major, minor and revision in bits 8-11, 4-7 and 0-3, bit
// 14 in standalone mode.
t_atom_long app_getversionword();
// Finds the per-user preferences folder (the subfolder named when not empty), making the
// folders when they are missing and create is nonzero, and sets *path; 0, or -1 when the folder
// cannot be found or made.
short preferences_getpath(const char *subfolder, short create, t_pathid *path);
