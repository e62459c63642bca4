// toolfile.h: the tool file: a buffered byte file that reads and writes a file through a
// 512-byte buffer, or reads a memory handle; the old binary patcher format goes through it.
#pragma once

#include "vek_path.h"
#include "vek_sysfile.h"

// A tool file (tiny class "toolfile"); object_free flushes its buffer and closes its file.
struct toolfile;
typedef struct toolfile t_toolfile;

// Bit of toolfile_getc's result at the end of the data or on a read error.
constexpr t_atom_long TOOLFILE_END = 0x8000;

// A nonzero type creates the file (emptied) for writing, 0 opens it for reading; null on failure.
t_toolfile *toolfile_new(const char *name, t_pathid path, t_fourcc type);
// A tool file on an open file record, which it takes over: for writing (writing true) or reading.
t_toolfile *toolfile_newfromfile(t_filehandle *f, bool writing);
// A tool file reading the handle's bytes; the handle stays the caller's and is locked meanwhile.
t_toolfile *toolfile_newfromhandle(t_handle *h, t_atom_long mode);
// Reads the rest of the file into a new memory handle, closes the file and reads on from memory;
// 0, or -1.
t_errcode toolfile_loadtomemory(t_toolfile *x);
// Frees a memory handle the tool file made.
void toolfile_freehandle(t_toolfile *x);
// The next byte (0 to 255), or a value with TOOLFILE_END set.
t_atom_long toolfile_getc(t_toolfile *x);
// Reads up to count bytes; the number read.
t_ptr_size toolfile_fread(t_toolfile *x, void *buffer, t_ptr_size count);
// Puts one byte; 0, or -1 on a write error (kept as the tool file's error).
t_atom_long toolfile_putc(t_toolfile *x, t_atom_long byte);
// Writes count bytes; the number written.
t_ptr_size toolfile_fwrite(t_toolfile *x, const void *buffer, t_ptr_size count);
// Moves to an absolute position, clamped to the data.
void toolfile_seek(t_toolfile *x, t_ptr_int position);
// Accepts the format modes 2, 3 and 5 (5 also re-seeks to the current position): 0; else 1.
t_atom_long toolfile_setmode(t_toolfile *x, t_atom_long mode);
// Writes out the buffer; 0, or the first write error.
t_atom_long toolfile_flush(t_toolfile *x);
// The first write error, or 0.
t_atom_long toolfile_geterror(t_toolfile *x);
