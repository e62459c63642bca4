// charset_internal.h: the character-set family's start-up step and the conversions that only
// the runtime calls.
#pragma once

#include "runtime/runtime_init.h"
#include "vek_charset.h"

// The code page of an encoding name, 0 for a name outside the table.
t_atom_long charset_codepage(t_symbol *name);
// The bodies of charset_utf8tounicode and charset_unicodetoutf8.
unsigned short *charset_utf8towchar(const char *s, t_atom_long *outlength);
char *charset_wchartoutf8(const unsigned short *s, t_atom_long length, t_atom_long *outlength);
// Converts Mac OS Roman bytes to UTF-8 with the kept converter into a new block the caller
// frees; a negative length is the zero-terminated length plus one. 0, -1 or -4.
t_errcode charset_macromantoutf8(const char *in, t_ptr_int inlength, char **out,
                                 t_ptr_size *outlength);
// The symbol itself when its name is pure ASCII, else the symbol of its name read as Mac OS
// Roman.
t_symbol *charset_symboltoutf8(t_symbol *s);
// charset_utf8_offset within a block that begins at start (null: no bound): a backward move
// stops at start and reads no byte before it.
char *charset_utf8_offset_within(const char *start, char *s, t_atom_long charoffset,
                                 t_atom_long *byteoffset);
// The encoding that the bytes most likely use: "utf-8", "utf-16le", "utf-16be" or "macroman".
t_symbol *charset_guessencoding(const char *bytes, t_ptr_size length);
