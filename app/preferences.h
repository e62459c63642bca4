// preferences.h: the preferences folder and the preference values that storage reads.
#pragma once

#include "vek_path.h"

// Finds the per-user preferences folder (the subfolder named when not empty), making the
// folders when they are missing and create is nonzero, and sets *path; 0, or -1 when the folder
// cannot be found or made.
short preferences_getpath(const char *subfolder, short create, t_pathid *path);
// A char preference ("filebrowseratstartup"); 0 when it is not set.
char preferences_getchar(const char *name);
