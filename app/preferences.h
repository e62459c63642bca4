// preferences.h: the preference values and program facts that lower subsystems read through the
// application's hooks.
#pragma once

#include "vek_preferences.h" // preferences_getchar
#include "vek_types.h"

// The preference "default_fontname" (a font name).
t_symbol *preferences_getdefaultfontname();
// The preference "default_fontsize" (points).
double preferences_getdefaultfontsize();
// The program's 16-bit version word: major, minor and revision in bits 8-11, 4-7 and 0-3, bit
// 14 in standalone mode.
t_atom_long app_getversionword();
