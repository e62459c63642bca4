// binbuf_oldformat_internal.h: the old binary patcher format ("vekb"): tagged atom records with
// a symbol table built on the fly, read and written one file at a time through a tool file.
#pragma once

#include "runtime/host/binbuf_oldformat.h"
#include "vek_binbuf.h"
#include "vek_toolfile.h"

// Header word the writer writes.
constexpr t_atom_long kOldFormatMode = 2;

// Opens the file for reading at its start and sets *isbinary as bf_isbinaryfile does; null with
// the error posted.
t_toolfile *bf_openread(t_pathid path, const char *name, t_atom_long *isbinary);
// Reads the header word into the tool file's mode and starts the reader on it; 0, or 1 when the
// mode is refused or the file is not binary (the tool file stays the caller's).
t_atom_long bf_readheader(t_toolfile *f, t_atom_long isbinary);
// Reads one record; 0, or -1 at the end or on a bad record (the out atom then has type 0).
t_atom_long bf_getatom(t_atom *out);
// Frees the reader's tool file and symbol table.
void bf_closeread();
// Starts writing the file under a temporary name beside it; 0, or 1 with the error posted.
t_atom_long bf_createfile(t_pathid path, const char *name);
// Writes one record.
void bf_putatom(const t_atom *a);
// Flushes and closes the file and, when err and the write are 0, puts it in place of the named
// file; otherwise removes it. 0, or the error code.
t_atom_long bf_finishfile(t_atom_long err);
