// toolfile.h: the tool files, and what the host asks of them beyond the plug-in interface.
#pragma once

#include "vek_toolfile.h"

// A writer over an open file record, which it takes over (and closes when it cannot be made).
t_toolfile *toolfile_newfromfile(t_filehandle *f);
