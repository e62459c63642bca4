// files by name, for the host: opening, making and windows onto part of a file.
#pragma once

#include "vek_sysfile.h"

// Opens an existing file: permission 1 read, 2 write, 3 read and write (any other: read).
// 0 or the system's error code; *f is null on failure.
t_errcode sysfile_openname(const char *name, t_atom_long permission, t_filehandle **f);
// Opens the file for reading and writing, making it when it does not exist; an existing file
// keeps its contents. 0 or the system's error code.
t_errcode sysfile_createname(const char *name, t_filehandle **f);
// Opens length bytes of the named file from offset base as a read-only window, positioned at
// its start. 0, -1 for a negative base or length, or the system's error code.
t_errcode sysfile_openwindow(const char *name, t_ptr_int base, t_ptr_int length, t_filehandle **f);
