// pathfile_internal.h: the file operations' shutdown step and the shared names of the old-format
// writer's commit.
#pragma once

#include "vek_pathfile.h"

// Shutdown step: deletes every temporary copy made by path_copytotempfile and forgets them.
void path_copytotempfile_cleanup();
// The names path_replacefile works on: the temporary file the writer wrote, its target, and
// the folder that holds both.
void path_replacefile_setnames(const char *source, const char *target, t_pathid folder);
