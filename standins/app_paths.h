// app_paths.h: test controls of the stand-ins for the program file and the standalone
// settings.
#pragma once

#include "app/mainapp.h"
#include "app/standalone.h"
#include "vek_types.h"

// A program file in place of the real one (null restores it), and settings.
void apppaths_setappfilename(const char *filename);
void apppaths_setstandalonesetting(const char *name, t_atom_long value);
void apppaths_clearstandalonesettings();
