// atom buffers, for the host: the operations that the box code and the loaders call but plug-ins do
// not.
#pragma once

#include "vek_atombuf.h"
#include "vek_binbuf.h"

// Frees *x and stores a new buffer parsed from length bytes of *text with the tokeniser flags
// (READATOM_KEEPCOMMA, READATOM_KEEPSEMI); a text of no atoms gives an empty buffer.
void atombuf_text_flags(t_atombuf **x, char **text, t_atom_long length, t_atom_long flags);
// Writes the atoms as text with symbols escaped by the tokeniser flags; as atombuf_totext.
t_atom_long atombuf_totext_flags(t_atombuf *x, t_handle *text, t_ptr_size *length,
                                 t_atom_long flags);
// A new buffer (the caller frees it) holding a copy of the message buffer's atoms.
t_atombuf *atombuf_frombinbuf(t_binbuf *b);
// Replaces placeholders that start with marker and a digit n (and, with marker '$', dollar atoms)
// by atom n of argv; a missing argument becomes "#n" with missingform, else 0. 1 when any atom
// changed.
t_atom_long atombuf_replacemarkedargs(t_atombuf *x, t_atom_long argc, t_atom *argv, char marker,
                                      bool missingform);
