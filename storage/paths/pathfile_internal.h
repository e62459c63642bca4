// pathfile_internal.h: the file operations' shutdown step and the shared names of the old-format
// writer's commit.
#pragma once

#include "storage/storage_init.h"
#include "vek_pathfile.h"

// The names path_replacefile works on: the temporary file the writer wrote, its target, and
// the folder that holds both.
void path_replacefile_setnames(const char *source, const char *target, t_pathid folder);
