// pathfile_internal.h: the file operations' shutdown step, the shared names of the old-format
// writer's commit and the one-look date and size of the path cache's scan.
#pragma once

#include "storage/storage_init.h"
#include "vek_pathfile.h"

// The names path_replacefile works on: the temporary file the writer wrote, its target, and
// the folder that holds both.
void path_replacefile_setnames(const char *source, const char *target, t_pathid folder);

// The modification date and the size of the named file from one look at the disk, as
// path_getfilemoddate and path_getfilesize give them (a folder's size is 0); 0, or -1 when the
// file cannot be read, and then both are 0.
short path_getfiledatesize(const char *name, t_pathid path, t_atom_ulong *date, t_atom_ulong *size);
