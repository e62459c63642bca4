// standalone.h: what the path system reads of the standalone collective and its settings.
#pragma once

#include "vek_types.h"

// Writes the program file's name with its suffix replaced by the first suffix registered for
// the collective type "vk@c" (MAX_PATH_CHARS bytes); empty when no such suffix is registered.
void startup_collectivepath(char *name);
// The value of a standalone setting ("searchformissingfiles", "usesearchpath"), or fallback
// when the collective sets none.
t_atom_long standalone_getsetting(const char *name, t_atom_long fallback);
