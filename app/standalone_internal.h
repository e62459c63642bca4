// standalone_internal.h: the program file in place of the real one, and the standalone
// settings, as the collective and tests set them.
#pragma once

#include "app/mainapp.h"
#include "app/standalone.h"
#include "vek_types.h"

// A program file in place of the real one (null restores it), and settings.
void apppaths_setappfilename(const char *filename);
void apppaths_setstandalonesetting(const char *name, t_atom_long value);
void apppaths_clearstandalonesettings();
