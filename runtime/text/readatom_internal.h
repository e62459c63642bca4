// readatom_internal.h: the two atom tokenisers, the process-wide file-text mode that chooses
// between them, and the classification of a token.
#pragma once

#include <atomic>

#include "runtime/host/readatom.h"
#include "vek_atombuf.h"

// Tokeniser flags of the message tokeniser.
enum : t_atom_long {
    READATOM_KEEPCOMMA = 1, // "," is an ordinary character
    READATOM_KEEPSEMI = 2   // ";" is an ordinary character
};

// The message tokeniser with flags; arguments and result as readatom.
short readatom_withflags(char *token, char **text, t_atom_long *position, t_atom_long length,
                         t_atom *out, t_atom_long flags);
// The file-text tokeniser of old-format patcher text; arguments and result as readatom.
short readatom_fileformat(char *token, char **text, t_atom_long *position, t_atom_long length,
                          t_atom *out);
// The message tokeniser with flags, or the file-text tokeniser while the file-text mode is on.
short readatom_flags(char *token, const char *text, t_atom_long *position, t_atom_long length,
                     t_atom *out, t_atom_long flags);
// Classifies a token of n bytes: dollar forms, longs (decimal or "0x" hexadecimal), floats, else
// a symbol. A token whose first character was escaped is never a dollar form.
void readatom_classify(const char *token, t_atom_long n, bool escapedfirst, t_atom *out);
// True when a token of n bytes reads as a long or a float, so that a symbol of that name must be
// written in quotes.
bool readatom_isnumber(const char *token, t_atom_long n);
