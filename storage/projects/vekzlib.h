// vekzlib.h: the project archive object.
#pragma once

#include "vek_path.h"

// Registers "vekzlib" (namespace "nobox"): "vekzip" (folder full name, archive full name)
// writes the folder with everything below it, replacing the archive in one step; "unvekzip"
// (archive, destination folder, name buffer of MAX_PATH_CHARS, t_pathid *) unpacks into the
// destination, refusing the whole archive when an entry is absolute, has a ".." part or is a
// link, and names the unpacked project file and its folder. Both return 0 or -1.
void vekzlib_initclass();
