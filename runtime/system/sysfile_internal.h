// sysfile_internal.h: opening file-backed records, for the path layer (files by path id) and
// the collectives (windows onto their entries).
#pragma once

#include "runtime/host/sysfile.h"
#include "vek_sysfile.h"

// Makes a new file for reading and writing; EEXIST when the name exists. 0 or the system's error
// code.
t_errcode sysfile_createexclusive(const char *name, t_filehandle **f);
// Moves to an absolute position that includes the base offset (memory records stay within
// their length).
t_errcode sysfile_setposabsolute(t_filehandle *f, t_ptr_int position);
