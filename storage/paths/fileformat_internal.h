// fileformat_internal.h: the file-type registry's start-up and shutdown steps and the helpers the
// application's messages use.
#pragma once

#include "storage/storage_init.h"
#include "vek_fileformat.h"

// The registry entry of the suffix (compared ignoring case) and type, or null.
t_fileformat *fileformat_entry(const char *suffix, t_fourcc type);
// Posts every registry entry as fileformat_postentry does (the "formats" message).
void fileformat_postall();
